// The key cursor of the engine's face: a walk of every key in order against a std::map model, with
// one page read per page of the index; seeking present, absent and past-the-end keys; the record
// under the cursor; the walk after the end; an empty table; and damage met inside a leaf.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/fatal.h"
#include "engine/table.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr int PageSize = 3197, ItemSize = 84;

class Cursor : public EngineTest {
 protected:
  Table T;
  std::map<std::string, int32_t> Model;  // key -> its data record
  void SetUp() override {
    EngineTest::SetUp();
    RemoveFile("C.DAT");
    RemoveFile("C.IDX");
    VXCreate(T, "C.DAT", 80, "C.IDX", 75);
    ASSERT_TRUE(Engine.EngineOK);
  }
  void TearDown() override {
    CloseOpenParts(T);
    RemoveFile("C.DAT");
    RemoveFile("C.IDX");
    EngineTest::TearDown();
  }
  void Insert(const std::string& title) {
    std::string rec(80, '.');
    rec[0] = static_cast<char>(title.size());
    rec.replace(1, title.size(), title);
    std::string key = title;
    VXInsert(T, rec.data(), key);
    if (Engine.EngineOK) Model[title] = Engine.TableRecNo;
  }
  // Many keys in random order: an index of far more pages than the buffer's 20 slots.
  void InsertMany(int n) {
    std::mt19937 random(7);
    for (int i = 0; i < n; i++) Insert("Voce " + std::to_string(random() % 1000000));
  }
  void Reopen() {
    VXClose(T);
    InitEngine();  // an empty buffer: every page is read from the file again
    VXOpen(T, "C.DAT", 80, "C.IDX", 75, FileAccess::ReadOnly);
    ASSERT_TRUE(Engine.EngineOK);
  }
};

TEST_F(Cursor, WalksEveryKeyInOrderReadingEachPageOnce) {
  InsertMany(6000);
  Reopen();
  int32_t pages = static_cast<int32_t>(FileBytes("C.IDX").size() / PageSize) - 1;
  ASSERT_GT(pages, 100);
  long reads = FileOpsDone(FileOp::Read);
  KeyCursor c;
  auto want = Model.begin();
  for (bool more = CursorFirst(c, T); more; more = CursorNext(c), ++want) {
    ASSERT_NE(want, Model.end()) << "a key beyond the model: " << c.Key;
    ASSERT_EQ(c.Key, want->first);
    ASSERT_EQ(c.RecNo, want->second);
  }
  EXPECT_EQ(want, Model.end());
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(FileOpsDone(FileOp::Read) - reads, pages);
  // After the end the walk starts again at the smallest key.
  EXPECT_TRUE(CursorNext(c));
  EXPECT_EQ(c.Key, Model.begin()->first);
}

TEST_F(Cursor, SeeksTheFirstKeyNotBelowAndWalksOnFromThere) {
  InsertMany(3000);
  Reopen();
  auto beyond = Model.rbegin()->first + "~";
  for (const std::string& sought :
       {Model.begin()->first, std::next(Model.begin(), 1234)->first, std::string("Voce 5"), std::string(""),
        std::string("Voce 49999"), Model.rbegin()->first, beyond}) {
    SCOPED_TRACE(sought);
    KeyCursor c;
    auto want = Model.lower_bound(sought);
    bool found = CursorSeek(c, T, sought);
    ASSERT_EQ(found, want != Model.end());
    if (!found) continue;
    // The key sought, or the next one, and the keys after it in order.
    for (int step = 0; step < 60 && want != Model.end(); step++, ++want) {
      ASSERT_TRUE(step == 0 || CursorNext(c));
      ASSERT_EQ(c.Key, want->first);
      ASSERT_EQ(c.RecNo, want->second);
    }
  }
}

TEST_F(Cursor, ReadsTheRecordUnderIt) {
  Insert("Bologna");
  Insert("Anzio");
  Insert("Como");
  KeyCursor c;
  ASSERT_TRUE(CursorSeek(c, T, "B"));
  EXPECT_EQ(c.Key, "Bologna");
  char rec[80];
  CursorRecord(c, rec);
  EXPECT_EQ(std::string(rec, 8), "\x07" "Bologna");
  ASSERT_TRUE(CursorNext(c));
  CursorRecord(c, rec);
  EXPECT_EQ(std::string(rec, 5), "\x04" "Como");
  EXPECT_FALSE(CursorNext(c));
}

TEST_F(Cursor, FindsNothingInAnEmptyTable) {
  KeyCursor c;
  EXPECT_FALSE(CursorFirst(c, T));
  EXPECT_FALSE(CursorSeek(c, T, "A"));
  EXPECT_FALSE(CursorNext(c));
}

// A leaf whose second key lies below its first: the step inside the leaf finds it, and the report
// names the walk as NextKey would.
TEST_F(Cursor, AKeyOutOfOrderInALeafIsDamage) {
  VXClose(T);
  std::string page(PageSize, '\0');
  page[0] = 2;
  const char* keys[] = {"B", "A"};
  for (int i = 0; i < 2; i++) {
    std::string item = Le32(i + 1) + Le32(0) + std::string(1, 1) + keys[i];
    page.replace(5 + i * ItemSize, item.size(), item);
  }
  SetFileBytes("C.IDX", Le32(-1) + Le32(0) + Le32(1) + Le16(PageSize) + std::string(PageSize - 14, '\0') + page);
  InitEngine();
  VXOpen(T, "C.DAT", 80, "C.IDX", 75, FileAccess::ReadOnly);
  ASSERT_TRUE(Engine.EngineOK);
  KeyCursor c;
  ASSERT_TRUE(CursorFirst(c, T));
  EXPECT_EQ(c.Key, "B");
  EXPECT_FATAL(CursorNext(c), "Error 100: Disk read error", "C.IDX", 1, "NextKey");
}

}  // namespace
