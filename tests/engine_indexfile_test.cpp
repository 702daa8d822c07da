// Index files and the page buffer: byte-exact headers and pages, least-recently-used replacement
// with write-back, slots shared by two indexes, narrow pages for short keys, and damaged headers
// and pages that must end in the fatal report (never an out-of-bounds access).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/btree.h"
#include "engine/fatal.h"
#include "engine/indexfile.h"
#include "engine/table.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::ExitedWithCode;

class IndexFiles : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* n : {"T.DAT", "T.IDX", "U.IDX"}) RemoveFile(n);
  }
};

// Puts `count` leaf items into a page image: item i holds record base + i and the key tag, i.
void FillPage(uint8_t* page, int count, char tag, int32_t base = 0) {
  page[0] = static_cast<uint8_t>(count);
  PutInt32(page + 1, 0);
  for (int i = 1; i <= count; i++) {
    uint8_t* it = PageItemAt(page, i);
    PutInt32(it + ItemRecNo, base + i);
    PutInt32(it + ItemRightPage, 0);
    it[ItemKey] = 2;
    it[ItemKey + 1] = static_cast<uint8_t>(tag);
    it[ItemKey + 2] = static_cast<uint8_t>('0' + i);
  }
}

int RecencyLast() { return PageBuffer.Recency[BufferSlots - 1]; }

TEST_F(IndexFiles, MakeIndexWritesAFreshHeader) {
  IndexFile x;
  MakeIndex(x, "T.IDX", 75, false);
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_EQ(x.File.RecordSize, 3197);
  EXPECT_EQ(x.File.RecordCount, 1);
  CloseIndex(x);
  EXPECT_EQ(FileBytes("T.IDX"), std::string(4, '\xFF') + std::string(8, '\0') + "\x7D\x0C" + std::string(3183, '\0'));
  EXPECT_EQ(IndexRecordSize(10), 727);
}

TEST_F(IndexFiles, KeyLengthFaults) {
  IndexFile x;
  EXPECT_FATAL(MakeIndex(x, "T.IDX", 76, false), "Error 1002: Key length is greater than MaxKeyLen", "T.IDX", 0,
               "MakeIndex");
  EXPECT_EQ(FileBytes("T.IDX"), "") << "the empty file was created first";
  EXPECT_FATAL((FailNthFileOp(FileOp::Create, 1, 5), MakeIndex(x, "T.IDX", 75, false)),
               "Error 5: File access denied", "T.IDX", 0, "MakeIndex");

  Table t;
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  VXClose(t);
  for (int keyLen : {74, 10, 0}) {
    SCOPED_TRACE(keyLen);
    EXPECT_FATAL(VXOpen(t, "T.DAT", 80, "T.IDX", static_cast<uint8_t>(keyLen)),
                 "Error 1004: Index File created with different key or page size", "T.IDX", 0, "OpenIndex");
  }
  EXPECT_FATAL(OpenIndex(x, "T.IDX", 76, false), "Error 1002: Key length is greater than MaxKeyLen", "T.IDX", 0,
               "OpenIndex");
  SetFileBytes("T.IDX", std::string(13, '\0'));
  EXPECT_FATAL(VXOpen(t, "T.DAT", 80, "T.IDX", 75), "Error 100: Disk read error", "T.IDX", 0, "OpenIndex");
}

TEST_F(IndexFiles, OpeningAMissingIndex) {
  IndexFile x;
  OpenIndex(x, "U.IDX", 75, false);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_FALSE(DosIsOpen(x.File.OsFile));

  Table t;
  VXOpen(t, "T.DAT", 80, "T.IDX", 75);  // no data file: nothing opened
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_FALSE(DosIsOpen(t.Data.OsFile));
  EXPECT_FALSE(DosIsOpen(t.Index.File.OsFile));
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  VXClose(t);
  RemoveFile("T.IDX");
  VXOpen(t, "T.DAT", 80, "T.IDX", 75);  // no index: the data file stays open
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_TRUE(DosIsOpen(t.Data.OsFile));
  EXPECT_FALSE(DosIsOpen(t.Index.File.OsFile));
  CloseFile(t.Data);
  EXPECT_FALSE(FileExists(ErrorFileName));
}

TEST_F(IndexFiles, LeastRecentlyUsedSlotIsReplacedAndWrittenFirstWhenDirty) {
  IndexFile x;
  MakeIndex(x, "T.IDX", 75, false);
  for (int p = 1; p <= BufferSlots; p++) {
    int32_t page;
    int s = AllocPage(x, page);
    ASSERT_EQ(page, p);
    ASSERT_EQ(s, p - 1) << "a fresh buffer hands out its slots in order";
    FillPage(PageBuffer.Slots[s].Page, 3, static_cast<char>('A' + p));
    MarkDirty(s);
  }
  ASSERT_TRUE(CheckBuffer());
  long writes = FileOpsDone(FileOp::Write), reads = FileOpsDone(FileOp::Read);
  int32_t page21;
  int s = AllocPage(x, page21);
  EXPECT_EQ(page21, 21);
  EXPECT_EQ(s, 0) << "slot of page 1, the least recently used";
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes + 1) << "page 1 was written before its slot was reused";
  EXPECT_EQ(FileBytes("T.IDX").size(), 2u * 3197);
  EXPECT_EQ(FileBytes("T.IDX")[3197 + 5 + 9], 'B');
  FillPage(PageBuffer.Slots[s].Page, 1, 'V');
  MarkDirty(s);

  // A buffered page: no read, and its slot becomes the most recent.
  EXPECT_EQ(FetchPage(x, 2), 1);
  EXPECT_EQ(FileOpsDone(FileOp::Read), reads);
  EXPECT_EQ(RecencyLast(), 1);
  EXPECT_EQ(PageBuffer.Recency[0], 2);

  // Page 1 comes back from the file into the slot of page 3 (now the least recent, dirty).
  writes = FileOpsDone(FileOp::Write);
  s = FetchPage(x, 1);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(FileOpsDone(FileOp::Read), reads + 1);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes + 1);
  EXPECT_EQ(PageItemAt(PageBuffer.Slots[s].Page, 3)[ItemKey + 1], 'B');
  EXPECT_FALSE(PageBuffer.Slots[s].Dirty);
  EXPECT_TRUE(CheckBuffer());
  CloseIndex(x);

  // Clean pages are replaced without a write.
  OpenIndex(x, "T.IDX", 75, false);
  for (int p = 1; p <= BufferSlots; p++) FetchPage(x, p);
  writes = FileOpsDone(FileOp::Write);
  reads = FileOpsDone(FileOp::Read);
  FetchPage(x, 21);
  EXPECT_EQ(FileOpsDone(FileOp::Read), reads + 1);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes);
  CloseIndex(x);
}

// A page number outside the file is damage, reported before the victim slot is written back or
// anything is read. No page number from a file reaches FetchPage out of range (OpenIndex checks the
// root, and every child is checked when its page is read), so the check is the second line of
// defence and is called here directly, inside the calls that use it (FindKey under VXRead).
TEST_F(IndexFiles, FetchPageRefusesAPageOutsideTheFile) {
  IndexFile x;
  MakeIndex(x, "T.IDX", 75, false);
  for (int p = 1; p <= BufferSlots; p++) {
    int32_t page;
    int s = AllocPage(x, page);
    FillPage(PageBuffer.Slots[s].Page, 3, static_cast<char>('A' + p));
    MarkDirty(s);
  }
  ASSERT_EQ(x.File.RecordCount, 21);
  const std::string header = FileBytes("T.IDX");  // every page is still only in the buffer, dirty
  ASSERT_EQ(header.size(), 3197u);
  for (int32_t page : {21, 22, 0, -1, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(page);
    EXPECT_FATAL((EnterCall("VXRead"), EnterCall("FindKey"), FetchPage(x, page)), "Error 100: Disk read error",
                 "T.IDX", page, "FindKey");
    EXPECT_TRUE(FileBytes("T.IDX") == header) << "the least recently used slot was written back";
  }
  EXPECT_EQ(FetchPage(x, 20), 19) << "the last page inside the file, from its slot";
  CloseIndex(x);
}

TEST_F(IndexFiles, TwoIndexesShareTheSlotsAndCloseOnlyTheirOwn) {
  IndexFile x, y;
  MakeIndex(x, "T.IDX", 75, false);
  MakeIndex(y, "U.IDX", 10, false);
  for (int i = 0; i < 5; i++) {
    int32_t p;
    int s = AllocPage(x, p);
    FillPage(PageBuffer.Slots[s].Page, 2, 'x');
    MarkDirty(s);
    s = AllocPage(y, p);
    FillPage(PageBuffer.Slots[s].Page, 2, 'y');
    MarkDirty(s);
  }
  uint8_t recency[BufferSlots];
  std::memcpy(recency, PageBuffer.Recency, sizeof recency);
  long writes = FileOpsDone(FileOp::Write);
  CloseIndex(x);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes + 5 + 1) << "x's five pages and its header";
  EXPECT_EQ(std::memcmp(recency, PageBuffer.Recency, sizeof recency), 0) << "Recency is not changed";
  int owned = 0;
  for (const BufferSlot& b : PageBuffer.Slots) {
    EXPECT_NE(b.Owner, &x);
    if (b.Owner == &y) {
      owned++;
      EXPECT_TRUE(b.Dirty);
    }
  }
  EXPECT_EQ(owned, 5);
  EXPECT_EQ(FileBytes("T.IDX").size(), 6u * 3197);
  CloseIndex(y);
  EXPECT_EQ(FileBytes("U.IDX").size(), 6u * 727);
}

TEST_F(IndexFiles, ShortKeyPagesAreNarrowOnDiskAndWideInMemory) {
  IndexFile x;
  MakeIndex(x, "T.IDX", 10, false);
  int32_t p;
  int s = AllocPage(x, p);
  uint8_t* page = PageBuffer.Slots[s].Page;
  FillPage(page, 3, 'k');
  PutInt32(PageItemAt(page, 3) + ItemRightPage, 0);
  uint8_t* third = PageItemAt(page, 3);
  third[ItemKey] = 10;
  std::memcpy(third + ItemKey + 1, "0123456789", 10);
  MarkDirty(s);
  CloseIndex(x);

  std::string file = FileBytes("T.IDX");
  ASSERT_EQ(file.size(), 2u * 727);
  std::string rec = file.substr(727);
  EXPECT_EQ(rec.substr(0, 5), std::string("\x03\0\0\0\0", 5));
  EXPECT_EQ(rec.substr(5, 11), Le32(1) + Le32(0) + "\x02k1");
  EXPECT_EQ(rec.substr(24, 11), Le32(2) + Le32(0) + "\x02k2");
  EXPECT_EQ(rec.substr(43, 19), Le32(3) + Le32(0) + "\x0A" "0123456789");

  OpenIndex(x, "T.IDX", 10, false);
  page = PageBuffer.Slots[FetchPage(x, 1)].Page;
  EXPECT_EQ(page[0], 3);
  for (int i = 1; i <= 3; i++) EXPECT_EQ(GetInt32(PageItemAt(page, i) + ItemRecNo), i);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(PageItemAt(page, 2)) + ItemKey, 3), "\x02k2");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(PageItemAt(page, 3)) + ItemKey, 11), "\x0A" "0123456789");
  CloseIndex(x);
  EXPECT_EQ(FileBytes("T.IDX"), file) << "read back and closed: the same bytes";
}

TEST_F(IndexFiles, PackAndUnpackForEveryKeyLength) {
  for (int keyLen = 0; keyLen <= MaxKeyLen; keyLen++) {
    SCOPED_TRACE(keyLen);
    uint8_t page[PageBytes], original[PageBytes];
    for (int b = 0; b < PageBytes; b++) page[b] = static_cast<uint8_t>(b * 7 + keyLen);
    std::memcpy(original, page, PageBytes);
    PackPage(page, keyLen);
    int width = keyLen + 9;
    ASSERT_EQ(std::memcmp(page, original, 5), 0);
    for (int i = 1; i <= PageItems; i++)
      ASSERT_EQ(std::memcmp(page + 5 + (i - 1) * width, PageItemAt(original, i), width), 0) << i;
    UnpackPage(page, keyLen);
    for (int i = 1; i <= PageItems; i++) ASSERT_EQ(std::memcmp(PageItemAt(page, i), PageItemAt(original, i), width), 0);
  }
}

TEST_F(IndexFiles, ClosingAnIndexThatWasOnlyReadWritesNoPage) {
  Table t;
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  char rec[80] = {};
  for (int i = 0; i < 200; i++) {
    std::string key = "key " + std::to_string(i * 7919 % 1000);
    VXInsert(t, rec, key);
  }
  VXClose(t);
  std::string before = FileBytes("T.IDX");
  VXOpen(t, "T.DAT", 80, "T.IDX", 75);
  int32_t n;
  std::string key;
  ResetPosition(t.Index);
  int count = 0;
  for (NextKey(t.Index, n, key); Engine.EngineOK; NextKey(t.Index, n, key)) count++;
  EXPECT_EQ(count, 200);
  long writes = FileOpsDone(FileOp::Write);
  CloseIndex(t.Index);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes + 1) << "the header only";
  EXPECT_EQ(FileBytes("T.IDX"), before);
  CloseFile(t.Data);
}

// Pages numbered beyond 32,767 in a sparse file: the root is page 40000 over leaves 35000 and
// 36000. Reading follows them, and a split appends page 40001.
TEST_F(IndexFiles, PageNumbersBeyondSixteenBits) {
  auto leaf = [](std::vector<std::string> keys) {
    std::string p(3197, '\0');
    p[0] = static_cast<char>(keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
      std::string item = Le32(static_cast<int32_t>(100 + i)) + Le32(0) + static_cast<char>(keys[i].size()) + keys[i];
      p.replace(5 + i * 84, item.size(), item);
    }
    return p;
  };
  std::string root = leaf({"m"});
  root.replace(1, 4, Le32(35000));
  root.replace(5 + 4, 4, Le32(36000));
  {
    std::ofstream out("T.IDX", std::ios::binary | std::ios::trunc);
    out << Le32(-1) + Le32(0) + Le32(40000) + Le16(3197) + std::string(3183, '\0');
    out.seekp(35000L * 3197) << leaf({"a", "b"});
    out.seekp(36000L * 3197) << leaf({"x", "y"});
    out.seekp(40000L * 3197) << root;
  }
  IndexFile x;
  OpenIndex(x, "T.IDX", 75, false);
  ASSERT_TRUE(Engine.EngineOK);
  EXPECT_EQ(x.Root, 40000);
  int32_t n = 0;
  std::string key = "y";
  FindKey(x, n, key);
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_EQ(n, 101);
  for (int i = 0; i < 40; i++) {
    std::string k = "c" + std::to_string(10 + i);
    AddKey(x, i, k);
    ASSERT_TRUE(Engine.EngineOK);
  }
  const uint8_t* page = PageBuffer.Slots[FetchPage(x, 40000)].Page;
  EXPECT_EQ(page[0], 2);
  EXPECT_EQ(GetInt32(PageItemAt(page, 1) + ItemRightPage), 40001) << "the split's new page";
  CloseIndex(x);
  OpenIndex(x, "T.IDX", 75, false);
  std::vector<std::string> keys;
  for (NextKey(x, n, key); Engine.EngineOK; NextKey(x, n, key)) keys.push_back(key);
  EXPECT_EQ(keys.size(), 45u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  CloseIndex(x);
  RemoveFile("T.IDX");
}

// --- Damaged files -----------------------------------------------------------------------------

// A raw kl-75 page: `count` items, every child `child`, keys "<tag>-<i>".
std::string RawPage(char tag, int count, int32_t child) {
  std::string p(3197, '\0');
  p[0] = static_cast<char>(count);
  p.replace(1, 4, Le32(child));
  for (int i = 1; i <= count; i++) {
    std::string key = std::string(1, tag) + "-" + std::to_string(10 + i);
    std::string item = Le32(i) + Le32(child) + static_cast<char>(key.size()) + key;
    p.replace(5 + (i - 1) * 84, item.size(), item);
  }
  return p;
}

std::string RawHeader(int32_t root) {
  return Le32(-1) + Le32(0) + Le32(root) + Le16(3197) + std::string(3183, '\0');
}

class DamagedIndex : public IndexFiles {
 protected:
  void SetUp() override {
    IndexFiles::SetUp();
    Table t;
    VXCreate(t, "T.DAT", 80, "T.IDX", 75);
    char rec[80] = {};
    for (int i = 0; i < 40; i++) AddRec(t.Data, Engine.TableRecNo, rec);  // records for the items
    VXClose(t);
  }
  // The index file with the byte at `offset` set to `value`.
  static void Damage(const std::string& file, size_t offset, const std::string& bytes) {
    std::string b = file;
    b.replace(offset, bytes.size(), bytes);
    SetFileBytes("T.IDX", b);
  }
  static void Read(const std::string& wanted) {
    Table t;
    VXOpen(t, "T.DAT", 80, "T.IDX", 75);
    char rec[80];
    std::string key = wanted;
    VXRead(t, rec, key, true);
    VXClose(t);
  }
  static void List() {
    Table t;
    VXOpen(t, "T.DAT", 80, "T.IDX", 75);
    int32_t n;
    std::string key;
    for (int i = 0; i < 100000; i++) NextKey(t.Index, n, key);
    VXClose(t);
  }
};

TEST_F(DamagedIndex, BadFieldsInAPageOrTheHeader) {
  // Root page 1 (an inner page over leaves 2 and 3).
  std::string good = RawHeader(1) + RawPage('m', 1, 0) + RawPage('a', 20, 0) + RawPage('z', 20, 0);
  good.replace(3197 + 1, 4, Le32(2));
  good.replace(3197 + 5 + 4, 4, Le32(3));
  SetFileBytes("T.IDX", good);
  Read("a-15");  // sound as it is
  ASSERT_TRUE(Engine.EngineOK);
  ASSERT_FALSE(FileExists(ErrorFileName));

  struct Case {
    const char* what;
    size_t offset;
    std::string bytes;
    int32_t record;
  } cases[] = {
      {"item count above 38", 2 * 3197, "\x27", 2},
      {"item count 0", 2 * 3197, std::string(1, '\0'), 2},
      {"key length above the index's", 2 * 3197 + 5 + 8, "\x4C", 2},
      {"left page beyond the file", 3197 + 1, Le32(4), 1},
      {"left page negative", 3197 + 1, Le32(-3), 1},
      {"child page is the page itself", 3197 + 5 + 4, Le32(1), 1},
      {"leaf and inner children mixed", 3197 + 5 + 4, Le32(0), 1},
      {"root beyond the file", 8, Le32(4), 0},
      {"root is the header", 8, Le32(-1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Damage(good, c.offset, c.bytes);
    const char* proc = c.record == 0 ? "OpenIndex" : "FindKey";
    EXPECT_FATAL(Read("a-15"), "Error 100: Disk read error", "T.IDX", c.record, proc);
  }
  // A page cut short by the end of the file is outside it: the page pointing there is damaged.
  SetFileBytes("T.IDX", good.substr(0, 3 * 3197 + 100));
  EXPECT_FATAL(Read("z-15"), "Error 100: Disk read error", "T.IDX", 1, "FindKey");
  // A read that fails names GetRec, two levels below the table call.
  SetFileBytes("T.IDX", good);
  EXPECT_FATAL((FailNthFileOp(FileOp::Read, 4, 100), Read("a-15")), "Error 100: Disk read error", "T.IDX", 2,
               "GetRec", "VXRead");
  // A record number of 0 in an item would hand out the data file's header as an entry.
  Damage(good, 2 * 3197 + 5 + 4 * 84, Le32(0));
  EXPECT_FATAL(Read("a-15"), "Error 100: Disk read error", "T.DAT", 0, "VXRead");
}

TEST_F(DamagedIndex, ACycleOfPagesEndsAtTheTrailsDepth) {
  // Page 1 and page 2 point at each other: a descent never reaches a leaf.
  SetFileBytes("T.IDX", RawHeader(1) + RawPage('m', 1, 2) + RawPage('m', 1, 1));
  EXPECT_FATAL(Read("zzz"), "Error 100: Disk read error", "T.IDX", 1, "FindKey");
  EXPECT_FATAL(List(), "Error 100: Disk read error", "T.IDX", 1, "NextKey");
  Table t;
  char rec[80] = {};
  std::string key = "new";
  EXPECT_FATAL((VXOpen(t, "T.DAT", 80, "T.IDX", 75), VXInsert(t, rec, key)), "Error 100: Disk read error", "T.IDX",
               1, "FindKey");
}

// Random damage anywhere in a small archive's index: every use either works or ends through the
// fatal report with exit code 1; never an out-of-bounds access (the sanitizers would abort) or a
// hang.
TEST_F(IndexFiles, RandomDamageEndsCleanly) {
  Table t;
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  char rec[80] = {};
  for (int i = 0; i < 300; i++) {
    std::string key = "k" + std::to_string(i * 7919 % 1000);
    VXInsert(t, rec, key);
  }
  VXClose(t);
  const std::string good = FileBytes("T.IDX");
  std::mt19937 rng(99);
  int reported = 0;
  for (int round = 0; round < 60; round++) {
    std::string bad = good;
    int hits = 1 + static_cast<int>(rng() % 4);
    for (int h = 0; h < hits; h++) {
      size_t at = rng() % bad.size();
      if (rng() % 2) at = (at / 3197) * 3197 + rng() % 16;  // favour counts and page numbers
      bad[at] = static_cast<char>(rng());
    }
    SetFileBytes("T.IDX", bad);
    int exitCode = -1;  // 0: the run ended normally; 1: the fatal report
    auto ended = [&exitCode](int status) {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exitCode == 0 || exitCode == 1;
    };
    EXPECT_EXIT(
        {
          Table u;
          VXOpen(u, "T.DAT", 80, "T.IDX", 75);
          int32_t n;
          std::string key;
          for (int i = 0; i < 5000 && (NextKey(u.Index, n, key), Engine.EngineOK); i++) {
          }
          char buf[80];
          for (int i = 0; i < 1000; i += 37) {
            key = "k" + std::to_string(i);
            VXRead(u, buf, key, true);
          }
          for (int i = 0; i < 200; i++) {
            key = "n" + std::to_string(i);
            VXInsert(u, buf, key);
          }
          VXClose(u);
          std::exit(0);
        },
        ended, "")
        << "round " << round;
    EXPECT_EQ(FileExists(ErrorFileName), exitCode == 1) << "round " << round << ": a report, and only then 1";
    if (FileExists(ErrorFileName)) reported++;
    RemoveFile(ErrorFileName);
  }
  EXPECT_GT(reported, 20) << "most damage is found";
}

}  // namespace
