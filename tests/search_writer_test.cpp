// The index's writer: the file holds exactly the builder's schema and no copy of the text (FTS5
// without content), each entry as the viewer reads it (no references, nothing after a lone form
// feed, an entry without titles left out), its stamp and rows; a failure removes the file, and a
// writer left open by a run cut short leaves its file alone.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index.h"
#include "search/search.h"
#include "tests/support/files.h"
#include "tests/support/search_guide.h"

namespace {

struct Db {
  sqlite3* D = nullptr;
  explicit Db(const char* path) { sqlite3_open_v2(path, &D, SQLITE_OPEN_READONLY, nullptr); }
  ~Db() { sqlite3_close(D); }
  std::vector<std::string> Column(const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(D, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(D);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    sqlite3_finalize(s);
    return out;
  }
};

using SearchWriterTest = SearchGuideTest;

TEST_F(SearchWriterTest, TheFileHoldsTheBuildersSchemaAndNoText) {
  Db db(SearchIndexFileName);
  EXPECT_EQ(db.Column("SELECT name FROM sqlite_schema ORDER BY name"),
            (std::vector<std::string>{"entries", "entries_config", "entries_data", "entries_docsize", "entries_idx",
                                      "sqlite_autoindex_stamp_1", "stamp"}));
  EXPECT_EQ(db.Column("SELECT sql FROM sqlite_schema WHERE name = 'entries'"),
            std::vector<std::string>{"CREATE VIRTUAL TABLE entries USING fts5(titles, body, content='', "
                                     "tokenize='unicode61 remove_diacritics 2')"});
  EXPECT_EQ(db.Column("SELECT name FROM stamp ORDER BY name"),
            (std::vector<std::string>{"dat", "entries", "first", "format", "idx", "last", "rows", "str", "titles"}));
  EXPECT_EQ(db.Column("SELECT value FROM stamp WHERE name IN ('format', 'entries', 'titles') ORDER BY name"),
            (std::vector<std::string>{"5", "vagapedia-fts 2", "6"}));
  EXPECT_EQ(db.Column("SELECT value FROM stamp WHERE name = 'str'"),
            std::vector<std::string>{std::to_string(FileBytes(LineFileName).size())});
  // No column gives text back: the titles and lines are read from the archive.
  EXPECT_EQ(db.Column("SELECT titles FROM entries WHERE entries MATCH 'zorn'"), std::vector<std::string>{"NULL"});
  EXPECT_EQ(db.Column("SELECT rowid FROM entries WHERE entries MATCH 'caffe' ORDER BY rowid"),
            (std::vector<std::string>{"0", "3", "11"}));
}

// What is indexed of an entry: its titles, and its text lines up to the first form feed alone.
TEST_F(SearchWriterTest, EachEntryIsIndexedAsTheViewerReadsIt) {
  Write({{{"Primo"}, {"alfa beta", "#Secondo", "\f", "gamma"}},
         {{"Secondo", "Bis"}, {"delta"}},
         {{}, {"epsilon"}}});  // no title leads to it
  Db db(SearchIndexFileName);
  auto rows = [&](const std::string& word) {
    return db.Column(("SELECT rowid FROM entries WHERE entries MATCH '" + word + "' ORDER BY rowid").c_str());
  };
  EXPECT_EQ(rows("alfa"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows("gamma"), std::vector<std::string>{});
  EXPECT_EQ(rows("secondo"), std::vector<std::string>{"5"});  // the title, not the reference
  EXPECT_EQ(rows("bis"), std::vector<std::string>{"5"});
  EXPECT_EQ(rows("epsilon"), std::vector<std::string>{});
  EXPECT_EQ(db.Column("SELECT value FROM stamp WHERE name = 'entries'"), std::vector<std::string>{"2"});
  EXPECT_EQ(db.Column("SELECT value FROM stamp WHERE name = 'titles'"), std::vector<std::string>{"3"});
  // Sizes in tokens (titles and text) and the first title's record: 0 -> 3 tokens, record 1; 5 -> 3, record 2.
  EXPECT_EQ(db.Column("SELECT hex(value) FROM stamp WHERE name = 'rows'"), std::vector<std::string>{"000301050302"});
}

// More entries than the writer's thread is handed at a time: every one indexed, in order.
TEST_F(SearchWriterTest, ManyEntriesAreIndexedInOrder) {
  std::vector<MiniEntry> many;
  for (int i = 0; i < 5000; ++i)
    many.push_back({{"Voce " + std::to_string(100000 + i)}, {i % 1000 == 0 ? "una rara cometa" : "testo comune"}});
  Write(many);
  Db db(SearchIndexFileName);
  EXPECT_EQ(db.Column("SELECT value FROM stamp WHERE name = 'entries'"), std::vector<std::string>{"5000"});
  EXPECT_EQ(db.Column("SELECT rowid FROM entries WHERE entries MATCH 'cometa' ORDER BY rowid"),
            (std::vector<std::string>{"0", "2000", "4000", "6000", "8000"}));
  EXPECT_EQ(db.Column("SELECT count(*) FROM entries WHERE entries MATCH 'comune'"), std::vector<std::string>{"4995"});
  OpenSearch();
  EXPECT_EQ(Find("cometa").size(), 5u);
  EXPECT_TRUE(SearchIndexed(G)) << G.Unused;
}

TEST_F(SearchWriterTest, AFailureRemovesTheFileAndAnOpenWriterLeavesItAlone) {
  CloseSearch();
  {
    SearchIndexWriter w;
    BeginSearchIndex(w, SearchIndexFileName);  // the file is there: not overwritten
    std::string why;
    EXPECT_FALSE(FinishSearchIndex(w, LineFileName, DataFileName, IndexFileName, why));
    EXPECT_NE(why, "");
  }
  DosErase(SearchIndexFileName);
  {
    SearchIndexWriter w;
    BeginSearchIndex(w, SearchIndexFileName);
    AddSearchEntry(w, 5, {"B"}, 1, {"x"});
    AddSearchEntry(w, 2, {"A"}, 2, {"y"});  // out of order: the writer fails and removes its file
    EXPECT_NE(access(SearchIndexFileName, F_OK), 0);
    std::string why;
    EXPECT_FALSE(FinishSearchIndex(w, LineFileName, DataFileName, IndexFileName, why));
    EXPECT_EQ(why, "entries out of order");
  }
  {
    SearchIndexWriter w;
    BeginSearchIndex(w, SearchIndexFileName);
    AddSearchEntry(w, 0, {"A"}, 1, {"x"});
  }  // a run cut short: the writer goes, its file stays
  EXPECT_EQ(access(SearchIndexFileName, F_OK), 0);
}

}  // namespace
