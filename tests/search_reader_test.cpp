// The index's reader: FTS5's own order to the row (the ranking computed from the index's own row
// sizes), the first page ranked and the rest put in order when asked; a guide with lone form feed
// lines answered alike by the index and the scan, every match on a line the viewer shows; a damaged,
// foreign or planted index never trusted (the scan answers, the reason kept); a FIFO or a link is
// refused without waiting; a lower-case name is found; and the reader never writes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ground/cp437.h"
#include "search/index.h"
#include "search/query.h"
#include "search/scan.h"
#include "search/search.h"
#include "tests/support/files.h"
#include "tests/support/search_guide.h"

namespace {

std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// FTS5's own order of a query's rows, by its own bm25 over the file: the rows with a phrase in a
// title, then the rest, each in ORDER BY rank.
std::vector<int32_t> Fts5Order(const SearchQuery& q) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(SearchIndexFileName, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto rows = [&](const char* sql, const std::string& expr) {
    std::vector<int32_t> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_bind_text(s, 1, expr.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(static_cast<int32_t>(sqlite3_column_int64(s, 0)));
    sqlite3_finalize(s);
    return out;
  };
  std::vector<int32_t> ranked;
  if (!q.Phrases.empty()) {
    std::vector<int32_t> inTitles = rows("SELECT rowid FROM entries WHERE entries MATCH ?", TitleMatchExpression(q));
    ranked = rows("SELECT rowid FROM entries WHERE entries MATCH ? ORDER BY bm25(entries)", MatchExpression(q));
    std::sort(inTitles.begin(), inTitles.end());
    std::stable_partition(ranked.begin(), ranked.end(),
                          [&](int32_t r) { return std::binary_search(inTitles.begin(), inTitles.end(), r); });
  }
  sqlite3_close(db);
  return ranked;
}

using SearchReaderTest = SearchGuideTest;

// Over entries of few sizes (many equal scores) with the word once or twice, in a title or not, and
// a word of rows far apart: the order is FTS5's to the row, ties included; only the first page is
// put in order at once, and every title is the entry's own.
TEST_F(SearchReaderTest, TheRankingIsFts5sOwnOrderAndTheRestIsOrderedWhenAsked) {
  std::vector<MiniEntry> ties = QueryGuide();
  for (int i = 0; i < 600; ++i) {
    std::string line = "una stella";
    for (int k = 0; k < i % 4; ++k) line += " e poi altro";
    if (i % 7 == 0) line += " stella";
    if (i % 97 == 0) line += " cometa";
    ties.push_back({{(i % 9 == 0 ? "Stella " : "Astro ") + std::to_string(100 + i)}, {line, "riga " + std::to_string(i % 3)}});
  }
  Write(ties);
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  std::vector<std::string> queries{"stella", "una stella", "stel", "altro stella", "riga stella", "cometa", "cometa stella"};
  for (const QueryCase& c : QueryCases()) queries.push_back(c.Query);
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    SearchQuery q = ParseQuery(query);
    SearchResults r;
    ASSERT_TRUE(SearchGuide(G, q, r, 20));
    EXPECT_LE(r.Ordered, std::max<size_t>(100, 20));
    std::vector<std::string> titles = ResultTitles(G, r);
    EXPECT_EQ(r.Ordered, r.Hits.size());
    std::vector<int32_t> order;
    for (const SearchHit& h : r.Hits) order.push_back(h.FirstLine);
    EXPECT_EQ(order, Fts5Order(q));
    for (size_t i = 0; i < r.Hits.size(); ++i) {
      // Each entry's first title, as stored: the entries were written in order, one line and a
      // terminator (two for the query guide's) before each.
      const int32_t first = r.Hits[i].FirstLine;
      std::string want;
      int32_t at = 0;
      for (const MiniEntry& e : ties) {
        if (at == first) want = e.Titles.front();
        at += static_cast<int32_t>(e.Lines.size()) + 1;
      }
      EXPECT_EQ(Utf8AsCp437(titles[i]), want);
    }
  }
  SearchResults many;
  ASSERT_TRUE(SearchGuide(G, ParseQuery("stella"), many, 20));
  EXPECT_GT(many.Hits.size(), 500u);
  EXPECT_LT(many.Ordered, many.Hits.size());  // the rest waits until it is asked for
  EXPECT_TRUE(SearchIndexed(G)) << G.Unused;
}

// An entry whose stored lines hold a lone form feed: the words after it belong to no entry, for
// the index as for the scan, and every match found lies on a line the viewer shows.
TEST_F(SearchReaderTest, WordsAfterALoneFormFeedBelongToNoEntry) {
  std::vector<MiniEntry> guide = QueryGuide();
  guide.push_back({{"Modulo"}, {"prima pagina visibile", "\f", "nascosto oltre il salto", "#Zorn"}});
  guide.push_back({{"Altro modulo"}, {"\f", "nascosto anche qui"}});
  Write(guide);
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  for (const char* query : {"nascosto", "salto", "oltre", "visibile", "modulo", "prima", "qui"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(TitleSet(Find(query)), TitleSet(Scan(query)));
  }
  EXPECT_EQ(Find("nascosto"), std::vector<std::string>{});
  EXPECT_EQ(Find("visibile"), std::vector<std::string>{"Modulo"});
  EXPECT_EQ(TitleSet(Find("modulo")), (std::set<std::string>{"Altro modulo", "Modulo"}));
  // The match of "visibile" is on the entry's first line, which the viewer shows.
  EXPECT_EQ(MatchPlaces(ParseQuery("visibile"), {"prima pagina visibile"}),
            (std::vector<std::pair<int, std::pair<int, int>>>{{0, {13, 21}}}));
}

TEST_F(SearchReaderTest, WithoutAnIndexTheScanAnswers) {
  DosErase(SearchIndexFileName);
  OpenSearch();
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "");  // no file: nothing to say
  for (const QueryCase& c : QueryCases()) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(TitleSet(Find(c.Query)), c.Titles);
  }
}

TEST_F(SearchReaderTest, ALowerCaseNameIsFoundAndOpened) {
  ASSERT_EQ(rename(SearchIndexFileName, "vaga.fts"), 0);
  OpenSearch();
  EXPECT_TRUE(SearchIndexed(G)) << G.Unused;
  EXPECT_EQ(TitleSet(Find("zorn")), std::set<std::string>{Zorn});
  CloseSearch();
  unlink("vaga.fts");
}

// Each damage at a known place: the index is refused at once or fails under the query; either
// way the scan answers and the reason is kept.
TEST_F(SearchReaderTest, ADamagedOrForeignIndexIsNeverTrusted) {
  const std::string good = FileBytes(SearchIndexFileName);
  ASSERT_GT(good.size(), 4096u * 3);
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
    OpenSearch();
    for (const QueryCase& c : QueryCases()) {
      SCOPED_TRACE(c.Query);
      EXPECT_EQ(TitleSet(Find(c.Query)), c.Titles);
    }
    EXPECT_FALSE(SearchIndexed(G) && d.Bytes != good);
    if (!SearchIndexed(G)) {
      EXPECT_NE(G.Unused, "");
    }
    CloseSearch();
  }
}

// A row whose title record is another entry's is found out when its title is read: the index is
// given up (named) and the title comes from the archive's keys, the results unchanged.
TEST_F(SearchReaderTest, ATitleTheIndexGetsWrongIsReadFromTheArchive) {
  // The rows of the query guide: (FirstLine step, size, record) for each entry; "Zorn" (3 after
  // the entry before it, 11 tokens, record 4: after Città di Pluvia, Caffè quantico and Caffe) said
  // to be record 1.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(SearchIndexFileName, &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE stamp SET value = CAST(replace(CAST(value AS TEXT), char(3, 11, 4), "
                             "char(3, 11, 1)) AS BLOB) WHERE name = 'rows'", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  EXPECT_EQ(Find("zorn"), std::vector<std::string>{Zorn});
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "damaged (a row names the record of another entry)");
  EXPECT_EQ(TitleSet(Find("caffe")), (std::set<std::string>{Pluvia, Caffe, Spazzolino}));
}

// Objects planted beside the builder's, and a rank setting: the first are refused (the scan
// answers), the second changes no result.
TEST_F(SearchReaderTest, PlantedObjectsAreRefusedAndARankSettingChangesNothing) {
  const std::string good = FileBytes(SearchIndexFileName);
  struct Plant {
    const char* Name;
    const char* Sql;
    bool Refused;
  };
  const std::vector<Plant> plants = {
      {"a view", "CREATE VIEW entries_v AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r", true},
      {"a trigger", "CREATE TRIGGER entries_t AFTER INSERT ON stamp BEGIN SELECT 1; END", true},
      {"an fts5vocab table", "CREATE VIRTUAL TABLE entries_vocab USING fts5vocab(entries, row)", true},
      {"a table", "CREATE TABLE entries_more(x)", true},
      {"an index", "CREATE INDEX entries_i ON stamp(value)", true},
      {"a rank setting", "INSERT INTO entries(entries, rank) VALUES('rank', 'bm25(10.0, 0.1)')", false},
  };
  OpenSearch();
  const std::vector<std::string> before = Find("caffe");
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.Name);
    CloseSearch();
    SetFileBytes(SearchIndexFileName, good);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(SearchIndexFileName, &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, p.Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    OpenSearch();
    EXPECT_EQ(SearchIndexed(G), !p.Refused) << G.Unused;
    if (p.Refused) {
      EXPECT_NE(G.Unused.find("not a search index of this program"), std::string::npos) << G.Unused;
    }
    for (const QueryCase& c : QueryCases()) {
      SCOPED_TRACE(c.Query);
      EXPECT_EQ(TitleSet(Find(c.Query)), c.Titles);
    }
  }
  CloseSearch();
  SetFileBytes(SearchIndexFileName, good);
  OpenSearch();
  EXPECT_EQ(Find("caffe"), before);
}

TEST_F(SearchReaderTest, AnIndexThatIsNoRegularFileIsRefusedWithoutWaiting) {
  DosErase(SearchIndexFileName);
  ASSERT_EQ(mkfifo(SearchIndexFileName, 0600), 0);
  OpenSearch();  // a FIFO would block an open for reading without O_NONBLOCK
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "not a regular file");
  EXPECT_EQ(TitleSet(Find("zorn")), std::set<std::string>{Zorn});
  CloseSearch();
  unlink(SearchIndexFileName);
  WriteMiniSearchIndex(QueryGuide(), "OTHER");  // the same index, reached through a link
  ASSERT_EQ(symlink("OTHER.FTS", SearchIndexFileName), 0);
  OpenSearch();
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "not a regular file");
  CloseSearch();
  unlink(SearchIndexFileName);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);  // a link to a FIFO
  ASSERT_EQ(symlink("fifo", SearchIndexFileName), 0);
  OpenSearch();
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "not a regular file");
  CloseSearch();
  unlink(SearchIndexFileName);
  unlink("fifo");
}

// A set interrupt flag stops a search, by the index and by the scan.
TEST_F(SearchReaderTest, TheInterruptFlagStopsASearch) {
  volatile std::sig_atomic_t flag = 1;
  OpenSearch();
  SetSearchInterrupt(&flag);
  SearchResults r;
  EXPECT_TRUE(SearchGuide(G, ParseQuery("caffe"), r));
  EXPECT_TRUE(r.Interrupted);
  EXPECT_TRUE(r.Hits.empty());
  EXPECT_TRUE(SearchIndexed(G));  // an interrupted query is no damage
  EXPECT_TRUE(ScanGuide(G, ParseQuery("caffe"), r));
  EXPECT_TRUE(r.Interrupted);
  flag = 0;
  EXPECT_TRUE(SearchGuide(G, ParseQuery("caffe"), r));
  EXPECT_FALSE(r.Interrupted);
  EXPECT_EQ(r.Hits.size(), 3u);
  SetSearchInterrupt(nullptr);
}

// A statement that runs past its time bound is ended: the query fails with that reason (the face
// then gives way to the scan), and the index answers again once the bound allows it.
TEST_F(SearchReaderTest, AStatementPastItsTimeBoundIsEnded) {
  std::vector<MiniEntry> guide;
  for (int i = 0; i < 2000; ++i) guide.push_back({{"Voce " + std::to_string(10000 + i)}, {"un caffe al giorno"}});
  Write(guide);
  SearchIndex index;
  std::string why;
  ASSERT_TRUE(OpenSearchIndexFile(SearchIndexFileName, index, why)) << why;
  std::vector<RankedRow> rows;
  index.Bound.Seconds = 1e-9;
  EXPECT_FALSE(MatchIndex(index, ParseQuery("caffe"), rows, why));
  EXPECT_EQ(why, "a statement ran past its time bound");
  EXPECT_TRUE(rows.empty());
  index.Bound.Seconds = 5;
  EXPECT_TRUE(MatchIndex(index, ParseQuery("caffe"), rows, why)) << why;
  EXPECT_EQ(rows.size(), 2000u);
  CloseSearchIndex(index);
}

// Reading and searching leave the folder exactly as it was.
TEST_F(SearchReaderTest, TheReaderNeverWrites) {
  const std::vector<std::string> before = FolderNames();
  const std::string bytes = FileBytes(SearchIndexFileName);
  struct stat st0 {};
  ASSERT_EQ(stat(SearchIndexFileName, &st0), 0);
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G));
  for (const QueryCase& c : QueryCases()) Find(c.Query);
  EXPECT_EQ(FolderNames(), before);  // while open: no -journal, -wal or -shm
  CloseSearch();
  EXPECT_EQ(FolderNames(), before);
  EXPECT_EQ(FileBytes(SearchIndexFileName), bytes);
  struct stat st1 {};
  ASSERT_EQ(stat(SearchIndexFileName, &st1), 0);
  EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
  EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
}

}  // namespace
