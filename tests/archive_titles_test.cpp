// Titles as the three programs show them on standard error, and the closest stored title of a
// missing one: quotes with the ends visible and inner quotes escaped, code page 437 shown as UTF-8;
// the loose form an author's misspelling matches; and the ranks of the nearest-title walk (same
// loose form before one letter off, then the nearer length, then the key met first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/titles.h"

namespace {

TEST(ArchiveTitles, QuotesShowTheEndsAndEscapeWhatWouldCloseThem) {
  const struct {
    const char* Cp437;
    const char* Shown;
  } cases[] = {
      {"Zorn", "\"Zorn\""},
      {"Zorn ", "\"Zorn \""},
      {" ", "\" \""},
      {"Il \"Limite\"", "\"Il \\\"Limite\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"Caff\x8a quantico", "\"Caff\xc3\xa8 quantico\""},  // CP437 0x8A is è
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedTitle(c.Cp437), c.Shown) << c.Cp437;
  EXPECT_EQ(QuotedUtf8("Caff\xc3\xa8 \"q\""), "\"Caff\xc3\xa8 \\\"q\\\"\"");
  EXPECT_EQ(QuotedCp437("Caff\x8a \"q\""), "\"Caff\x8a \\\"q\\\"\"");
}

TEST(ArchiveTitles, TheLooseFormFoldsCaseAndDropsTheEndsBlanks) {
  EXPECT_EQ(LooseTitle("  Zorn  "), LooseTitle("zorn"));
  EXPECT_EQ(LooseTitle("\x80" "ITT\x90"), LooseTitle("\x87" "itt\x82"));  // Ç/ç and É/é
  EXPECT_NE(LooseTitle("Zo rn"), LooseTitle("Zorn"));
}

TEST(ArchiveTitles, TheNearestTitleWinsByRankThenLengthThenOrder) {
  NearestTitles n;
  const size_t caseOnly = n.Add("zorn");
  const size_t oneOff = n.Add("Ondesa");
  const size_t none = n.Add("Xyzzy quantico");
  const size_t tie = n.Add("Gatto");
  for (const char* key : {"Ondessa", "Onderssa", "Zorna", "ZORN", "Gatti", "Gatta"}) n.Consider(key);
  ASSERT_TRUE(n.Found(caseOnly));
  EXPECT_EQ(n.Best[caseOnly], "ZORN");  // rank 0 beats "Zorna", one letter added
  ASSERT_TRUE(n.Found(oneOff));
  EXPECT_EQ(n.Best[oneOff], "Ondessa");
  EXPECT_FALSE(n.Found(none));
  ASSERT_TRUE(n.Found(tie));
  EXPECT_EQ(n.Best[tie], "Gatti");  // the same rank and length: the key met first
}

}  // namespace
