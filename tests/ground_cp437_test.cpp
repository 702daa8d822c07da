// The CP437 table: glyphs, round trips, and that no control byte reaches the terminal raw; the
// UTF-8 decoder's strict and lax rules.
#include "ground/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(Cp437Glyph(static_cast<uint8_t>(b)), out) << std::hex << b;
  }
  iconv_close(cd);
}

TEST(Cp437, ControlBytesAreGlyphsAndBlanks) {
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
  EXPECT_EQ(Cp437Glyph(0x20), U' ');
  EXPECT_EQ(Cp437Glyph(0x01), U'☺');
  EXPECT_EQ(Cp437Glyph(0x1B), U'←');
  EXPECT_EQ(Cp437Glyph(0x7F), U'⌂');
  EXPECT_EQ(Cp437AsUtf8("\xD5\xCD\xB8\xB3\x85"), "╒═╕│à");

  std::string all;
  for (int b = 0; b < 256; b++) all += static_cast<char>(b);
  std::string utf8 = Cp437AsUtf8(all);
  for (char c : utf8) {
    auto u = static_cast<uint8_t>(c);
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << "raw control byte " << int(u);
  }
}

TEST(Cp437, RoundTripsEveryByte) {
  for (int b = 1; b < 256; b++) {
    uint8_t back = 0;
    ASSERT_TRUE(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8AsCp437(Cp437AsUtf8(one)), one) << b;
  }
  uint8_t ch;
  EXPECT_FALSE(Cp437FromUnicode(U'€', ch));
  EXPECT_TRUE(Cp437FromUnicode(U'β', ch));  // same glyph as the German sharp s
  EXPECT_EQ(ch, 0xE1);
}

TEST(Cp437, Utf8AsCp437ReplacesWhatItCannotShow) {
  EXPECT_EQ(Utf8AsCp437("più è"), "pi\x97 \x8A");
  EXPECT_EQ(Utf8AsCp437("a€b"), "a?b");
  EXPECT_EQ(Utf8AsCp437("a\xC3"), "a?");         // cut sequence
  EXPECT_EQ(Utf8AsCp437("\xFF" "x"), "?x");       // not UTF-8 at all
  EXPECT_EQ(Utf8AsCp437("\xE2\x94x"), "?x");      // broken continuation
}

// Each input fed whole: the steps of the strict and the lax rules, and what the last Char held.
TEST(Utf8Decoder, StrictRefusesWhatLaxTakes) {
  struct Case {
    const char* Bytes;
    Utf8Step Strict;    // the step of the byte where the strict rules stop (or of the last)
    Utf8Step Lax;       // the step of the last byte under the lax rules
    char32_t LaxCp;     // the character the lax rules make
  } cases[] = {
      {"\xC3\xA0", Utf8Step::Char, Utf8Step::Char, 0xE0},                 // a with grave
      {"\xC0\x80", Utf8Step::Bad, Utf8Step::Char, 0x00},                  // overlong NUL
      {"\xE0\x80\x80", Utf8Step::BadBefore, Utf8Step::Char, 0x00},       // overlong, 3 bytes
      {"\xED\xA0\x80", Utf8Step::BadBefore, Utf8Step::Char, 0xD800},     // a surrogate
      {"\xF4\x90\x80\x80", Utf8Step::BadBefore, Utf8Step::Char, 0x110000},  // beyond U+10FFFF
      {"\xF7\xBF\xBF\xBF", Utf8Step::Bad, Utf8Step::Char, 0x1FFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
    Utf8Decoder strict;
    Utf8Step step = Utf8Step::More;
    for (const char* p = c.Bytes; *p && (step == Utf8Step::More || step == Utf8Step::Char); p++)
      step = FeedUtf8(strict, static_cast<uint8_t>(*p));
    EXPECT_EQ(step, c.Strict);
    Utf8Decoder lax;
    lax.Rules = Utf8Rules::Lax;
    for (const char* p = c.Bytes; *p; p++) step = FeedUtf8(lax, static_cast<uint8_t>(*p));
    EXPECT_EQ(step, c.Lax);
    EXPECT_EQ(lax.Cp, c.LaxCp);
  }
  // Under both rules a byte 80-BF begins nothing, and F8-FF never occur.
  for (Utf8Rules rules : {Utf8Rules::Strict, Utf8Rules::Lax})
    for (int b : {0x80, 0xBF, 0xF8, 0xFF}) {
      Utf8Decoder d;
      d.Rules = rules;
      EXPECT_EQ(FeedUtf8(d, static_cast<uint8_t>(b)), Utf8Step::Bad) << b;
    }
  // The lax reading of whole strings: an overlong NUL is NUL, a surrogate has no CP437 form.
  EXPECT_EQ(Utf8AsCp437(std::string("a\xC0\x80" "b", 4)), std::string("a\0b", 3));
  EXPECT_EQ(Utf8AsCp437("\xED\xA0\x80" "x"), "?x");
  EXPECT_EQ(Utf8AsCp437("\xC3\xC3\xA0"), "?\x85");  // broken off, then a with grave
}

// Typographic characters read as their plain forms, each written out here; the characters next to
// them in Unicode, the non-breaking blank and bytes that are not UTF-8 stay as they are.
TEST(Typographic, PlainFormsOfQuotesDashesAndTheEllipsis) {
  const std::pair<char32_t, const char*> folded[] = {
      {0x2019, "'"},  {0x2018, "'"},  {0x201A, "'"},  {0x2032, "'"},  {0x201C, "\""},
      {0x201D, "\""}, {0x201E, "\""}, {0x2033, "\""}, {0x2013, "-"},  {0x2014, "-"},
      {0x2012, "-"},  {0x2212, "-"},  {0x2026, "..."},
  };
  for (const auto& [cp, plain] : folded) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    ASSERT_NE(TypographicPlain(cp), nullptr);
    EXPECT_STREQ(TypographicPlain(cp), plain);
    EXPECT_EQ(FoldTypographic("a" + UnicodeAsUtf8(cp) + "b"), std::string("a") + plain + "b");
  }
  for (char32_t cp : {0x00A0, 0x2011, 0x2015, 0x201B, 0x201F, 0x2025, 0x2027, 0x2034, 0x2211, 0x2213, 0x27, 0x22})
    EXPECT_EQ(TypographicPlain(cp), nullptr) << static_cast<unsigned>(cp);

  const std::pair<std::string, std::string> texts[] = {
      {"all’anno", "all'anno"},
      {"“Zorn” – l’…", "\"Zorn\" - l'..."},
      {"non\u00A0rompere", "non\u00A0rompere"},                    // CP437's 0xFF: kept
      {"Città €", "Città €"},                                        // for the lookup to judge
      {"\xE2\x80", "\xE2\x80"},                                      // cut short
      {"\xE2\x80\x99\xE2", "'\xE2"},
      {"\xE2" "a\x99", "\xE2" "a\x99"},                              // not UTF-8
      {"\xE2\x80\x80\xE2\x80\x99", "\xE2\x80\x80'"},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(FoldTypographic(in), out) << in;
}
