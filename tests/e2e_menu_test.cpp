// The real viewer in tmux at 80x25: the menu bar's frame, titles and colours cell by cell, a list
// opened with the arrows, "Esci" ending the program with the terminal restored, the size notice,
// and the refusal to run without a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/command.h"
#include "tests/support/e2e.h"
#include "tests/support/pane_cells.h"
#include "tests/support/tmux.h"

namespace {

// Used by the two refusal tests below, which start the program themselves because it ends before
// there is a splash to pass.
const std::string ViewerBin = VAGA_BIN_DIR "/viewer";

// xterm indices of the PC colours used here.
constexpr int Black = 16, Blue = 19, Cyan = 37, LightCyan = 87, Yellow = 227, Grey = 248;

::testing::AssertionResult CellIs(const std::vector<std::vector<PaneCell>>& cells, int row, int col,
                                  const std::string& ch, int fg, int bg) {
  PaneCell c = PaneCellAt(cells, row, col);
  // Character and both colours must match together; on a mismatch the message gives the whole
  // cell, found and wanted, so a shifted column can be told from a wrong colour.
  if (c.Ch == ch && c.Fg == fg && c.Bg == bg) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " col " << col << ": \"" << c.Ch
                                       << "\" fg " << c.Fg << " bg " << c.Bg << ", wanted \"" << ch
                                       << "\" fg " << fg << " bg " << bg;
}

TEST(MenuE2E, BarAndListColoursThenEsciEndsWithTheTerminalRestored) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir()));
  // The last title and the frame after it: waiting for the right end of the bar keeps the capture
  // from being taken while the row is half drawn.
  ASSERT_TRUE(t.WaitFor("Opzioni │")) << t.Screen();
  auto cells = ParsePaneCells(t.Capture(true));
  // The line character takes several bytes in UTF-8, so it is appended as a string. One corner, 77
  // of these and the other corner fill columns 1 to 79; column 80 stays blank, hence the space
  // that ends each expected row.
  std::string edge;
  for (int i = 0; i < 77; ++i) edge += "═";
  EXPECT_EQ(t.Row(2), "╒" + edge + "╕ ");
  EXPECT_EQ(t.Row(3),
            "│ Sistema              Archivio                Consulta               Opzioni │ ");
  EXPECT_TRUE(CellIs(cells, 2, 1, "╒", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 2, 40, "═", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 2, 79, "╕", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 4, 1, "╘", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 4, 79, "╛", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 3, 1, "│", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 3, 79, "│", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 3, 2, " ", Cyan, Black));
  // The current title is highlighted from its first letter to its last, columns 3 to 9; the blanks
  // at 2 and 10 keep the body colour.
  EXPECT_TRUE(CellIs(cells, 3, 3, "S", Yellow, Blue));
  EXPECT_TRUE(CellIs(cells, 3, 9, "a", Yellow, Blue));
  EXPECT_TRUE(CellIs(cells, 3, 10, " ", Cyan, Black));
  EXPECT_TRUE(CellIs(cells, 3, 24, "A", LightCyan, Black));
  EXPECT_TRUE(CellIs(cells, 3, 25, "r", Cyan, Black));
  EXPECT_TRUE(CellIs(cells, 3, 48, "C", LightCyan, Black));
  EXPECT_TRUE(CellIs(cells, 3, 71, "O", LightCyan, Black));
  EXPECT_TRUE(CellIs(cells, 3, 72, "p", Cyan, Black));
  EXPECT_TRUE(CellIs(cells, 3, 80, " ", Grey, Black));
  EXPECT_TRUE(CellIs(cells, 1, 1, " ", Yellow, Black));  // the help row
  EXPECT_TRUE(CellIs(cells, 1, 80, " ", Yellow, Black));

  t.Keys({"Right", "Down"});
  ASSERT_TRUE(t.WaitFor("Collega")) << t.Screen();
  cells = ParsePaneCells(t.Capture(true));
  // The offset counts bytes, not columns. Only one-byte blanks precede the list's frame, so offset
  // 23 is column 24, where the corner is checked next.
  EXPECT_EQ(t.Row(6).find("│ Collega "), 23u) << t.Screen();
  EXPECT_TRUE(CellIs(cells, 5, 24, "┌", Yellow, Black));
  EXPECT_TRUE(CellIs(cells, 11, 64, "┘", Yellow, Black));
  // In a list the highlight spans the whole inside width, columns 25 to 63, blanks included,
  // unlike a title on the bar.
  EXPECT_TRUE(CellIs(cells, 6, 25, " ", Yellow, Blue));
  EXPECT_TRUE(CellIs(cells, 6, 26, "C", Yellow, Blue));
  EXPECT_TRUE(CellIs(cells, 6, 63, " ", Yellow, Blue));
  EXPECT_TRUE(CellIs(cells, 10, 26, "E", LightCyan, Black));
  // The title stays highlighted while its list is open.
  EXPECT_TRUE(CellIs(cells, 3, 24, "A", Yellow, Blue));

  t.Keys({"Up", "Enter"});  // up from the first item: "Esci"
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(t.WaitGone("Sistema")) << t.Screen();
  // Back on the normal screen, with the cursor visible again.
  EXPECT_EQ(t.Command("display -p -t e2e '#{alternate_on} #{cursor_flag}'"), "0 1\n");
}

TEST(MenuE2E, SizeNoticeAndRedrawAfterResize) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir()));
  t.Keys({"Down"});
  ASSERT_TRUE(t.WaitFor("Calcolatrice")) << t.Screen();
  t.Resize(80, 23);
  ASSERT_TRUE(t.WaitFor("80 colonne per 24 righe")) << t.Screen();
  EXPECT_EQ(t.Capture().find("Sistema"), std::string::npos);
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitFor("Calcolatrice")) << t.Screen();
  EXPECT_NE(t.Row(3).find("│ Sistema"), std::string::npos);
  t.Keys({"Escape", "a", "e"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
}

// Piped without a title or a search, the viewer has nothing to print: a usage line and 2. On a
// terminal whose keyboard is a file, the screen cannot be run: refused with 1.
TEST(MenuE2E, NoTerminalIsRefused) {
  std::string cmd = ViewerBin + " </dev/null 2>&1 | cat; echo rc=${PIPESTATUS[0]}";
  const std::string out = CommandOutput("bash -c '" + cmd + "'");
  EXPECT_EQ(out.rfind("Usage: viewer ", 0), 0u) << out;
  EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok && t.Start("bash", CurrentDir(), "tmux-256color", {"-c", ViewerBin + " </dev/null"}));
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(t.WaitFor("viewer: standard input and output must be a terminal")) << t.Screen();
}

// A terminal whose type the terminal database does not know is named as the reason.
TEST(MenuE2E, UnknownTerminalTypeIsNamed) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok && t.Start(ViewerBin, CurrentDir(), "no-such-terminal"));
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 1);
  // Looked for after the exit: the reason must still be readable in the pane once the program has
  // ended.
  EXPECT_TRUE(t.WaitFor("viewer: cannot use the terminal type \"no-such-terminal\"")) << t.Screen();
}

}  // namespace
