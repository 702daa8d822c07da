// Whose index it is: an index whose archive differs from the guide's in one field only (a file's
// size, the title count, the first key, the last key) is refused, each field on its own, and the
// scan answers; an index of the old format is refused with "rebuild the guide".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "search/index.h"
#include "search/search.h"
#include "search/stamp.h"
#include "tests/support/files.h"
#include "tests/support/search_guide.h"

namespace {

void SetStamp(const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(SearchIndexFileName, &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

using SearchStampTest = SearchGuideTest;

TEST_F(SearchStampTest, TheStampIsTheArchivesOwn) {
  OpenArchive();
  ArchiveStamp s = StampOfArchive(*T, Lines.Fd);
  EXPECT_EQ(s.LineFileSize, static_cast<int64_t>(FileBytes(LineFileName).size()));
  EXPECT_EQ(s.DataFileSize, static_cast<int64_t>(FileBytes(DataFileName).size()));
  EXPECT_EQ(s.IndexFileSize, static_cast<int64_t>(FileBytes(IndexFileName).size()));
  EXPECT_EQ(s.Titles, 6);
  EXPECT_EQ(s.FirstKey, "Caffe");
  EXPECT_EQ(s.LastKey, "Zorn");
  CloseArchiveFiles();
}

TEST_F(SearchStampTest, AnIndexDifferingInOneFieldIsRefused) {
  const std::string good = FileBytes(SearchIndexFileName);
  const std::vector<std::pair<const char*, std::string>> fields = {
      {"str", "UPDATE stamp SET value = value + 76 WHERE name = 'str'"},
      {"dat", "UPDATE stamp SET value = value - 80 WHERE name = 'dat'"},
      {"idx", "UPDATE stamp SET value = value + 1 WHERE name = 'idx'"},
      {"titles", "UPDATE stamp SET value = 7 WHERE name = 'titles'"},
      {"first", "UPDATE stamp SET value = CAST('Caffè' AS BLOB) WHERE name = 'first'"},
      {"last", "UPDATE stamp SET value = CAST('Zorro' AS BLOB) WHERE name = 'last'"},
  };
  OpenSearch();
  ASSERT_TRUE(SearchIndexed(G)) << G.Unused;
  for (const auto& [field, sql] : fields) {
    SCOPED_TRACE(field);
    CloseSearch();
    SetFileBytes(SearchIndexFileName, good);
    SetStamp(sql);
    OpenSearch();
    EXPECT_FALSE(SearchIndexed(G));
    EXPECT_EQ(G.Unused, "it is the index of another guide");
    EXPECT_EQ(TitleSet(Find("caffe")), (std::set<std::string>{Pluvia, Caffe, Spazzolino}));
  }
}

TEST_F(SearchStampTest, AnIndexOfTheOldFormatIsRefusedWithRebuildTheGuide) {
  SetStamp("UPDATE stamp SET value = 'vagapedia-fts 1' WHERE name = 'format'");
  OpenSearch();
  EXPECT_FALSE(SearchIndexed(G));
  EXPECT_EQ(G.Unused, "rebuild the guide");
  CloseSearch();
  SetStamp("UPDATE stamp SET value = 'something else' WHERE name = 'format'");
  OpenSearch();
  EXPECT_EQ(G.Unused, "not a search index of this program");
}

}  // namespace
