// Table calls: creation and opening as one unit, VXInsert of new and present keys, every VXRead
// case, the listing after reopening, an archive of a million titles written and read back, and a
// pair opened for reading only, which never writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "engine/fatal.h"
#include "engine/table.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/state.h"

namespace {

class Tables : public EngineTest {
 protected:
  Table T;
  void SetUp() override {
    EngineTest::SetUp();
    RemoveFile("V.DAT");
    RemoveFile("V.IDX");
  }
  void TearDown() override {
    if (DosIsOpen(T.Index.File.OsFile)) CloseIndex(T.Index);
    if (DosIsOpen(T.Data.OsFile)) CloseFile(T.Data);
    RemoveFile("V.DAT");
    RemoveFile("V.IDX");
    EngineTest::TearDown();
  }
  void Create() {
    VXCreate(T, "V.DAT", 80, "V.IDX", 75);
    ASSERT_TRUE(Engine.EngineOK);
  }
  void Reopen() {
    VXClose(T);
    VXOpen(T, "V.DAT", 80, "V.IDX", 75);
    ASSERT_TRUE(Engine.EngineOK);
  }
  bool Insert(std::string key, char fill) {
    std::string rec = Entry(key, fill);
    VXInsert(T, rec.data(), key);
    return Engine.EngineOK;
  }
  // An 80-byte record: the title with its length byte, then a fill byte.
  static std::string Entry(const std::string& title, char fill) {
    std::string rec(80, fill);
    std::string t = title.substr(0, 75);
    rec[0] = static_cast<char>(t.size());
    rec.replace(1, t.size(), t);
    return rec;
  }
};

TEST_F(Tables, CreateThenCloseGivesTwoHeaders) {
  Create();
  VXClose(T);
  EXPECT_EQ(FileBytes("V.DAT"), Le32(-1) + Le32(0) + Le32(0) + Le16(80) + std::string(66, '\0'));
  EXPECT_EQ(FileBytes("V.IDX"), Le32(-1) + Le32(0) + Le32(0) + Le16(3197) + std::string(3183, '\0'));
  EXPECT_EQ(Engine.CallDepth, 0);
  EXPECT_EQ(Engine.OuterCall, "VXClose");
}

TEST_F(Tables, CreateFailsWhenTheDataFileCannotBeCreated) {
  SetFileBytes("V.IDX", "untouched");
  FailNthFileOp(FileOp::Create, 1, 5);
  VXCreate(T, "V.DAT", 80, "V.IDX", 75);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_FALSE(DosIsOpen(T.Data.OsFile));
  EXPECT_FALSE(DosIsOpen(T.Index.File.OsFile));
  EXPECT_EQ(FileBytes("V.IDX"), "untouched");
}

TEST_F(Tables, InsertNewAndPresentKeys) {
  Create();
  EXPECT_TRUE(Insert("Douglas", 'a'));
  EXPECT_EQ(Engine.TableRecNo, 1);
  EXPECT_TRUE(Insert("Arthur", 'b'));
  EXPECT_EQ(Engine.TableRecNo, 2);
  Reopen();
  VXClose(T);
  std::string data = FileBytes("V.DAT"), index = FileBytes("V.IDX");
  VXOpen(T, "V.DAT", 80, "V.IDX", 75);
  EXPECT_FALSE(Insert("Douglas", 'z'));
  EXPECT_EQ(Engine.TableRecNo, 1) << "the record of the key already there";
  VXClose(T);
  EXPECT_EQ(FileBytes("V.DAT"), data);
  EXPECT_EQ(FileBytes("V.IDX"), index);
  // A key longer than the key length is cut in the caller's variable when it is added.
  VXOpen(T, "V.DAT", 80, "V.IDX", 75);
  std::string longKey(80, 'L'), rec = Entry(longKey, 'c');
  VXInsert(T, rec.data(), longKey);
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_EQ(longKey, std::string(75, 'L'));
}

TEST_F(Tables, ReadExactAndInexact) {
  Create();
  for (const char* k : {"Borsa termica", "Galassia", "Morvia", "Vellunia"}) Insert(k, k[0]);
  struct Case {
    const char* what;
    std::string key;
    bool exact;
    bool ok;
    std::string keyAfter;
    int32_t recNo;  // TableRecNo after a successful read
  } cases[] = {
      {"exact, present", "Morvia", true, true, "Morvia", 3},
      {"exact, absent", "Morv", true, false, "Morv", 0},
      {"inexact, the beginning of a key", "Morv", false, true, "Morvia", 3},
      {"inexact, empty text: the smallest key", "", false, true, "Borsa termica", 1},
      {"inexact, above every key", "Zorzal", false, false, "Zorzal", 0},
      {"inexact, next key lacks the text", "Gb", false, false, "Morvia", 0},
      {"inexact, text inside the next key", "Galassia", false, true, "Galassia", 2},
      {"exact, cut to the key length", std::string("Vellunia"), true, true, "Vellunia", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rec(80, '?'), key = c.key;
    VXRead(T, rec.data(), key, c.exact);
    EXPECT_EQ(Engine.EngineOK, c.ok);
    EXPECT_EQ(key, c.keyAfter);
    if (c.ok) {
      EXPECT_EQ(Engine.TableRecNo, c.recNo);
      EXPECT_EQ(rec, Entry(c.keyAfter, c.keyAfter[0]));
    } else {
      EXPECT_EQ(rec, std::string(80, '?')) << "the record is unchanged";
    }
    EXPECT_EQ(Engine.CallDepth, 0);
  }
  // An exact read leaves the position at the key: NextKey goes on from there.
  std::string rec(80, 0), key = "Galassia";
  VXRead(T, rec.data(), key, true);
  int32_t n;
  NextKey(T.Index, n, key);
  EXPECT_EQ(key, "Morvia");
}

TEST_F(Tables, ReadRecordByNumberInsideTheFileOnly) {
  Create();
  for (const char* k : {"Morvia", "Borsa termica", "Vellunia"}) Insert(k, k[0]);
  struct Case {
    int32_t recNo;
    bool ok;
    std::string title;  // of the record read
  } cases[] = {{1, true, "Morvia"}, {3, true, "Vellunia"}, {2, true, "Borsa termica"},
               {0, false, ""},  // the header is no record of the caller's
               {4, false, ""}, {-1, false, ""}, {INT32_MAX, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recNo);
    std::string rec(80, '?');
    VXReadRecord(T, c.recNo, rec.data());
    EXPECT_EQ(Engine.EngineOK, c.ok);
    EXPECT_EQ(rec, c.ok ? Entry(c.title, c.title[0]) : std::string(80, '?'));
    EXPECT_EQ(Engine.CallDepth, 0);
  }
}

TEST_F(Tables, KeysComeBackInOrderAfterReopening) {
  Create();
  const char* keys[] = {"zeta", "Alfa", "beta", "\205ncora", "Beta", "alfa", "Zeta"};
  for (const char* k : keys) ASSERT_TRUE(Insert(k, 'r'));
  Reopen();
  std::vector<std::string> got;
  ResetPosition(T.Index);
  int32_t n;
  std::string key;
  for (NextKey(T.Index, n, key); Engine.EngineOK; NextKey(T.Index, n, key)) got.push_back(key);
  EXPECT_EQ(got, (std::vector<std::string>{"Alfa", "Beta", "Zeta", "alfa", "beta", "zeta", "\205ncora"}));
  VXClose(T);
}

std::string Title(int i) {
  char b[48];
  std::snprintf(b, sizeof b, "Voce %07d della Vagapedia", i);
  return b;
}

int Height(IndexFile& x) {
  int h = 0;
  for (int32_t p = x.Root; p != 0; p = GetInt32(PageBuffer.Slots[FetchPage(x, p)].Page + 1)) h++;
  return h;
}

// A million titles through VXInsert, every one read back through VXRead: a tree of five levels
// and more than 32,767 pages. Titles go in and come back in ascending order (as from a sorted
// source), plus a scattered sample of reads, so that the test stays within a few seconds: with 20
// slots a scattered access misses on the lower levels, and scattered inserts, where nearly every
// insert evicts a dirty page, are the model test's business. Under the sanitizers every access
// costs several times more: a quarter of the titles there still builds five levels (page numbers
// past 16 bits are shown cheaply on a sparse file in the index file tests).
TEST_F(Tables, AMillionTitles) {
#if defined(__SANITIZE_ADDRESS__)
  const int count = 250000;
#else
  const int count = 1000000;
#endif
  auto start = std::chrono::steady_clock::now();
  Create();
  for (int i = 0; i < count; i++) {
    int t = i;
    std::string title = Title(t), rec = Entry(title, static_cast<char>(t));
    VXInsert(T, rec.data(), title);
    ASSERT_TRUE(Engine.EngineOK) << title;
  }
  Reopen();
  EXPECT_GE(Height(T.Index), 4);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GT(T.Index.File.RecordCount, 32767);
#endif
  std::string why;
  EXPECT_TRUE(CheckTree(T.Index, &why)) << why;
  auto readBack = [&](int t) {
    std::string title = Title(t), rec(80, 0);
    VXRead(T, rec.data(), title, true);
    ASSERT_TRUE(Engine.EngineOK) << title;
    ASSERT_EQ(Engine.TableRecNo, t + 1);
    ASSERT_EQ(rec, Entry(title, static_cast<char>(t)));
  };
  for (int t = 0; t < count; t++) ASSERT_NO_FATAL_FAILURE(readBack(t));
  for (int i = 0; i < count / 50; i++)
    ASSERT_NO_FATAL_FAILURE(readBack(static_cast<int>((static_cast<int64_t>(i) * 104729 + 7) % count)));
  std::string missing = Title(count);
  std::string rec(80, 0);
  VXRead(T, rec.data(), missing, true);
  EXPECT_FALSE(Engine.EngineOK);
  VXClose(T);
  EXPECT_EQ(FileBytes("V.DAT").size(), (count + 1) * 80u);
  std::printf("%d titles in %.1f s\n", count,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// What the page buffer and the table hold after a call: per slot its owner, page, dirty flag and
// image; the recency list; the index's root, position and record count; the data file's count.
struct EngineSnapshot {
  const IndexFile* Owner[BufferSlots];
  int32_t PageNo[BufferSlots];
  bool Dirty[BufferSlots];
  size_t Image[BufferSlots];  // a hash of the slot's whole page image
  uint8_t Recency[BufferSlots];
  int32_t Root, TrailLength, IndexRecords, DataRecords, TableRecNo;
  TrailEntry Trail[TrailDepth];
  bool EngineOK;
};

EngineSnapshot Snap(const Table& t) {
  EngineSnapshot s{};
  for (int i = 0; i < BufferSlots; i++) {
    const BufferSlot& b = PageBuffer.Slots[i];
    s.Owner[i] = b.Owner;
    s.PageNo[i] = b.Owner ? b.PageNo : 0;
    s.Dirty[i] = b.Dirty;
    s.Image[i] = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.Page), PageBytes));
    s.Recency[i] = PageBuffer.Recency[i];
  }
  s.Root = t.Index.Root;
  s.TrailLength = t.Index.TrailLength;
  for (int i = 0; i < t.Index.TrailLength && i < TrailDepth; i++) s.Trail[i] = t.Index.Trail[i];
  s.IndexRecords = t.Index.File.RecordCount;
  s.DataRecords = t.Data.RecordCount;
  s.TableRecNo = Engine.TableRecNo;
  s.EngineOK = Engine.EngineOK;
  return s;
}

// Empty when the snapshots agree, else the first difference.
std::string Difference(const EngineSnapshot& fast, const EngineSnapshot& plain) {
  for (int i = 0; i < BufferSlots; i++) {
    std::string slot = "slot " + std::to_string(i) + ": ";
    if (fast.Owner[i] != plain.Owner[i]) return slot + "another owner";
    if (fast.PageNo[i] != plain.PageNo[i])
      return slot + "page " + std::to_string(fast.PageNo[i]) + ", plain steps " + std::to_string(plain.PageNo[i]);
    if (fast.Dirty[i] != plain.Dirty[i]) return slot + (fast.Dirty[i] ? "dirty, plain steps clean" : "clean, plain steps dirty");
    if (fast.Image[i] != plain.Image[i]) return slot + "another page image";
    if (fast.Recency[i] != plain.Recency[i]) return "recency place " + std::to_string(i) + " differs";
  }
  if (fast.Root != plain.Root) return "root " + std::to_string(fast.Root) + ", plain steps " + std::to_string(plain.Root);
  if (fast.TrailLength != plain.TrailLength) return "another position depth";
  for (int i = 0; i < fast.TrailLength && i < TrailDepth; i++)
    if (fast.Trail[i].Page != plain.Trail[i].Page || fast.Trail[i].Slot != plain.Trail[i].Slot) return "another position";
  if (fast.IndexRecords != plain.IndexRecords || fast.DataRecords != plain.DataRecords) return "another record count";
  if (fast.TableRecNo != plain.TableRecNo || fast.EngineOK != plain.EngineOK) return "another result";
  return "";
}

// VXInsert inserts along the path of its own FindKey instead of descending again; after every
// insertion the page buffer (slots, recency, dirty flags, images) and the index must be exactly
// those of the plain steps (FindKey on a copy, AddRec, AddKey), and so must the files at the end,
// for short and full key lengths, with splits on every level and searches in between that move
// the position and the recency list.
TEST_F(Tables, InsertGivesTheBufferAndFilesOfThePlainSteps) {
  constexpr int Inserts = 6000;
  for (int keyLen : {10, 75}) {
    SCOPED_TRACE("key length " + std::to_string(keyLen));
    std::string files[2][2];
    std::vector<EngineSnapshot> plainSteps;
    for (int plain = 1; plain >= 0; plain--) {
      InitEngine();
      VXCreate(T, "V.DAT", 20, "V.IDX", static_cast<uint8_t>(keyLen));
      ASSERT_TRUE(Engine.EngineOK);
      std::mt19937 rng(7);
      for (int i = 0; i < Inserts; i++) {
        std::string key;
        for (int n = static_cast<int>(rng() % (keyLen + 4)); n > 0; n--) key += static_cast<char>('A' + rng() % 4);
        std::string rec(20, static_cast<char>(i));
        if (plain) {
          std::string copy = key.substr(0, 255);
          int32_t n = 0;
          FindKey(T.Index, n, copy);
          bool present = Engine.EngineOK;
          if (!present) {
            AddRec(T.Data, n, rec.data());
            AddKey(T.Index, n, key);
          }
          SetInsertResult(n, !present);  // VXInsert's results: the record, and whether the key was added
          plainSteps.push_back(Snap(T));
        } else {
          VXInsert(T, rec.data(), key);
          std::string diff = Difference(Snap(T), plainSteps[static_cast<size_t>(i)]);
          ASSERT_EQ(diff, "") << "after insertion " << i + 1 << " of key \"" << key << "\"";
        }
        if (rng() % 40 == 0) {
          std::string probe = "AB";
          int32_t n;
          SearchKey(T.Index, n, probe);
          NextKey(T.Index, n, probe);
        }
      }
      VXClose(T);
      files[plain][0] = FileBytes("V.DAT");
      files[plain][1] = FileBytes("V.IDX");
    }
    EXPECT_TRUE(files[0][0] == files[1][0]) << "VAGA.DAT differs";
    EXPECT_TRUE(files[0][1] == files[1][1]) << "VAGA.IDX differs";
  }
}

}  // namespace

namespace {

struct FileState {
  std::string Bytes;
  timespec Modified;
};
FileState StateOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {FileBytes(path), st.st_mtim};
}
bool operator==(const FileState& a, const FileState& b) {
  return a.Bytes == b.Bytes && a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
}

// A pair opened for reading only reads as always, over more pages than the buffer holds, and
// writes nothing at all, not even at VXClose, whatever its headers say in memory: the files keep
// their bytes and their modification times.
TEST_F(Tables, ReadOnlyPairReadsAndNeverWrites) {
  Create();
  const int count = 2000;  // some 80 pages
  for (int t = 0; t < count; t++) ASSERT_TRUE(Insert(Title(t), static_cast<char>(t)));
  VXClose(T);
  FileState data = StateOf("V.DAT"), index = StateOf("V.IDX");
  long writes = FileOpsDone(FileOp::Write);

  VXOpen(T, "V.DAT", 80, "V.IDX", 75, FileAccess::ReadOnly);
  ASSERT_TRUE(Engine.EngineOK);
  for (int i = 0; i < count; i++) {
    int t = (i * 7919) % count;
    std::string title = Title(t), rec(80, 0);
    VXRead(T, rec.data(), title, true);
    ASSERT_TRUE(Engine.EngineOK) << title;
    ASSERT_EQ(rec, Entry(title, static_cast<char>(t)));
  }
  int32_t recNo = 0;
  std::string key;
  int keys = 0;
  ResetPosition(T.Index);
  for (NextKey(T.Index, recNo, key); Engine.EngineOK; NextKey(T.Index, recNo, key)) keys++;
  EXPECT_EQ(keys, count);
  std::string why;
  EXPECT_TRUE(CheckBuffer(&why)) << why;
  T.Data.FreeCount = 99;  // what a close would have written back
  T.Index.File.FreeCount = 99;
  T.Index.Root = 1;
  VXClose(T);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes);
  EXPECT_TRUE(StateOf("V.DAT") == data);
  EXPECT_TRUE(StateOf("V.IDX") == index);
}

// Any write to a pair opened for reading only is the fatal report with 5 (access denied), before a
// byte is written: a new record, or a changed index page (named with its page).
TEST_F(Tables, AWriteToAReadOnlyPairIsTheFatalReportFive) {
  Create();
  ASSERT_TRUE(Insert("Douglas", 'a'));
  VXClose(T);
  std::string data = FileBytes("V.DAT"), index = FileBytes("V.IDX");
  EXPECT_FATAL((VXOpen(T, "V.DAT", 80, "V.IDX", 75, FileAccess::ReadOnly), Insert("Arthur", 'b')),
               "Error 5: File access denied", "V.DAT", 2, "PutRec", "VXInsert");
  EXPECT_FATAL(
      {
        VXOpen(T, "V.DAT", 80, "V.IDX", 75, FileAccess::ReadOnly);
        std::string k = "Arthur";
        AddKey(T.Index, 2, k);
      },
      "Error 5: File access denied", "V.IDX", 1, "AddKey");
  EXPECT_FATAL(
      {
        DataFile f;
        OpenFile(f, "V.DAT", 80, FileAccess::ReadOnly);
        PutRec(f, 1, data.data());
      },
      "Error 5: File access denied", "V.DAT", 1, "PutRec");
  EXPECT_EQ(FileBytes("V.DAT"), data);
  EXPECT_EQ(FileBytes("V.IDX"), index);
}

}  // namespace

namespace {

// What is left open after a failed open or a run cut short: CloseOpenParts closes just the open
// part through the engine's own close; DropTable closes every descriptor without writing a byte,
// forgets the pages and leaves the table closed, as a fresh one.
TEST_F(Tables, ClosingWhatIsOpenAndDroppingWhatARunLeft) {
  Create();
  Insert("Douglas", 'a');
  VXClose(T);
  std::string idx = FileBytes("V.IDX");

  RemoveFile("V.IDX");
  VXOpen(T, "V.DAT", 80, "V.IDX", 75);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_TRUE(DataIsOpen(T));
  EXPECT_FALSE(IndexIsOpen(T));
  long closes = FileOpsDone(FileOp::Close);
  CloseOpenParts(T);
  EXPECT_EQ(FileOpsDone(FileOp::Close) - closes, 1);
  EXPECT_FALSE(DataIsOpen(T));
  EXPECT_EQ(Engine.OuterCall, "CloseFile");
  CloseOpenParts(T);  // nothing open: nothing done
  EXPECT_EQ(FileOpsDone(FileOp::Close) - closes, 1);

  SetFileBytes("V.IDX", idx);
  VXOpen(T, "V.DAT", 80, "V.IDX", 75);
  ASSERT_TRUE(Engine.EngineOK);
  std::string key = "Zeno";
  std::string rec = Entry(key, 'z');
  VXInsert(T, rec.data(), key);  // a page changed in the buffer, a record and a header to write
  ASSERT_TRUE(Engine.EngineOK);
  long writes = FileOpsDone(FileOp::Write);
  closes = FileOpsDone(FileOp::Close);
  DropTable(T);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes);
  EXPECT_EQ(FileOpsDone(FileOp::Close), closes);
  EXPECT_FALSE(DataIsOpen(T));
  EXPECT_FALSE(IndexIsOpen(T));
  EXPECT_EQ(FileBytes("V.IDX"), idx);  // the new key's page never reached the file
  std::string buffered;
  EXPECT_TRUE(CheckBuffer(&buffered)) << buffered;
  // The handle of the face drops what is open when it goes.
  {
    TableHandle h = NewTable();
    VXOpen(*h, "V.DAT", 80, "V.IDX", 75);
    ASSERT_TRUE(IndexIsOpen(*h));
  }
  EXPECT_EQ(FileOpsDone(FileOp::Close), closes);
  EXPECT_EQ(FileBytes("V.IDX"), idx);
}

}  // namespace
