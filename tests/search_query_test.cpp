// The search's rules, answered by the index and by the scan over one small guide: folding (case and
// accents), the last word as a prefix, phrases (also across the titles of one entry), every
// character FTS5 would take as syntax, references left out; the same entries from both, split the
// same way (title matches first), the scan's own order within each part the guide's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/cp437.h"
#include "search/fold.h"
#include "search/query.h"
#include "search/search.h"
#include "tests/support/search_guide.h"

namespace {

TEST(SearchFolding, TokensFoldCaseAndAccentsAsTheIndexDoes) {
  struct FoldCase {
    const char* Utf8;
    std::vector<std::string> Tokens;
  };
  const std::vector<FoldCase> cases = {
      {"CITTà É Ñandú", {"citta", "e", "nandu"}},  // (CP437 has no capital À or È)
      {"caffè, CAFFÉ; Caffê!", {"caffe", "caffe", "caffe"}},
      {"ÄÖÜäöüÿ Çç Åå", {"aouaouy", "cc", "aa"}},
      {"e-mail: a@b (x) \"y\" *z*", {"e", "mail", "a", "b", "x", "y", "z"}},
      {"Æsir æ ß", {"æsir", "æ", "ß"}},                 // letters without an accent to drop
      {"42 3,14 ½ ░▒▓ ─│", {"42", "3", "14", "½"}},    // numbers are words; box drawing separates
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.Utf8);
    std::vector<std::string> cp, utf, face;
    ASSERT_TRUE(Cp437Tokens(Cp(c.Utf8), cp));
    ASSERT_TRUE(Utf8Tokens(c.Utf8, utf));
    ASSERT_TRUE(SearchTokens(Cp(c.Utf8), face));
    EXPECT_EQ(cp, c.Tokens);
    EXPECT_EQ(utf, c.Tokens);
    EXPECT_EQ(face, c.Tokens);
    EXPECT_EQ(Cp437TokenCount(Cp(c.Utf8)), c.Tokens.size());
  }
}

TEST(SearchQueries, SyntaxReachesTheIndexOnlyQuoted) {
  EXPECT_EQ(MatchExpression(ParseQuery("caffe AND \"e-mail x\" NEAR*")), "\"caffe\" \"and\" \"e mail x\" \"near\"*");
  EXPECT_EQ(MatchExpression(ParseQuery("- * : ( ) \"")), "");
  EXPECT_EQ(TitleMatchExpression(ParseQuery("a \"b c\"")), "titles : (\"a\" OR \"b c\")");
  EXPECT_FALSE(ParseQuery("\"b c\"").LastIsPrefix);
  EXPECT_TRUE(ParseQuery("b c").LastIsPrefix);
}

TEST(SearchQueries, MatchPlacesAreTheTokensOfEachOccurrence) {
  const std::vector<std::string> lines = {Cp("Il caffè quantico, e poi"), "quantico caffe CAFFE"};
  using Places = std::vector<std::pair<int, std::pair<int, int>>>;
  EXPECT_EQ(MatchPlaces(ParseQuery("\"caffe quantico\""), lines), (Places{{0, {3, 8}}, {0, {9, 17}}}));
  // A phrase across two lines; the last word as a prefix.
  EXPECT_EQ(MatchPlaces(ParseQuery("\"poi quantico\""), lines), (Places{{0, {21, 24}}, {1, {0, 8}}}));
  EXPECT_EQ(MatchPlaces(ParseQuery("caf"), lines), (Places{{0, {3, 8}}, {1, {9, 14}}, {1, {15, 20}}}));
}

using SearchQueryTest = SearchGuideTest;

TEST_F(SearchQueryTest, TheIndexAndTheScanFindTheSameEntriesForEveryQuery) {
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  for (const QueryCase& c : QueryCases()) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(TitleSet(Find(c.Query)), c.Titles);
    EXPECT_EQ(TitleSet(Scan(c.Query)), c.Titles);
    EXPECT_TRUE(SearchIndexed(G)) << "a query made the index fail: " << G.Unused;
  }
  // A match in a title comes first, by either way.
  EXPECT_EQ(Find("caffe").front(), Caffe);
  EXPECT_EQ(Scan("caffe").front(), Caffe);
  EXPECT_EQ(Scan("zorn").front(), Zorn);
}

// Over a guide of many entries (no lone form feed): the scan's results are the index's, split
// alike, and within each part the scan keeps the guide's order.
TEST_F(SearchQueryTest, TheScanSplitsAsTheIndexAndKeepsTheGuidesOrder) {
  std::vector<MiniEntry> guide;
  std::vector<std::string> order;  // first titles in the guide's order
  for (int i = 0; i < 60; ++i) {
    std::string title = (i % 5 == 0 ? "Stella " : "Astro ") + std::to_string(500 - i);  // not in key order
    std::string line = i % 3 == 0 ? "una stella lontana" : "un pianeta vicino";
    if (i % 4 == 0) line += " e una cometa";
    guide.push_back({{title}, {line, "#" + title}});
    order.push_back(title);
  }
  Write(guide);
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  for (const char* query : {"stella", "cometa", "stella cometa", "pianeta", "ast", "una"}) {
    SCOPED_TRACE(query);
    SearchResults byIndex, byScan;
    ASSERT_TRUE(SearchGuide(G, ParseQuery(query), byIndex));
    std::vector<std::string> indexTitles = ResultTitles(G, byIndex);
    std::vector<std::string> scanTitles = Scan(query);
    EXPECT_EQ(TitleSet(scanTitles), TitleSet(indexTitles));
    ASSERT_EQ(scanTitles.size(), indexTitles.size());
    // The same split: the first n of both are the title matches.
    size_t inTitles = 0;
    while (inTitles < byIndex.Hits.size() && byIndex.Hits[inTitles].InTitle) ++inTitles;
    EXPECT_EQ(TitleSet({scanTitles.begin(), scanTitles.begin() + static_cast<long>(inTitles)}),
              TitleSet({indexTitles.begin(), indexTitles.begin() + static_cast<long>(inTitles)}));
    // The scan's order in each part: the guide's.
    for (auto part : {std::make_pair(size_t{0}, inTitles), std::make_pair(inTitles, scanTitles.size())}) {
      std::vector<std::string> got(scanTitles.begin() + static_cast<long>(part.first),
                                   scanTitles.begin() + static_cast<long>(part.second));
      std::vector<std::string> want;
      for (const std::string& t : order)
        if (std::find(got.begin(), got.end(), t) != got.end()) want.push_back(t);
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
