// The search in the viewer, driven headless through the whole program: F7 on a guide that is not
// connected (connected first), the box "Ricerca Iperonda" from an open menu list, no result and the box again, the
// results window, a result opened at its first match with the words highlighted, F8 across two
// entries to the beep after the last, F7 over a selection window.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "console/menu.h"
#include "console/screen.h"
#include "console/window.h"
#include "engine/indexfile.h"
#include "search/scan.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/viewer_run.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/select.h"
#include "viewer/main.h"
#include "viewer/shell/mainmenu.h"

namespace {

// "Lunga": 50 lines, "pianeta" on lines 3 and 45 (pages of 21 lines: pages 1 and 3). "Coda": 50
// lines, "coda" on lines 2 and 40 (pages 1 and 2), and "Cometa" with it on its line 1.
std::vector<MiniEntry> PlanetGuide() {
  std::vector<std::string> coda;
  for (int i = 1; i <= 50; ++i) coda.push_back("Linea " + std::to_string(i) + ".");
  coda[1] = "Linea 2: la coda.";
  coda[39] = "Linea 40: ancora la coda.";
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
      {{"Coda"}, coda},
      {{"Cometa"}, {"Una coda di ghiaccio.", "Niente altro."}},
  };
}

class FinderTest : public ViewerRunTest {
 protected:
  std::vector<MiniEntry> Guide() const override { return PlanetGuide(); }
};

const std::string Bar = "│ Sistema              Archivio                Consulta               Opzioni │";

TEST_F(FinderTest, TheSearchFromTheMenuToTheLastMatch) {
  KeyScript s;
  s.Add("xx");                                     // the splash
  const size_t notConnected = s.Add(KeyF7);       // connects, then the box
  s.Add(KeyEsc);
  s.Add(KeyRight);
  const size_t listOpen = s.Add(KeyDown);          // Archivio's list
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

  // Not connected: "Collega" first, then the box.
  EXPECT_TRUE(Shows(notConnected, 10, 1, "╒═══════════════════════════════Ricerca Iperonda═══"));
  EXPECT_TRUE(Shows(notConnected, 3, 1, std::string(80, ' ')));
  // From the open list: the menu taken off, the box on the title box's rectangle.
  EXPECT_TRUE(Shows(listOpen, 6, 24, "│ Collega "));
  EXPECT_TRUE(Shows(box, 10, 1,
                    "╒═══════════════════════════════Ricerca Iperonda═══════════════════════════════╕\n"
                    "│                                                                              │\n"
                    "╘══════════════════════════════════════════════════════════════════════════════╛"));
  EXPECT_TRUE(Shows(box, 3, 1, std::string(80, ' ')));
  // No result: the warning naming the word no entry holds, then the box again with the query.
  EXPECT_TRUE(Shows(noResult, 12, 24,
                    "╒═════════ ATTENZIONE ══════════╕\n"
                    "│                               │\n"
                    "│ Nessuna voce contiene «zzz».  │\n"
                    "│                               │\n"
                    "╘═══════════════════════════════╛"));
  EXPECT_TRUE(Shows(noResult, 25, 29, "Premere un tasto per uscire."));
  EXPECT_TRUE(Shows(boxAgain, 11, 1, "│ zzz        "));
  EXPECT_TRUE(Attrs(boxAgain, 11, 3, 3, Hi));  // the query kept, selected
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
  EXPECT_TRUE(Shows(indexAgain, 10, 1, "│ Zorn       "));
  EXPECT_TRUE(Shows(indexAgain, 25, 8, "Up, Dn, PgUp, PgDn, sposta il cursore"));
}

// Shift-F8 goes back as F8 goes forth: a page with a match, then the result before at its last
// match, and a beep only before the first result's first match; nothing in an entry that no search
// reached. Left from a result F8 crossed to returns to the one before it.
TEST_F(FinderTest, ShiftF8GoesBackThroughTheMatchesAndTheResults) {
  KeyScript s;
  s.Add("xx");
  s.Add(KeyF7);                                    // connects, the box
  const size_t results = s.Add("coda\r");
  const size_t first = s.Add(KeyReturn);          // Coda, page 1
  const size_t second = s.Add(KeyF8);             // its page 2
  const size_t third = s.Add(KeyF8);              // Cometa
  const size_t back1 = s.Add(KeyShiftF8);         // Coda at its last match
  const size_t back2 = s.Add(KeyShiftF8);         // Coda, page 1
  const size_t beep = s.Add(KeyShiftF8);          // before the first match: a beep
  s.Add(KeyF8);
  s.Add(KeyF8);                                    // Cometa again
  const size_t left = s.Add(KeyLeft);              // the result before: Coda, at its page 2
  s.Add(KeyEsc);
  s.Add("cc");                                     // "Consulta Vagapedia"
  const size_t typed = s.Add("Lunga\r");
  const size_t nothing = s.Add(KeyShiftF8);        // no search reached it: nothing, no beep
  s.Add(KeyEsc);
  s.Add("ai");
  EXPECT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_TRUE(Shows(results, 4, 1, "│ Coda   \n│ Cometa  "));
  EXPECT_TRUE(Shows(first, 2, 1, "│ Linea 1.\n│ Linea 2: la coda."));
  EXPECT_TRUE(Shows(second, 2, 1, "│ Linea 22."));
  EXPECT_TRUE(Attrs(second, 20, 23, 4, Hi));  // line 40, row 19 of the page
  EXPECT_TRUE(Shows(third, 2, 1, "│ Una coda di ghiaccio."));
  EXPECT_TRUE(Shows(back1, 2, 1, "│ Linea 22."));
  EXPECT_TRUE(Attrs(back1, 20, 23, 4, Hi));
  EXPECT_TRUE(Shows(back2, 2, 1, "│ Linea 1.\n│ Linea 2: la coda."));
  EXPECT_TRUE(Attrs(back2, 3, 15, 4, Hi));
  EXPECT_TRUE(SameAt(back2, beep));
  EXPECT_TRUE(Shows(left - 1, 2, 1, "│ Una coda di ghiaccio."));
  EXPECT_TRUE(Shows(left, 2, 1, "│ Linea 22."));
  EXPECT_TRUE(Attrs(left, 20, 23, 4, Hi));  // still found, on the page it was left on
  EXPECT_TRUE(Shows(nothing, 2, 1, "│ Riga 1."));
  EXPECT_TRUE(SameAt(typed, nothing));
  EXPECT_EQ(Beeps(), 1);
}

// Four entries that hold "zorn", and one that does not.
std::vector<MiniEntry> ZornGuide() {
  return {{{"Zorn"}, {"Zorn: un tipo poco raccomandabile."}},
          {{"Ondessa"}, {"Ondessa: la bevanda di Zorn."}},
          {{"Baraonda"}, {"Dove Zorn va la sera.", "#Zorn"}},
          {{"Nebbia"}, {"Zorn ci si perde, zorn ne esce."}},
          {{"Spazzolino da denti"}, {"Lo spazzolino da denti."}}};
}

class FinderWayBackTest : public ViewerRunTest {
 protected:
  std::vector<MiniEntry> Guide() const override { return ZornGuide(); }
  // The text rows of the screen when key k was read (the text window's interior, no caption).
  std::string TextRows(size_t k) {
    if (!ShowKey(k)) return "no screen at key " + std::to_string(k);
    std::string rows;
    for (int r = 2; r <= 22; ++r) rows += TextAt(r, 1, 80) + "\n";
    ShowLive();
    return rows;
  }
};

// From the menu bar of a new start: F7, "zorn", Return reads a result; Left comes back to the
// results with the same line highlighted and Right goes to the entry again; the next F7 holds the
// query, selected: Return searches it again, a character replaces it, an editing key keeps it.
TEST_F(FinderWayBackTest, TheResultsAreAPlaceOfTheWayBackAndTheBoxKeepsTheQuery) {
  KeyScript s;
  s.Add("xx");
  s.Add(KeyF7);                                    // connects, the box
  const size_t results = s.Add("zorn\r");
  const size_t freshSide = s.Add(KeyRight);        // a new results window: Left, Right do nothing
  s.Add(KeyLeft);
  const size_t second = s.Add(KeyDown);            // the second result highlighted
  const size_t entry = s.Add(KeyReturn);
  const size_t back = s.Add(KeyLeft);              // the results again
  const size_t forward = s.Add(KeyRight);          // the entry Left came from
  const size_t backAgain = s.Add(KeyLeft);
  const size_t oldest = s.Add(KeyLeft);            // nothing before the results: a beep
  const size_t menu = s.Add(KeyEsc);               // the reading ends
  const size_t kept = s.Add(KeyF7);
  const size_t repeated = s.Add(KeyReturn);        // the same search again
  s.Add(KeyEsc);
  s.Add(KeyF7);
  const size_t replaced = s.Add('o');
  s.Add(KeyEsc);
  s.Add(KeyF7);
  s.Add(KeyLeft);
  const size_t edited = s.Add('x');
  s.Add(KeyEsc);
  s.Add(KeyF7);
  const size_t backspaced = s.Add(KeyBackspace);
  s.Add(KeyEsc);
  s.Add(KeyF7);
  s.Add(KeyF9);                                    // another extended key: nothing
  s.Add(KeyHome);
  s.Add('a');
  const size_t none = s.Add(KeyReturn);
  const size_t boxAgain = s.Add('x');
  const size_t pasted = s.Add(Paste("ondessa"));  // a paste takes the query's place too
  s.Add(KeyEsc);
  s.Add("ai");
  EXPECT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);

  // Each index is the key read after an action: its screen shows what the action did.
  EXPECT_TRUE(Shows(results, 3, 33, " Trovate 4 voci "));
  EXPECT_TRUE(Shows(results, 4, 1, "│ Zorn  "));  // the title match first
  EXPECT_TRUE(SameAt(results, freshSide));
  EXPECT_TRUE(Attrs(second, 5, 3, 4, Hi));
  ASSERT_TRUE(ShowKey(second));
  const std::string chosen = TextAt(5, 3, 20);
  ShowLive();
  EXPECT_TRUE(Shows(entry, 25, 6, "PgUp, PgDn per leggere"));
  // Left: the results window as it was when Return was read; Right: the entry again.
  EXPECT_TRUE(LooksSameAt(second, back));
  EXPECT_EQ(TextRows(forward), TextRows(entry));
  EXPECT_TRUE(LooksSameAt(second, backAgain));
  EXPECT_TRUE(LooksSameAt(second, oldest));
  EXPECT_EQ(Beeps(), 1);
  EXPECT_TRUE(Shows(menu, 3, 1, "│ Sistema "));
  // The box holds "zorn", selected; Return shows the same results.
  EXPECT_TRUE(Shows(kept, 10, 1, "╒═══════════════════════════════Ricerca Iperonda"));
  EXPECT_TRUE(Shows(kept, 11, 1, "│ zorn   "));
  EXPECT_TRUE(Attrs(kept, 11, 3, 4, Hi));
  EXPECT_TRUE(Attrs(kept, 11, 7, 71, 0x0F));
  EXPECT_TRUE(Shows(repeated, 3, 33, " Trovate 4 voci "));
  // A character takes the query's place; Left keeps it for editing (the x before its last
  // letter); Backspace keeps it and takes its last letter away.
  EXPECT_TRUE(Shows(replaced, 11, 1, "│ o     "));
  EXPECT_TRUE(Attrs(replaced, 11, 3, 4, 0x0F));
  EXPECT_TRUE(Shows(edited, 11, 1, "│ zorxn "));
  EXPECT_TRUE(Attrs(edited, 11, 3, 5, 0x0F));
  EXPECT_TRUE(Shows(backspaced, 11, 1, "│ zor   "));
  // Home, then "a": nothing holds "azorn", and the warning names it.
  EXPECT_TRUE(Shows(none, 14, 23, "│ Nessuna voce contiene «azorn».  │"));
  EXPECT_TRUE(Shows(boxAgain, 11, 1, "│ azorn  "));
  EXPECT_TRUE(Attrs(boxAgain, 11, 3, 5, Hi));
  EXPECT_TRUE(Shows(pasted, 11, 1, "│ ondessa "));
  EXPECT_TRUE(Attrs(pasted, 11, 3, 7, 0x0F));
}

// F7 before "Collega" on a guide whose index cannot be opened: "Collega" as from the menu (an empty
// guide, the run to end with 1), then the box, whose search finds nothing.
TEST_F(FinderWayBackTest, F7OnAGuideThatCannotBeOpened) {
  std::remove(IndexFileName);
  KeyScript s;
  s.Add("xx");
  const size_t box = s.Add(KeyF7);
  const size_t none = s.Add("zorn\r");
  s.Add('x');
  s.Add(KeyEsc);
  s.Add("ai");
  EXPECT_EQ(RunViewerWith(s), 1) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_TRUE(Browser.Unopened);
  EXPECT_TRUE(Shows(box, 10, 1, "╒═══════════════════════════════Ricerca Iperonda═══"));
  EXPECT_TRUE(Shows(none, 14, 24, "│ Nessuna voce contiene «zorn».  │"));
}

// The warning of a search that found nothing names the one word no entry holds, as typed (by the
// index and by the scan alike), cut so that the text fits the warning's 75 characters.
TEST_F(FinderWayBackTest, NothingFoundNamesTheOneWordNoEntryHolds) {
  const std::string plain = "Nessuna voce trovata.";
  const std::string longWord(70, 'q');
  const struct {
    std::string Typed;
    std::string Warning;
  } cases[] = {
      {"xyzzyq", "Nessuna voce contiene \xAExyzzyq\xAF."},
      {"zorn xyzzyq", "Nessuna voce contiene \xAExyzzyq\xAF."},
      {"XyZZyq zorn", "Nessuna voce contiene \xAEXyZZyq\xAF."},   // as typed, the last word a prefix
      {"zorn \"bevanda sera\"", "Nessuna voce contiene \xAE" "bevanda sera\xAF."},
      {"xyzzyq qqqz", plain},                                     // two such words
      {"spazzolino zorn", plain},                                 // each in some entry, not together
      {"zorn - xyzzyq", "Nessuna voce contiene \xAExyzzyq\xAF."},  // "-" is no word
      {"zorn " + longWord, "Nessuna voce contiene \xAE" + longWord.substr(0, 50) + "\xAF."},
  };
  for (bool indexed : {true, false}) {
    if (!indexed) std::remove(SearchIndexFileName);
    ConnectArchive();
    ASSERT_EQ(SearchIndexed(Browser.Search), indexed);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Typed + (indexed ? " (index)" : " (scan)"));
      EXPECT_EQ(NothingFoundText(c.Typed, ParseQuery(c.Typed)), c.Warning);
    }
  }
  EXPECT_EQ(NothingFoundText("zorn " + longWord, ParseQuery("zorn " + longWord)).size(), 75u);
}

// 1,500 entries that hold "nebulosa", a few times or once in texts of many lengths (so that the
// rank mixes them), their titles beginning with every letter but Q and X, some in lower case, some
// with a digit.
std::vector<MiniEntry> NebulaGuide() {
  const std::string initials = "ABCDEFGHIJKLMNOPRSTUVWYZ";
  std::vector<MiniEntry> guide;
  for (int i = 0; i < 1500; ++i) {
    std::string title = std::string(1, initials[(i * 7) % initials.size()]) + "ebula " + std::to_string(i);
    if (i % 11 == 0) title[0] = static_cast<char>(title[0] - 'A' + 'a');
    if (i % 97 == 0) title = std::to_string(i) + " nebule";
    std::vector<std::string> lines = {"Una nebulosa."};
    for (int k = 0; k < i % 9; ++k) lines.push_back("Polvere e gas, riga " + std::to_string(k) + ".");
    if (i % 5 == 0) lines.push_back("Ancora nebulosa, sempre nebulosa.");
    guide.push_back({{title}, lines});
  }
  return guide;
}

class FinderLetterTest : public ViewerRunTest {
 protected:
  std::vector<MiniEntry> Guide() const override { return NebulaGuide(); }
};

// In the results (rank order) a letter goes to the next result after the highlighted one, wrapping,
// whose title begins with it (upper-cased); it beeps only when no result does. The order expected is
// the search's own, asked of it before the run.
TEST_F(FinderLetterTest, ALetterGoesToTheNextResultWithItsInitial) {
  ConnectArchive();
  SearchResults found;
  ASSERT_TRUE(SearchGuide(Browser.Search, ParseQuery("nebulosa"), found));
  std::vector<SearchHit> hits;  // the whole order, each with its title
  for (size_t i = 0; i < found.Hits.size(); ++i) hits.push_back(*ResultAt(Browser.Search, found, i));
  DisconnectArchive();
  ASSERT_EQ(hits.size(), 1500u);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // The rank order is not the titles' order: the first page begins with several letters.
  std::string firstInitials;
  for (size_t i = 0; i < 16; ++i) firstInitials += upper(hits[i].Title[0]);
  ASSERT_GT(std::set<char>(firstInitials.begin(), firstInitials.end()).size(), 3u);

  const std::string letters = "AbQzZaX5mMmEabcdefghijklmnopqrstuvwxyzRRRR";
  KeyScript s;
  s.Add("xx");
  s.Add(KeyF7);
  std::vector<size_t> after;
  after.push_back(s.Add("nebulosa\r"));
  for (char c : letters) after.push_back(s.Add(c));
  s.Add(KeyEsc);
  s.Add("ai");
  EXPECT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);

  size_t at = 0;
  int beeps = 0;
  EXPECT_TRUE(Shows(after[0], 4, 1, "│ " + hits[0].Title + " "));
  for (size_t n = 0; n < letters.size(); ++n) {
    SCOPED_TRACE(std::string("letter ") + letters[n]);
    const char want = upper(letters[n]);
    bool found = false;
    for (size_t i = 1; i <= hits.size() && want >= 'A' && want <= 'Z'; ++i) {
      const size_t k = (at + i) % hits.size();
      if (upper(hits[k].Title[0]) == want) {
        at = k;
        found = true;
        break;
      }
    }
    if (!found && want >= 'A' && want <= 'Z') ++beeps;
    // The result reached is on the window's first row, highlighted; else nothing moved (the
    // highlight stays where the last jump left it: the first row).
    EXPECT_TRUE(Shows(after[n + 1], 4, 1, "│ " + hits[at].Title + " "));
    EXPECT_TRUE(Attrs(after[n + 1], 4, 3, static_cast<int>(hits[at].Title.size()), Hi));
  }
  EXPECT_EQ(Beeps(), beeps);
  EXPECT_EQ(beeps, 4);  // Q and X, twice each
}

// F8 from the first page to a match on the first line of the next one (line 22, pages of 21
// lines): that page, not the next result nor a beep.
TEST_F(FinderTest, F8ToAMatchOnTheFirstLineOfTheNextPage) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("Riga " + std::to_string(i) + ".");
  lines[0] = "Riga 1: la cometa.";
  lines[21] = "Riga 22: un'altra cometa.";
  const std::vector<MiniEntry> guide = {{{"Cometa"}, lines}, {{"Zorn"}, {"Zorn: una cometa."}}};
  WriteGuide(guide);
  KeyScript s;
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

class FinderPageTest : public ViewerRunTest {
 protected:
  std::vector<MiniEntry> Guide() const override { return StarGuide(); }
  // Connects, searches "stella", then the keys given in the results window and after it, and
  // leaves the viewer; the titles read from the index meanwhile.
  int64_t TitlesReadWith(const std::vector<KeyItem>& keys, size_t& resultsKey) {
    KeyScript s;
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
  ASSERT_EQ(Finder.Found->Hits.Hits.size(), 70u);
  EXPECT_TRUE(Finder.Found->Hits.Hits[static_cast<size_t>(2 * Rows())].Title.empty());
  // The first page's last result, and F8 at the end of its text to the next one, read then.
  std::vector<KeyItem> keys(static_cast<size_t>(Rows() - 1), KeyItem(KeyDown));
  keys.insert(keys.end(), {KeyReturn, KeyF8, KeyEsc});
  EXPECT_EQ(TitlesReadWith(keys, results), Rows() + 1);
  EXPECT_EQ(Finder.Current, static_cast<size_t>(Rows()));
  EXPECT_FALSE(Finder.Found->Hits.Hits[Finder.Current].Title.empty());
  EXPECT_TRUE(Finder.Found->Hits.Hits[static_cast<size_t>(Rows() + 1)].Title.empty());
}

TEST(FinderCaption, CountsResultsInItalian) {
  EXPECT_EQ(ResultsCaption(1), " Trovata 1 voce ");
  EXPECT_EQ(ResultsCaption(2), " Trovate 2 voci ");
  EXPECT_EQ(ResultsCaption(12), " Trovate 12 voci ");
}

}  // namespace
