// The screen's rows as text, and where the screen stands on a terminal: centred on a larger one,
// on a 24-row one without its row 24 while that row is blank (else without row 25).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/placement.h"
#include "console/screen.h"

TEST(Cp437, ScreenTextShowsEveryRow) {
  TextScreen s;
  ScreenCell(s, 1, 1).Ch = 0xC9;
  ScreenCell(s, 25, 80).Ch = 0x01;
  std::string text = ScreenText(s);
  EXPECT_EQ(ScreenRowText(s, 1).substr(0, 3), "╔");
  EXPECT_EQ(text.substr(text.size() - 4), "☺\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

// The screen centred in a larger terminal, the odd margin cell below and to the right; a terminal
// of the screen's size or smaller puts it at the top left.
TEST(Placement, TheScreenStandsInTheMiddleOfALargerTerminal) {
  struct Case {
    int TermRows, TermCols, ScreenRows, Row, Col;
  };
  const Case cases[] = {{25, 80, 25, 0, 0},    {100, 300, 50, 25, 110}, {100, 300, 25, 37, 110},
                        {51, 81, 50, 0, 0},    {52, 83, 50, 1, 1},      {60, 200, 50, 5, 60},
                        {24, 79, 25, 0, 0},    {43, 80, 43, 0, 0}};
  for (const Case& c : cases) {
    const ScreenOrigin o = CentredOrigin(c.TermRows, c.TermCols, c.ScreenRows);
    EXPECT_EQ(o.Row, c.Row) << c.TermRows << "x" << c.TermCols;
    EXPECT_EQ(o.Col, c.Col) << c.TermRows << "x" << c.TermCols;
  }
}

// A 25-row screen on terminals around 80x24 with row 24 blank, with something on it, and with a
// blank in colour there; the 43- and 50-row screens need all their rows. For each: whether it
// fits, the row left out, and where screen rows 1, 23, 24 and 25 stand (-1: not shown).
TEST(Placement, TwentyFourRowsLeaveOutRow24WhileItIsBlank) {
  enum Row24 { Blank, Text, ZeroChar, ColouredBlank, BlinkingBlank };
  struct Case {
    int TermRows, TermCols, ScreenRows;
    Row24 On24;
    bool Fits;
    int Hidden, Col, T1, T23, T24, T25;
  };
  const Case cases[] = {
      {24, 80, 25, Blank, true, 24, 0, 0, 22, -1, 23},
      {24, 80, 25, ZeroChar, true, 24, 0, 0, 22, -1, 23},     // character 0 is a blank too
      {24, 80, 25, BlinkingBlank, true, 24, 0, 0, 22, -1, 23}, // the blink bit is no background
      {24, 80, 25, Text, true, 25, 0, 0, 22, 23, -1},
      {24, 80, 25, ColouredBlank, true, 25, 0, 0, 22, 23, -1}, // a blank on blue shows
      {24, 120, 25, Blank, true, 24, 20, 0, 22, -1, 23},       // columns still centred
      {25, 80, 25, Text, true, 0, 0, 0, 22, 23, 24},
      {30, 80, 25, Blank, true, 0, 0, 2, 24, 25, 26},
      {23, 80, 25, Blank, false, 0, 0, 0, 0, 0, 0},
      {24, 79, 25, Blank, false, 0, 0, 0, 0, 0, 0},
      {42, 80, 43, Blank, false, 0, 0, 0, 0, 0, 0},
      {49, 80, 50, Blank, false, 0, 0, 0, 0, 0, 0},
      {43, 80, 43, Blank, true, 0, 0, 0, 22, 23, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.TermRows) + "x" + std::to_string(c.TermCols) + " screen " +
                 std::to_string(c.ScreenRows) + " row 24 kind " + std::to_string(c.On24));
    TextScreen s;
    s.Rows = c.ScreenRows;
    for (int col = 1; col <= ScreenCols; col++) ScreenCell(s, 24, col) = {' ', 0x07};
    if (c.On24 == Text) ScreenCell(s, 24, 80).Ch = 'x';
    if (c.On24 == ZeroChar) ScreenCell(s, 24, 1) = {0, 0x0F};
    if (c.On24 == ColouredBlank) ScreenCell(s, 24, 40).Attr = 0x17;
    if (c.On24 == BlinkingBlank) ScreenCell(s, 24, 40).Attr = 0x87;
    const ScreenPlacement p = PlaceScreen(s, c.TermRows, c.TermCols);
    EXPECT_EQ(p.Fits, c.Fits);
    if (!c.Fits) continue;
    EXPECT_EQ(p.Hidden, c.Hidden);
    EXPECT_EQ(p.At.Col, c.Col);
    EXPECT_EQ(TerminalRowOf(p, 1), c.T1);
    EXPECT_EQ(TerminalRowOf(p, 23), c.T23);
    EXPECT_EQ(TerminalRowOf(p, 24), c.T24);
    EXPECT_EQ(TerminalRowOf(p, 25), c.T25);
    // A click maps back to the row shown there; the margin and the rows past the screen to none.
    for (int row = 1; row <= c.ScreenRows; row++) {
      if (TerminalRowOf(p, row) >= 0) {
        EXPECT_EQ(ScreenRowAt(p, TerminalRowOf(p, row), c.ScreenRows), row) << row;
      }
    }
    EXPECT_EQ(ScreenRowAt(p, c.TermRows, c.ScreenRows), 0);
    if (p.At.Row > 0) {
      EXPECT_EQ(ScreenRowAt(p, p.At.Row - 1, c.ScreenRows), 0);
    }
  }
  EXPECT_EQ(RowsNeeded(25), 24);
  EXPECT_EQ(RowsNeeded(43), 43);
  EXPECT_EQ(RowsNeeded(50), 50);
}
