// The search's rules, answered by the index and by the scan over one small guide: folding (case and
// accents), the last word as a prefix, phrases (also across the titles of one entry), every
// character FTS5 would take as syntax, references left out; the same entries from both, title
// matches first. Then a VAGA.FTS that is damaged, another guide's, or no file at all: the scan
// answers all the same. And the reader writes nothing: no journal, -wal or -shm, no byte changed.
#include "search/search.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "ground/cp437.h"
#include "search/fold.h"
#include "tests/support/files.h"
#include "tests/support/mini_archive.h"

namespace {

std::string Cp(const std::string& utf8) { return Utf8AsCp437(utf8); }

// Five entries; their first titles name them in the expectations below.
std::vector<MiniEntry> Guide() {
  return {
      {{Cp("Città di Pluvia")}, {Cp("Una città sotto la pioggia."), Cp("Si beve caffè quantico e tè.")}},
      {{Cp("Caffè quantico"), "Caffe"}, {Cp("Il CAFFÈ è ovunque and nowhere."), "e-mail: caffe@pluvia"}},
      {{"Zorn"}, {"Zorn: un tipo (poco) raccomandabile.", "Quantico? No, near the end."}},
      {{"Ondessa"}, {"Una bevanda *forte* - AND basta."}},
      {{"Spazzolino da denti"}, {"#Zorn", Cp("Niente caffè qui.")}},
  };
}
const char* const Pluvia = "Città di Pluvia";
const char* const Caffe = "Caffè quantico";
const char* const Zorn = "Zorn";
const char* const Ondessa = "Ondessa";
const char* const Spazzolino = "Spazzolino da denti";

struct QueryCase {
  const char* Query;  // UTF-8, as typed
  std::set<std::string> Titles;  // UTF-8 first titles of the entries found
};

const std::vector<QueryCase>& Cases() {
  static const std::vector<QueryCase> cases = {
      {"citta", {Pluvia}},                        // accents: "città" in a title and the text
      {"CITTÀ", {Pluvia}},                        // case and accents of the query
      {"CAFFE", {Pluvia, Caffe, Spazzolino}},     // "caffè", "CAFFÈ", "Caffe"
      {"caf", {Pluvia, Caffe, Spazzolino}},       // the last word as a prefix
      {"caf quantico", {}},                        // only the last word is a prefix
      {"quantico caf", {Pluvia, Caffe}},           // every word, in titles or text
      {"\"caffè quantico\"", {Pluvia, Caffe}},     // a phrase
      {"\"quantico caffe\"", {Caffe}},             // a phrase across two titles of one entry
      {"\"quantico caf", {}},                      // an unclosed phrase runs to the end, no prefix
      {"tè", {Pluvia}},
      {"zorn", {Zorn}},                            // a reference is no text
      {"e-mail", {Caffe}},                         // "-" inside a word: the phrase "e mail"
      {"caffe -quantico", {Pluvia, Caffe}},        // "-" is no NOT
      {"tipo:", {Zorn}},                           // ":" is no column filter
      {"(poco", {Zorn}},                           // "(" is no group
      {"forte*", {Ondessa}},                       // "*" after a word
      {"AND", {Caffe, Ondessa}},                   // "AND" is a word ("and", "AND")
      {"caffe AND zorn", {}},                      // and not an operator
      {"NEAR", {Zorn}},                            // a lone "NEAR" is a word too
      {"NEAR(zorn tipo)", {}},                     // and NEAR(...) no group: "near zorn tipo"
      {"\"", {}},
      {"*", {}},
      {"-", {}},
      {":", {}},
      {"(", {}},
      {")", {}},
      {"^", {}},
      {"", {}},
  };
  return cases;
}

std::set<std::string> TitlesOf(const std::vector<SearchHit>& hits) {
  std::set<std::string> s;
  for (const SearchHit& h : hits) s.insert(Cp437AsUtf8(h.Title));
  return s;
}

std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SearchTest : public ::testing::Test {
 protected:
  TableHandle T = NewTable();
  DosFile Lines;
  GuideSearch G;

  void SetUp() override {
    InitEngine();
    RemoveArchiveFiles();
    WriteMiniArchive(Guide());
    WriteMiniSearchIndex(Guide());
  }
  void TearDown() override {
    EndGuideSearch(G);
    CloseArchiveFiles();
    RemoveArchiveFiles();
    RemoveArchiveFiles("OTHER");
  }
  void OpenArchive() {
    VXOpen(*T, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
    ASSERT_TRUE(Engine.EngineOK);
    ASSERT_EQ(DosReset(Lines, LineFileName, LineRecordSize, true), 0);
  }
  void CloseArchiveFiles() {
    CloseOpenParts(*T);
    if (DosIsOpen(Lines)) DosClose(Lines);
  }
  ArchiveStamp Sizes() const { return StampOfFiles(LineFileName, DataFileName, IndexFileName); }
  std::vector<SearchHit> Find(const std::string& utf8) {
    std::vector<SearchHit> hits;
    EXPECT_TRUE(SearchGuide(G, *T, Lines.Fd, ParseQuery(utf8), hits));
    return hits;
  }
  std::vector<SearchHit> Scan(const std::string& utf8) {
    std::vector<SearchHit> hits;
    std::vector<TitleGroup> titles;
    bool read = false;
    EXPECT_TRUE(ScanGuide(*T, Lines.Fd, titles, read, ParseQuery(utf8), hits));
    return hits;
  }
};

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
    std::vector<std::string> cp, utf;
    ASSERT_TRUE(Cp437Tokens(Cp(c.Utf8), cp));
    ASSERT_TRUE(Utf8Tokens(c.Utf8, utf));
    EXPECT_EQ(cp, c.Tokens);
    EXPECT_EQ(utf, c.Tokens);
  }
}

TEST(SearchQueries, SyntaxReachesTheIndexOnlyQuoted) {
  EXPECT_EQ(MatchExpression(ParseQuery("caffe AND \"e-mail x\" NEAR*")), "\"caffe\" \"and\" \"e mail x\" \"near\"*");
  EXPECT_EQ(MatchExpression(ParseQuery("- * : ( ) \"")), "");
  EXPECT_EQ(TitleMatchExpression(ParseQuery("a \"b c\"")), "titles : (\"a\" OR \"b c\")");
  EXPECT_FALSE(ParseQuery("\"b c\"").LastIsPrefix);
  EXPECT_TRUE(ParseQuery("b c").LastIsPrefix);
}

TEST_F(SearchTest, TheIndexAndTheScanFindTheSameEntriesForEveryQuery) {
  OpenArchive();
  BeginGuideSearch(G, SearchIndexFileName, Sizes());
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  for (const QueryCase& c : Cases()) {
    SCOPED_TRACE(c.Query);
    std::vector<SearchHit> byIndex = Find(c.Query);
    std::vector<SearchHit> byScan = Scan(c.Query);
    EXPECT_EQ(TitlesOf(byIndex), c.Titles);
    EXPECT_EQ(TitlesOf(byScan), c.Titles);
    EXPECT_TRUE(SearchIndexed(G)) << "a query made the index fail: " << G.Unused;
  }
  // A match in a title comes first, by either way.
  EXPECT_EQ(Cp437AsUtf8(Find("caffe").front().Title), Caffe);
  EXPECT_EQ(Cp437AsUtf8(Scan("caffe").front().Title), Caffe);
  EXPECT_EQ(Cp437AsUtf8(Scan("zorn").front().Title), Zorn);
}

// FTS5's own order of a query's rows: the rows with a phrase in a title, then the rest, each in
// ORDER BY rank as FTS5 ranks them by itself.
std::vector<int32_t> Fts5Order(SearchIndex& index, const SearchQuery& q) {
  auto rows = [&](const char* sql, const std::string& expr) {
    std::vector<int32_t> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(index.Db, sql, -1, &s, nullptr), SQLITE_OK);
    sqlite3_bind_text(s, 1, expr.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(static_cast<int32_t>(sqlite3_column_int64(s, 0)));
    sqlite3_finalize(s);
    return out;
  };
  if (q.Phrases.empty()) return {};
  std::vector<int32_t> inTitles = rows("SELECT rowid FROM entries WHERE entries MATCH ?", TitleMatchExpression(q));
  std::vector<int32_t> ranked = rows("SELECT rowid FROM entries WHERE entries MATCH ? ORDER BY rank", MatchExpression(q));
  std::sort(inTitles.begin(), inTitles.end());
  std::stable_partition(ranked.begin(), ranked.end(),
                        [&](int32_t r) { return std::binary_search(inTitles.begin(), inTitles.end(), r); });
  return ranked;
}

// The ranking that reads the rows' sizes from the index's own list of them gives FTS5's order to
// the row, ties included: over the query table, and over entries of few sizes (many equal scores)
// with the word once or twice, in a title or not, and a word of rows far apart. Each title read by
// its row is QueryIndex's.
TEST_F(SearchTest, TheRankingWithoutContentIsFts5sOwnOrder) {
  std::vector<MiniEntry> ties = Guide();
  for (int i = 0; i < 600; ++i) {
    std::string line = "una stella";
    for (int k = 0; k < i % 4; ++k) line += " e poi altro";
    if (i % 7 == 0) line += " stella";
    if (i % 97 == 0) line += " cometa";
    ties.push_back({{(i % 9 == 0 ? "Stella " : "Astro ") + std::to_string(100 + i)}, {line, "riga " + std::to_string(i % 3)}});
  }
  RemoveArchiveFiles();
  WriteMiniArchive(ties);
  WriteMiniSearchIndex(ties);
  OpenArchive();
  BeginGuideSearch(G, SearchIndexFileName, Sizes());
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  std::vector<std::string> queries{"stella", "una stella", "stel", "altro stella", "riga stella", "cometa", "cometa stella"};
  for (const QueryCase& c : Cases()) queries.push_back(c.Query);
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    SearchQuery q = ParseQuery(query);
    std::vector<SearchHit> ranked, titled;
    std::string why;
    ASSERT_TRUE(RankIndex(G.Index, q, ranked, why)) << why;
    ASSERT_TRUE(QueryIndex(G.Index, q, titled, why)) << why;
    std::vector<int32_t> order;
    for (const SearchHit& h : ranked) order.push_back(h.FirstLine);
    EXPECT_EQ(order, Fts5Order(G.Index, q));
    ASSERT_EQ(ranked.size(), titled.size());
    for (size_t i = 0; i < ranked.size(); ++i) {
      EXPECT_TRUE(ranked[i].Title.empty());
      EXPECT_EQ(ranked[i].InTitle, titled[i].InTitle);
      std::string title;
      EXPECT_TRUE(IndexTitle(G.Index, ranked[i].FirstLine, title, why)) << why;
      EXPECT_EQ(title, titled[i].Title);
    }
  }
  EXPECT_GT(Find("stella").size(), 50u);
  std::string title, why;
  EXPECT_FALSE(IndexTitle(G.Index, 999999, title, why));  // no such row
  EXPECT_EQ(title, "");
  EXPECT_NE(why, "");
}

TEST_F(SearchTest, WithoutAnIndexTheScanAnswers) {
  DosErase(SearchIndexFileName);
  OpenArchive();
  BeginGuideSearch(G, SearchIndexFileName, Sizes());
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "");  // no file: nothing to say
  for (const QueryCase& c : Cases()) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(TitlesOf(Find(c.Query)), c.Titles);
  }
}

// Each damage at a known place: the index is refused at once or fails under the query; either
// way the scan answers and the reason is kept.
TEST_F(SearchTest, ADamagedOrForeignIndexIsNeverTrusted) {
  const std::string good = FileBytes(SearchIndexFileName);
  ASSERT_GT(good.size(), 4096u * 3);
  // Another guide's index: a guide of one entry beside ours.
  WriteMiniArchive({{{"Altro"}, {"caffe"}}}, "OTHER");
  WriteMiniSearchIndex({{{"Altro"}, {"caffe"}}}, "OTHER");
  const std::string foreign = FileBytes("OTHER.FTS");
  std::string pagesZeroed = good;
  std::fill(pagesZeroed.begin() + 4096, pagesZeroed.end(), '\0');
  std::string flipped = good;
  for (size_t i = 4096; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  struct Damage {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<Damage> damages = {
      {"truncated to its half", good.substr(0, good.size() / 2)},
      {"truncated to one page", good.substr(0, 4096)},
      {"empty", ""},
      {"zeroed", std::string(good.size(), '\0')},
      {"zeroed after its first page", pagesZeroed},
      {"bytes flipped after its first page", flipped},
      {"text", "not a database at all\n"},
      {"another guide's", foreign},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.Name);
    SetFileBytes(SearchIndexFileName, d.Bytes);
    OpenArchive();
    BeginGuideSearch(G, SearchIndexFileName, Sizes());
    for (const QueryCase& c : Cases()) {
      SCOPED_TRACE(c.Query);
      EXPECT_EQ(TitlesOf(Find(c.Query)), c.Titles);
    }
    EXPECT_FALSE(SearchIndexed(G) && d.Bytes != good);
    if (!SearchIndexed(G)) {
      EXPECT_NE(G.Unused, "");
    }
    EndGuideSearch(G);
    CloseArchiveFiles();
  }
}

TEST_F(SearchTest, AnIndexThatIsNoRegularFileIsRefusedWithoutWaiting) {
  DosErase(SearchIndexFileName);
  ASSERT_EQ(mkfifo(SearchIndexFileName, 0600), 0);
  OpenArchive();
  BeginGuideSearch(G, SearchIndexFileName, Sizes());  // a FIFO would block an open for reading
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "not a regular file");
  EXPECT_EQ(TitlesOf(Find("zorn")), std::set<std::string>{Zorn});
  EndGuideSearch(G);
  unlink(SearchIndexFileName);
  WriteMiniSearchIndex(Guide(), "OTHER");  // the same index, reached through a link
  ASSERT_EQ(symlink("OTHER.FTS", SearchIndexFileName), 0);
  BeginGuideSearch(G, SearchIndexFileName, Sizes());
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "not a regular file");
  unlink(SearchIndexFileName);
}

// Reading, searching and checking the index leave the folder exactly as it was.
TEST_F(SearchTest, TheReaderNeverWrites) {
  const std::vector<std::string> before = FolderNames();
  const std::string bytes = FileBytes(SearchIndexFileName);
  struct stat st0 {};
  ASSERT_EQ(stat(SearchIndexFileName, &st0), 0);
  OpenArchive();
  BeginGuideSearch(G, SearchIndexFileName, Sizes());
  ASSERT_TRUE(SearchIndexed(G));
  for (const QueryCase& c : Cases()) Find(c.Query);
  std::vector<int32_t> rows;
  std::string why;
  EXPECT_TRUE(CheckSearchIndex(G.Index, rows, why)) << why;
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 3, 6, 9, 11}));
  EXPECT_EQ(FolderNames(), before);  // while open: no -journal, -wal or -shm
  EndGuideSearch(G);
  CloseArchiveFiles();
  EXPECT_EQ(FolderNames(), before);
  EXPECT_EQ(FileBytes(SearchIndexFileName), bytes);
  struct stat st1 {};
  ASSERT_EQ(stat(SearchIndexFileName, &st1), 0);
  EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
  EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
}

}  // namespace
