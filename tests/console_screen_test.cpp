// The CP437 table: glyphs, round trips, and that no control byte reaches the terminal raw; where
// the screen stands on a larger terminal.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>

#include "console/placement.h"
#include "console/screen.h"

TEST(Cp437, UpperHalfAgreesWithTheSystemCodePage) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b <= 0xFF; b++) {
    char in = static_cast<char>(b);
    char32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), out) << std::hex << b;
  }
  iconv_close(cd);
}

TEST(Cp437, ControlBytesAreGlyphsAndBlanks) {
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x20), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'☺');
  EXPECT_EQ(Cp437ToUnicode(0x1B), U'←');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'⌂');
  EXPECT_EQ(Cp437ToUtf8("\xD5\xCD\xB8\xB3\x85"), "╒═╕│à");

  std::string all;
  for (int b = 0; b < 256; b++) all += static_cast<char>(b);
  std::string utf8 = Cp437ToUtf8(all);
  for (char c : utf8) {
    auto u = static_cast<uint8_t>(c);
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << "raw control byte " << int(u);
  }
}

TEST(Cp437, RoundTripsEveryByte) {
  for (int b = 1; b < 256; b++) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << b;
  }
  uint8_t ch;
  EXPECT_FALSE(UnicodeToCp437(U'€', ch));
  EXPECT_TRUE(UnicodeToCp437(U'β', ch));  // same glyph as the German sharp s
  EXPECT_EQ(ch, 0xE1);
}

TEST(Cp437, Utf8ToCp437ReplacesWhatItCannotShow) {
  EXPECT_EQ(Utf8ToCp437("più è"), "pi\x97 \x8A");
  EXPECT_EQ(Utf8ToCp437("a€b"), "a?b");
  EXPECT_EQ(Utf8ToCp437("a\xC3"), "a?");         // cut sequence
  EXPECT_EQ(Utf8ToCp437("\xFF" "x"), "?x");       // not UTF-8 at all
  EXPECT_EQ(Utf8ToCp437("\xE2\x94x"), "?x");      // broken continuation
}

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
