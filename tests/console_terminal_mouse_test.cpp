// The terminal's mouse without a terminal: a terminal cell mapped to the virtual screen's cell
// under it, on a screen centred in a larger terminal and on 24 rows with a row left out; cells of
// the margin have none. Clicks in a real terminal are e2e_mouse_test's.
#include "console/terminal_mouse.h"

#include <gtest/gtest.h>

#include "console/screen.h"

namespace {

TEST(TerminalMouse, TerminalCellsMapToScreenCells) {
  struct Case {
    const char* Name;
    int TermRows, TermCols, ScreenRows;
    bool Row24Blank;  // row 24 blank on black: a 24-row terminal leaves it out, else row 25
    int Y, X;
    bool On;
    int Row, Col;
  };
  const Case cases[] = {
      {"top left of a screen as large as the terminal", 25, 80, 25, true, 0, 0, true, 1, 1},
      {"bottom right", 25, 80, 25, true, 24, 79, true, 25, 80},
      {"centred: the margin's cell above", 27, 82, 25, false, 0, 1, false, 0, 0},
      {"centred: the margin's cell on the left", 27, 82, 25, false, 1, 0, false, 0, 0},
      {"centred: the first cell", 27, 82, 25, false, 1, 1, true, 1, 1},
      {"centred: the last cell", 27, 82, 25, false, 25, 80, true, 25, 80},
      {"centred: the margin's cell on the right", 27, 82, 25, false, 25, 81, false, 25, 81},
      {"24 rows, row 24 left out: the row above it", 24, 80, 25, true, 22, 5, true, 23, 6},
      {"24 rows, row 24 left out: the last row shows row 25", 24, 80, 25, true, 23, 5, true, 25, 6},
      {"24 rows, row 25 left out: the first row", 24, 80, 25, false, 0, 5, true, 1, 6},
      {"24 rows, row 25 left out: the last row shows row 24", 24, 80, 25, false, 23, 5, true, 24, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TextScreen s;
    if (!c.Row24Blank) ScreenCell(s, 24, 1).Ch = 'x';
    const ScreenPlacement p = PlaceScreen(s, c.TermRows, c.TermCols);
    ASSERT_TRUE(p.Fits);
    int row = -1, col = -1;
    EXPECT_EQ(MouseCellAt(p, c.ScreenRows, c.Y, c.X, row, col), c.On);
    if (c.On) {
      EXPECT_EQ(row, c.Row);
      EXPECT_EQ(col, c.Col);
    }
  }
}

}  // namespace
