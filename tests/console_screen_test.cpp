// The screen's rows as text, and where the screen stands on a larger terminal.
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
