// The search in the viewer, driven headless through the whole program: F7 on a guide that is not
// connected, the box "Ricerca Iperonda" from an open menu list, no result and the box again, the
// results window, a result opened at its first match with the words highlighted, F8 across two
// entries to the beep after the last, F7 over a selection window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/menu.h"
#include "console/screen.h"
#include "console/window.h"
#include "engine/indexfile.h"
#include "search/scan.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/select.h"
#include "viewer/main.h"
#include "viewer/shell/mainmenu.h"

namespace {

// "Lunga": 50 lines, "pianeta" on lines 3 and 45 (pages of 21 lines: pages 1 and 3).
std::vector<MiniEntry> Guide() {
  std::vector<std::string> lunga;
  for (int i = 1; i <= 50; ++i) lunga.push_back("Riga " + std::to_string(i) + ".");
  lunga[2] = "Riga 3: il pianeta rosso.";
  lunga[44] = "Riga 45: un altro Pianeta, blu.";
  return {
      {{"Zorn"}, {"Zorn: un tipo poco raccomandabile."}},
      {{"Ondessa"}, {"Ondessa: una bevanda."}},
      {{"Spazzolino da denti"}, {"Lo spazzolino da denti."}},
      {{"Lunga"}, lunga},
      {{"Pianeta breve"}, {"Un pianeta piccolo, anzi un pianetaccio."}},
  };
}

// A script whose keys are counted as they are added, so that a shot is asked for by name.
struct Script {
  std::vector<KeyItem> Items;
  size_t Count = 0;
  size_t Add(const KeyItem& k) {
    Items.push_back(k);
    Count += k.Codes.size();
    return Count;  // the index of the key after it: the shot there shows what it did
  }
};

class FinderTest : public ScreenShotTest {
 protected:
  uint8_t Hi = 0;  // the selection windows' highlight in the layout
  void SetUp() override {
    ScreenShotTest::SetUp();
    Rec.MinPauseMs = 1000000;
    InitEngine();
    RemoveArchiveFiles();
    WriteMiniArchive(Guide());
    WriteMiniSearchIndex(Guide());
  }
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    ResetMainMenu();
    DisconnectArchive();
    RemoveArchiveFiles();
    ScreenShotTest::TearDown();
  }
  // The whole viewer on a CGA (the 25-row colour layout) over the script.
  int RunViewerWith(const Script& s) {
    ResetMainMenu();
    Start(1);
    AddKeys(Rec, s.Items);
    int code = RunProgram([this] { RunViewer(&Rec); });
    Hi = SelectionHighlightAttr();
    return code;
  }
  bool Shows(size_t key, int row, int col, const std::string& block) {
    if (!ShowKey(key)) return false;
    bool ok = ScreenShows(row, col, block);
    if (!ok) ADD_FAILURE() << "before key " << key << "\n" << ScreenDump();
    ShowLive();
    return ok;
  }
  bool Attrs(size_t key, int row, int col, int len, uint8_t attr) {
    if (!ShowKey(key)) return false;
    bool ok = AttrRun(row, col, len, attr);
    if (!ok) ADD_FAILURE() << "before key " << key << " row " << row << ": " << AttrDump(row);
    ShowLive();
    return ok;
  }
};

const std::string Bar = "│ Sistema              Archivio                Consulta               Opzioni │";

TEST_F(FinderTest, TheSearchFromTheMenuToTheLastMatch) {
  Script s;
  s.Add("xx");                                     // the splash
  const size_t notConnected = s.Add(KeyF7);
  s.Add('x');
  s.Add(KeyRight);
  s.Add(KeyDown);
  s.Add(KeyReturn);                                // Collega
  const size_t listOpen = s.Add(KeyDown);          // Archivio's list again
  const size_t box = s.Add(KeyF7);
  s.Add("zzz");
  const size_t noResult = s.Add(KeyReturn);
  const size_t boxAgain = s.Add('x');
  const size_t backToMenu = s.Add(KeyEsc);
  s.Add(KeyF7);
  s.Add("pianeta");
  const size_t results = s.Add(KeyReturn);
  const size_t firstResult = s.Add(KeyReturn);
  const size_t secondResult = s.Add(KeyF8);
  const size_t thirdPage = s.Add(KeyF8);
  const size_t afterLast = s.Add(KeyF8);
  const size_t overText = s.Add(KeyF7);
  const size_t textAgain = s.Add(KeyEsc);
  s.Add(KeyReturn);                                // the index window
  const size_t overIndex = s.Add(KeyF7);
  const size_t indexAgain = s.Add(KeyEsc);
  s.Add(KeyEsc);                                   // the index window
  s.Add(KeyEsc);                                   // the text view: the reading ends
  s.Add("ai");                                     // Esci
  EXPECT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);

  // Not connected: the warning of the consultations, over the menu.
  EXPECT_TRUE(Shows(notConnected, 12, 24,
                    "╒══════════ ATTENZIONE ══════════╕\n"
                    "│                                │\n"
                    "│ Archivio Iperonda scollegato.  │\n"
                    "│                                │\n"
                    "╘════════════════════════════════╛"));
  EXPECT_TRUE(Shows(notConnected, 3, 1, Bar));
  // From the open list: the menu taken off, the box on the title box's rectangle.
  EXPECT_TRUE(Shows(listOpen, 6, 24, "│ Collega "));
  EXPECT_TRUE(Shows(box, 10, 1,
                    "╒═══════════════════════════════Ricerca Iperonda═══════════════════════════════╕\n"
                    "│                                                                              │\n"
                    "╘══════════════════════════════════════════════════════════════════════════════╛"));
  EXPECT_TRUE(Shows(box, 3, 1, std::string(80, ' ')));
  // No result: the warning, then the box again with the query.
  EXPECT_TRUE(Shows(noResult, 12, 28,
                    "╒══════ ATTENZIONE ══════╕\n"
                    "│                        │\n"
                    "│ Nessuna voce trovata.  │\n"
                    "│                        │\n"
                    "╘════════════════════════╛"));
  EXPECT_TRUE(Shows(noResult, 25, 29, "Premere un tasto per uscire."));
  EXPECT_TRUE(Shows(boxAgain, 11, 1, "│ zzz        "));
  EXPECT_TRUE(Shows(backToMenu, 3, 1, Bar));
  // The results: the index window's place, the count in the caption, the title match first.
  EXPECT_TRUE(Shows(results, 3, 1,
                    "╒═══════════════════════════════ Trovate 2 voci ═══════════════════════════════╕\n"
                    "│ Pianeta breve                                                                │\n"
                    "│ Lunga                                                                        │\n"
                    "│                                                                              │"));
  EXPECT_TRUE(Shows(results, 20, 1, "╘══════════════════════════════════════════════════════════════════════════════╛"));
  EXPECT_TRUE(Attrs(results, 4, 3, 13, Hi));
  // The first result: its words in the highlight, "pianetaccio" as the prefix the last word is.
  EXPECT_TRUE(Shows(firstResult, 2, 1, "│ Un pianeta piccolo, anzi un pianetaccio."));
  EXPECT_TRUE(Attrs(firstResult, 2, 3, 3, 0x0F));
  EXPECT_TRUE(Attrs(firstResult, 2, 6, 7, Hi));
  EXPECT_TRUE(Attrs(firstResult, 2, 13, 18, 0x0F));
  EXPECT_TRUE(Attrs(firstResult, 2, 31, 11, Hi));
  // F8: no other page there, so the next result, at the page of its first match.
  EXPECT_TRUE(Shows(secondResult, 2, 1, "│ Riga 1.\n│ Riga 2.\n│ Riga 3: il pianeta rosso."));
  EXPECT_TRUE(Attrs(secondResult, 4, 14, 7, Hi));
  EXPECT_TRUE(Attrs(secondResult, 4, 3, 11, 0x0F));
  // F8: the third page (lines 43 to 63), the page between has no match.
  EXPECT_TRUE(Shows(thirdPage, 2, 1, "│ Riga 43.\n│ Riga 44.\n│ Riga 45: un altro Pianeta, blu."));
  EXPECT_TRUE(Attrs(thirdPage, 4, 21, 7, Hi));
  // After the last match of the last result: a beep, and the page stays.
  ASSERT_TRUE(ShowKey(afterLast));
  TextScreen last = Console.Screen;
  ShowLive();
  ASSERT_TRUE(ShowKey(thirdPage));
  EXPECT_TRUE(SameScreens(Console.Screen, last));
  ShowLive();
  EXPECT_FALSE(Rec.Tones.empty());
  // F7 over the text view, and the page back after Esc with its highlight and key-help line.
  EXPECT_TRUE(Shows(overText, 10, 1, "╒═══════════════════════════════Ricerca Iperonda"));
  EXPECT_TRUE(Shows(overText, 4, 1, "│ Riga 45: un altro Pianeta, blu."));
  EXPECT_TRUE(Shows(textAgain, 1, 1, "╒═════════════════════════════════ Pag.65444 ═══"));
  EXPECT_TRUE(Shows(textAgain, 9, 1, "│ Riga 50.   \n│           "));
  EXPECT_TRUE(Attrs(textAgain, 4, 21, 7, Hi));
  EXPECT_TRUE(Shows(textAgain, 25, 6, "PgUp, PgDn per leggere"));
  // F7 over the index window: the box on top, the window back after Esc.
  EXPECT_TRUE(Shows(overIndex, 10, 1, "╒═══════════════════════════════Ricerca Iperonda"));
  EXPECT_TRUE(Shows(overIndex, 3, 1, "╒═══════════════════════════════════ Indice ═══"));
  EXPECT_TRUE(Shows(overIndex, 25, 1, std::string(80, ' ')));
  EXPECT_TRUE(Shows(indexAgain, 10, 1, "│            "));
  EXPECT_TRUE(Shows(indexAgain, 25, 8, "Up, Dn, PgUp, PgDn, sposta il cursore"));
}

// F8 from the first page to a match on the first line of the next one (line 22, pages of 21
// lines): that page, not the next result nor a beep.
TEST_F(FinderTest, F8ToAMatchOnTheFirstLineOfTheNextPage) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("Riga " + std::to_string(i) + ".");
  lines[0] = "Riga 1: la cometa.";
  lines[21] = "Riga 22: un'altra cometa.";
  const std::vector<MiniEntry> guide = {{{"Cometa"}, lines}, {{"Zorn"}, {"Zorn: una cometa."}}};
  RemoveArchiveFiles();
  WriteMiniArchive(guide);
  WriteMiniSearchIndex(guide);
  Script s;
  s.Add("xx");
  s.Add(KeyRight);
  s.Add(KeyDown);
  s.Add(KeyReturn);  // Collega
  s.Add(KeyF7);
  s.Add("cometa");
  s.Add(KeyReturn);                        // the results: "Cometa" first, its title matching
  const size_t firstPage = s.Add(KeyReturn);
  const size_t nextPage = s.Add(KeyF8);
  s.Add(KeyEsc);
  s.Add("ai");  // Esci
  EXPECT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_TRUE(Shows(firstPage, 2, 1, "│ Riga 1: la cometa.  "));
  EXPECT_TRUE(Shows(nextPage, 2, 1, "│ Riga 22: un'altra cometa.\n│ Riga 23."));
  EXPECT_TRUE(Attrs(nextPage, 2, 21, 6, Hi));
  EXPECT_TRUE(Rec.Tones.empty());
}

// Seventy entries that all hold "stella": more results than two pages of the results window.
std::vector<MiniEntry> StarGuide() {
  std::vector<MiniEntry> guide;
  for (int i = 1; i <= 70; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    guide.push_back({{"Astro " + n}, {"Una stella, la numero " + n + "."}});
  }
  return guide;
}

class FinderPageTest : public FinderTest {
 protected:
  void SetUp() override {
    FinderTest::SetUp();
    RemoveArchiveFiles();
    WriteMiniArchive(StarGuide());
    WriteMiniSearchIndex(StarGuide());
  }
  // Connects, searches "stella", then the keys given in the results window and after it, and
  // leaves the viewer; the titles read from the index meanwhile.
  int64_t TitlesReadWith(const std::vector<KeyItem>& keys, size_t& resultsKey) {
    Script s;
    s.Add("xx");
    s.Add(KeyRight);
    s.Add(KeyDown);
    s.Add(KeyReturn);  // Collega
    s.Add(KeyF7);
    s.Add("stella");
    resultsKey = s.Add(KeyReturn);
    for (const KeyItem& k : keys) s.Add(k);
    s.Add("ai");  // Esci
    const int64_t before = SearchCounters.TitlesRead;
    EXPECT_EQ(RunViewerWith(s), 0) << ScreenDump();
    EXPECT_EQ(KeysLeft(), 0u);
    const int64_t read = SearchCounters.TitlesRead - before;
    // Disconnected for the next run, as at the end of the test.
    while (Window* w = PopWindow()) FreeWindow(w);
    DisconnectArchive();
    return read;
  }
  int32_t Rows() const { return Shell.Scheme.IndexWindow.Y2 - Shell.Scheme.IndexWindow.Y1 - 1; }
};

TEST_F(FinderPageTest, TheResultsWindowReadsTheTitlesOfThePagesItShowsOnly) {
  size_t results = 0;
  const int64_t firstPage = TitlesReadWith({KeyEsc}, results);  // the run sets the layout Rows reads
  EXPECT_EQ(firstPage, Rows());
  EXPECT_TRUE(Shows(results, 3, 32, " Trovate 70 voci "));
  EXPECT_TRUE(Shows(results, 3 + Rows(), 1, "│ Astro "));
  // PgDn shows the second page and reads its titles; Return on its first line opens that result.
  EXPECT_EQ(TitlesReadWith({KeyPgDn, KeyReturn, KeyEsc}, results), 2 * Rows());
  EXPECT_EQ(Finder.Current, static_cast<size_t>(Rows()));
  ASSERT_EQ(Finder.Hits.Hits.size(), 70u);
  EXPECT_TRUE(Finder.Hits.Hits[static_cast<size_t>(2 * Rows())].Title.empty());
  // The first page's last result, and F8 at the end of its text to the next one, read then.
  std::vector<KeyItem> keys(static_cast<size_t>(Rows() - 1), KeyItem(KeyDown));
  keys.insert(keys.end(), {KeyReturn, KeyF8, KeyEsc});
  EXPECT_EQ(TitlesReadWith(keys, results), Rows() + 1);
  EXPECT_EQ(Finder.Current, static_cast<size_t>(Rows()));
  EXPECT_FALSE(Finder.Hits.Hits[Finder.Current].Title.empty());
  EXPECT_TRUE(Finder.Hits.Hits[static_cast<size_t>(Rows() + 1)].Title.empty());
}

TEST(FinderCaption, CountsResultsInItalian) {
  EXPECT_EQ(ResultsCaption(1), " Trovata 1 voce ");
  EXPECT_EQ(ResultsCaption(2), " Trovate 2 voci ");
  EXPECT_EQ(ResultsCaption(12), " Trovate 12 voci ");
}

}  // namespace
