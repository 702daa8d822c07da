// The first screen layout as the real viewer chooses it from the terminal in tmux (80x50 colour:
// 50 rows; 80x25 colour: 25-row colour; no colours: monochrome with the mapping visible), and
// "Opzioni schermo" then "2" bringing an 80x50 terminal's menu back on 25 rows; a window enlarged
// from 80x25 to 80x43 after the start then gets the 43-row layout from option 3.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/e2e.h"
#include "tests/support/pane_cells.h"
#include "tests/support/tmux.h"

namespace {

const std::string ViewerBin = VAGA_BIN_DIR "/viewer";
const std::string EscHint = "Premere ESC per uscire.";
constexpr int Black = 16, Green = 34;

// Opens "Opzioni schermo"; its Esc hint stands on the layout's last row.
::testing::AssertionResult OpenScreenOptions(Tmux& t) {
  t.Keys({"o", "o"});
  if (!t.WaitFor("50 Righe (solo VGA)") || !t.WaitFor(EscHint))
    return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

int HintRow(Tmux& t) {
  std::string capture = t.Capture();
  int row = 1;
  for (size_t pos = 0; pos < capture.size(); ++row) {
    size_t nl = capture.find('\n', pos);
    if (capture.substr(pos, nl - pos).find(EscHint) != std::string::npos) return row;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return 0;
}

// Polls until the terminal's cursor stands at the 0-based cell "x,y".
bool WaitCursorAt(Tmux& t, const std::string& xy) {
  for (int i = 0; i < 100; ++i) {
    if (t.Command("display -p -t e2e '#{cursor_x},#{cursor_y}'") == xy + "\n") return true;
    usleep(50000);
  }
  return false;
}

void QuitFromMenu(Tmux& t) {
  t.Keys({"a", "e"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
}

TEST(LayoutE2E, ColourTerminalsStartInTheLayoutOfTheirSize) {
  for (int rows : {50, 25}) {
    Tmux t(80, rows);
    ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir()));
    ASSERT_TRUE(OpenScreenOptions(t));
    EXPECT_EQ(HintRow(t), rows) << t.Screen();
    auto cells = ParsePaneCells(t.Capture(true));
    PaneCell hint = PaneCellAt(cells, rows, 29);
    EXPECT_EQ(hint.Ch, "P");
    EXPECT_EQ(hint.Fg, Black);
    EXPECT_EQ(hint.Bg, Green);
    PaneCell body = PaneCellAt(cells, 12, 20);  // inside the box, in the box's body colour
    EXPECT_EQ(body.Bg, Green);
    EXPECT_NE(t.Row(10).find("╒"), std::string::npos);
    EXPECT_NE(t.Row(19).find("╛"), std::string::npos);
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitGone(EscHint)) << t.Screen();
    QuitFromMenu(t);
  }
}

TEST(LayoutE2E, TerminalWithoutColoursRunsMonochrome) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir(), "vt100"));
  std::string colours = t.Capture(true);
  EXPECT_EQ(colours.find("38;5;"), std::string::npos);
  auto cells = ParsePaneCells(colours);
  // Menu colours mapped: yellow frame and highlight become bright, cyan body plain.
  EXPECT_TRUE(PaneCellAt(cells, 2, 1).Bold);
  EXPECT_TRUE(PaneCellAt(cells, 3, 3).Bold);    // "Sistema", current
  EXPECT_FALSE(PaneCellAt(cells, 3, 25).Bold);  // "rchivio"
  EXPECT_FALSE(PaneCellAt(cells, 3, 25).Reverse);
  // vt100 cannot hide the cursor: while it should be hidden it waits in the last cell.
  EXPECT_TRUE(WaitCursorAt(t, "79,24")) << t.Command("display -p -t e2e '#{cursor_x},#{cursor_y}'");
  ASSERT_TRUE(OpenScreenOptions(t));
  EXPECT_EQ(HintRow(t), 25);
  EXPECT_TRUE(WaitCursorAt(t, "79,24")) << t.Command("display -p -t e2e '#{cursor_x},#{cursor_y}'");
  cells = ParsePaneCells(t.Capture(true));
  // The box body F0h goes through the mapping (70h, reverse video); the key-help line does not.
  PaneCell body = PaneCellAt(cells, 12, 20);
  EXPECT_TRUE(body.Reverse);
  EXPECT_FALSE(body.Blink);
  PaneCell hint = PaneCellAt(cells, 25, 29);
  EXPECT_EQ(hint.Ch, "P");
  EXPECT_TRUE(hint.Reverse);
  EXPECT_TRUE(hint.Blink);
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone(EscHint)) << t.Screen();
  QuitFromMenu(t);
  // Without an alternate screen the terminal keeps what the viewer showed last: the cleared screen.
  EXPECT_EQ(t.Capture().find_first_not_of(" \n"), std::string::npos) << t.Screen();
}

TEST(LayoutE2E, ChoosingTwoOnFiftyRowsRedrawsTheMenuOnTwentyFive) {
  Tmux t(80, 50);
  ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir()));
  ASSERT_TRUE(OpenScreenOptions(t));
  ASSERT_EQ(HintRow(t), 50);
  t.Keys({"2"});
  ASSERT_TRUE(t.WaitGone("Selezionare")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Opzioni │")) << t.Screen();
  // The 25 rows now stand in the middle of the 50: from terminal row 13 (12 blank rows above).
  EXPECT_NE(t.Row(12 + 3).find("│ Sistema"), std::string::npos) << t.Screen();
  for (int row = 1; row <= 50; ++row) {
    if (row >= 13 && row <= 12 + 4) continue;
    EXPECT_EQ(t.Row(row).find_first_not_of(' '), std::string::npos) << row << "\n" << t.Screen();
  }
  ASSERT_TRUE(OpenScreenOptions(t));
  EXPECT_EQ(HintRow(t), 12 + 25) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone(EscHint)) << t.Screen();
  QuitFromMenu(t);
}

TEST(LayoutE2E, WindowEnlargedAfterTheStartOffersTheLargerLayout) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir()));
  t.Resize(80, 43);
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  ASSERT_TRUE(OpenScreenOptions(t));
  t.Keys({"3"});
  ASSERT_TRUE(t.WaitGone("Selezionare")) << t.Screen();
  ASSERT_TRUE(OpenScreenOptions(t));
  EXPECT_EQ(HintRow(t), 43) << t.Screen();  // the 43-row layout, at the top left of 43 rows
  t.Keys({"4"});  // an EGA has no 50 rows: refused, the layout stays
  ASSERT_TRUE(t.WaitGone("Selezionare")) << t.Screen();
  ASSERT_TRUE(OpenScreenOptions(t));
  EXPECT_EQ(HintRow(t), 43) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone(EscHint)) << t.Screen();
  QuitFromMenu(t);
}

}  // namespace
