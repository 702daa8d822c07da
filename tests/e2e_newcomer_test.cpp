// A new reader's first minutes with the real viewer in tmux: a whole consultation in an 80x24
// window (the key-help line on its last row, clicks on it); NO_COLOR sends no colour; a paste
// dropped on a page rings the bell once under VAGAPEDIA_SOUND=bell; typographic quotes read as
// plain ones on the command line and pasted into the search box.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/files.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, the network message included

const std::string& ArchiveDir() {
  static const std::string dir =
      CopyOfShippedArchive("archive", {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"});
  return dir;
}

// What a terminal sends for a click of the first button at a cell (1-based), SGR 1006 style.
void Click(Tmux& t, int row, int col) {
  const std::string at = std::to_string(col) + ";" + std::to_string(row);
  t.Type("\033[<0;" + at + "M\033[<0;" + at + "m");
}

const std::string ReadKeys = "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce";

TEST(NewcomerE2E, AWholeConsultationAtEightyByTwentyFour) {
  ASSERT_FALSE(ArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  Tmux t(80, 24);
  ASSERT_TRUE(StartViewerPastSplash(t, ArchiveDir(), "xterm-256color", {"SDL_AUDIODRIVER=dummy"}));
  EXPECT_FALSE(Contains(t.Capture(), "troppo piccola")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(3), "│ Sistema ")) << t.Screen();
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(OpenTitleBox(t));
  EXPECT_EQ(t.Row(10).substr(0, 3), "╒") << t.Screen();
  t.Type("Ospitalità");
  ASSERT_TRUE(t.WaitFor("│ Ospitalità")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor(ReadKeys, LookupMs)) << t.Screen();
  // The key-help line on the terminal's last row; the text window above it, row 24 left out.
  EXPECT_TRUE(Contains(t.Row(24), ReadKeys)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Ospitalità")) << t.Screen();
  EXPECT_EQ(t.Row(23).substr(0, 3), "╘") << t.Screen();
  // A click on "Return" of that line, on the terminal's row 24 (the screen's 25), opens the index.
  Click(t, 24, 52);
  ASSERT_TRUE(t.WaitFor(" Indice ")) << t.Screen();
  t.Keys({"Down", "Enter"});
  ASSERT_TRUE(t.WaitGone(" Indice ", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor(ReadKeys, LookupMs)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(24), ReadKeys)) << t.Screen();
  // "Esc" of the same line ends the reading.
  Click(t, 24, 66);
  ASSERT_TRUE(t.WaitGone(" Pag.")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Esci(t, 15000);
}

// Under NO_COLOR the adapter is the one the terminal's size makes it (a VGA at 50 rows, which
// starts in its 50-row layout), and the screens are drawn with bold, reverse and underline only:
// no colour escape reaches the terminal (39 and 49, the terminal's own colours, are none).
TEST(NewcomerE2E, NoColourSendsNoColour) {
  ASSERT_FALSE(ArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  Tmux t(80, 50);
  ASSERT_TRUE(StartViewerPastSplash(t, ArchiveDir(), "tmux-256color", {"NO_COLOR=1"}));
  t.Keys({"o", "o"});
  ASSERT_TRUE(t.WaitFor("Premere ESC per uscire.")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(50), "Premere ESC per uscire.")) << t.Screen();
  t.Keys({"Escape", "a"});
  ASSERT_TRUE(t.WaitFor("│ Collega")) << t.Screen();
  const std::string shown = t.Capture(true);
  // SGR colour parameters: 30-38, 40-48, 90-97, 100-107 (38 and 48 as 38;5;N and 48;5;N).
  const std::regex colour("\033\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9;]*)?m");
  std::smatch m;
  EXPECT_FALSE(std::regex_search(shown, m, colour)) << m.str(0).substr(1) << "\n" << shown;
  EXPECT_TRUE(Contains(shown, "7m")) << shown;  // the menu's highlight in reverse video
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone("│ Collega")) << t.Screen();
  Esci(t, 15000);
}

// Every bell the terminal has rung, counted through tmux's alert hook.
int Bells() {
  const std::string path = CurrentDir() + "/bells";
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<int>(std::count(all.begin(), all.end(), 'b'));
}

TEST(NewcomerE2E, APasteDroppedOnAPageRingsOneBell) {
  ASSERT_FALSE(ArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, ArchiveDir(), "tmux-256color", {"VAGAPEDIA_SOUND=bell"}));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(OpenTitleBox(t));
  t.Type("Zorn");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(ReadKeys, LookupMs)) << t.Screen();
  const std::string page = t.Capture();
  std::remove((CurrentDir() + "/bells").c_str());
  t.Command("set-option -w -t e2e monitor-bell on");
  t.Command("set-hook -t e2e alert-bell " + ShellQuote("run-shell 'printf b >> " + CurrentDir() + "/bells'"));
  PasteText(t, "Zorn");
  for (int i = 0; i < 150 && Bells() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time for a second bell to show
  EXPECT_EQ(Bells(), 1);
  EXPECT_EQ(t.Capture(), page);  // nothing of the paste read as keys
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Esci(t, 15000);
}

}  // namespace

namespace {

// The results window: its caption row and the rows below it up to its bottom frame.
std::vector<std::string> Results(Tmux& t) {
  std::vector<std::string> rows;
  int top = 0;
  for (int r = 1; r <= 25 && !top; r++)
    if (Contains(t.Row(r), " Trovate ")) top = r;
  if (!top) return rows;
  for (int r = top; r <= 25; r++) {
    rows.push_back(t.Row(r));
    if (r > top && Contains(t.Row(r), "╛")) break;
  }
  return rows;
}

// 'all’anno' on the command line and pasted into the search box finds what 'all'anno' finds.
TEST(NewcomerE2E, TypographicQuotesSearchAsPlainOnes) {
  ASSERT_FALSE(ArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  std::vector<std::string> found[3];
  const std::string words[] = {"all'anno", "all’anno"};
  for (int i = 0; i < 2; i++) {
    Tmux t(80, 25);
    ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", ArchiveDir(), "tmux-256color", {"--search", words[i]}));
    ASSERT_TRUE(t.WaitFor(" Trovate ", LookupMs)) << t.Screen();
    found[i] = Results(t);
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    if (i == 1) {
      t.Keys({"F7"});
      ASSERT_TRUE(t.WaitFor("Ricerca Iperonda")) << t.Screen();
      PasteText(t, "all’anno");
      ASSERT_TRUE(t.WaitFor("all'anno")) << t.Screen();
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitFor(" Trovate ", LookupMs)) << t.Screen();
      found[2] = Results(t);
      t.Keys({"Escape"});
      ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    }
    Esci(t, 15000);
  }
  ASSERT_FALSE(found[0].empty());
  EXPECT_TRUE(Contains(found[0][0], " Trovate 2 voci ")) << found[0][0];
  EXPECT_EQ(found[1], found[0]);
  EXPECT_EQ(found[2], found[0]);
}

// "l’anno" on the command line opens the entry that "l'anno" opens.
TEST(NewcomerE2E, ATitleWithATypographicQuoteOpensTheSameEntry) {
  ASSERT_FALSE(ArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  std::string heading[2];
  const std::string title[] = {"l'anno", "l’anno"};
  for (int i = 0; i < 2; i++) {
    Tmux t(80, 25);
    ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", ArchiveDir(), "tmux-256color", {title[i]}));
    ASSERT_TRUE(t.WaitFor(ReadKeys, LookupMs)) << t.Screen();
    heading[i] = t.Row(2);
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    Esci(t, 15000);
  }
  EXPECT_TRUE(Contains(heading[0], "│ ")) << heading[0];
  EXPECT_EQ(heading[1], heading[0]);
}

}  // namespace
