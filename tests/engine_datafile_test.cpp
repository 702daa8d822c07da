// Data files: byte-exact headers, record numbering, the reusable chain, names cut to 66, and every
// fatal outcome of the record layer as a death test with its VORBEX.ERR compared line by line.
#include <gtest/gtest.h>

#include "engine/datafile.h"
#include "engine/fatal.h"
#include "engine/table.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::ExitedWithCode;

// SetUp clears just these three names, so a test that makes a file under another name has to
// remove it itself.
class DataFiles : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* n : {"T.DAT", "T.IDX", "SHORT.DAT"}) RemoveFile(n);
  }
};

// Four fields take 4 + 4 + 4 + 2 = 14 bytes and zeros fill the rest, six of them for size 20. A
// size below 14 would make the fill count negative, which std::string takes as a huge length and
// throws.
std::string Header(int32_t freeHead, int32_t freeCount, int32_t root, uint16_t size) {
  return Le32(freeHead) + Le32(freeCount) + Le32(root) + Le16(size) + std::string(size - 14, '\0');
}

std::string Record(char c, int size = 80) { return std::string(size, c); }

TEST_F(DataFiles, MakeFileWritesAFreshHeader) {
  DataFile f;
  MakeFile(f, "T.DAT", 80);
  ASSERT_TRUE(Engine.EngineOK);
  // The header counts as record 0, so a file without data already has one record.
  EXPECT_EQ(f.RecordCount, 1);
  CloseFile(f);
  // Spelled out by hand so that Header is checked too: 4 + 8 + 1 + 67 = 80 bytes, where the first
  // of the 67 zeros is the high byte of the record size 0x0050.
  std::string expected = std::string("\xFF\xFF\xFF\xFF", 4) + std::string(8, '\0') + "\x50" + std::string(67, '\0');
  EXPECT_EQ(FileBytes("T.DAT"), expected);
  EXPECT_EQ(FileBytes("T.DAT"), Header(-1, 0, 0, 80));
  EXPECT_EQ(Engine.CallDepth, 0);
  // The name of the last outermost call stays behind after the depth has returned to 0.
  EXPECT_EQ(Engine.OuterCall, "CloseFile");
}

TEST_F(DataFiles, RecordsAreNumberedAndContinueAfterReopening) {
  DataFile f;
  MakeFile(f, "T.DAT", 20);
  int32_t n = 0;
  for (int i = 1; i <= 3; i++) {
    // Records 1 to 3 are filled with b, c and d, which is why record 2 reads back as c below.
    AddRec(f, n, Record(static_cast<char>('a' + i), 20).data());
    EXPECT_EQ(n, i);
  }
  CloseFile(f);
  // The lower-case name has to reach the file made as T.DAT.
  OpenFile(f, "t.dat", 20);
  ASSERT_TRUE(Engine.EngineOK);
  EXPECT_EQ(f.RecordCount, 4);
  EXPECT_EQ(f.FreeHead, -1);
  AddRec(f, n, Record('z', 20).data());
  EXPECT_EQ(n, 4);
  char buf[20];
  GetRec(f, 0, buf);
  EXPECT_EQ(std::string(buf, 20), Header(-1, 0, 0, 20)) << "record 0 is the header";
  GetRec(f, 2, buf);
  EXPECT_EQ(std::string(buf, 20), Record('c', 20));
  PutRec(f, 2, Record('P', 20).data());
  CloseFile(f);
  EXPECT_EQ(FileBytes("T.DAT"),
            Header(-1, 0, 0, 20) + Record('b', 20) + Record('P', 20) + Record('d', 20) + Record('z', 20));
}

TEST_F(DataFiles, AddRecTakesTheReusableChainFirst) {
  // Records 3 and 1 are free: FreeHead 3 -> 1 -> end.
  SetFileBytes("T.DAT", Header(3, 2, 0, 20) + Le32(-1) + Record('1', 16) + Record('2', 20) + Le32(1) +
                            Record('3', 16) + Record('4', 20));
  DataFile f;
  OpenFile(f, "T.DAT", 20);
  ASSERT_TRUE(Engine.EngineOK);
  int32_t n = 0;
  // A free record keeps the number of the next free one in its first four bytes. Taking record 3
  // moves its link, 1, into FreeHead; taking record 1 moves -1 there and ends the chain. The third
  // AddRec then has to append, at 5, after the header and four records.
  AddRec(f, n, Record('A', 20).data());
  EXPECT_EQ(n, 3);
  EXPECT_EQ(f.FreeHead, 1);
  EXPECT_EQ(f.FreeCount, 1);
  EXPECT_EQ(FileBytes("T.DAT").size(), 100u) << "not lengthened";
  AddRec(f, n, Record('B', 20).data());
  EXPECT_EQ(n, 1);
  EXPECT_EQ(f.FreeHead, -1);
  EXPECT_EQ(f.FreeCount, 0);
  AddRec(f, n, Record('C', 20).data());
  EXPECT_EQ(n, 5);
  CloseFile(f);
  EXPECT_EQ(FileBytes("T.DAT"), Header(-1, 0, 0, 20) + Record('B', 20) + Record('2', 20) + Record('A', 20) +
                                    Record('4', 20) + Record('C', 20));
}

TEST_F(DataFiles, OpenFailuresAreReportedOnlyThroughEngineOK) {
  DataFile f;
  OpenFile(f, "MISSING.DAT", 80);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_FALSE(DosIsOpen(f.OsFile));
  // The name is kept although the open failed, and the code 2 stays in EngineError without a
  // report being written.
  EXPECT_EQ(f.OsFile.Name, "MISSING.DAT");
  EXPECT_EQ(Engine.EngineError, 2);
  EXPECT_FALSE(FileExists(ErrorFileName));
  MakeFile(f, "T.DAT", 80);
  CloseFile(f);
  OpenFile(f, "T.DAT", 80);
  EXPECT_TRUE(Engine.EngineOK);
  CloseFile(f);

  // The injected code 5 must not show in EngineError, unlike the code of a failed open above.
  FailNthFileOp(FileOp::Create, 1, 5);
  MakeFile(f, "T.DAT", 80);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(Engine.EngineError, 0) << "a failed creation leaves no code";
  EXPECT_FALSE(DosIsOpen(f.OsFile));
  EXPECT_EQ(Engine.CallDepth, 0);
}

TEST_F(DataFiles, NamesLongerThan66AreCut) {
  std::string name(70, 'N');
  DataFile f;
  MakeFile(f, name, 80);
  ASSERT_TRUE(Engine.EngineOK);
  EXPECT_EQ(f.OsFile.Name, name.substr(0, 66));
  CloseFile(f);
  EXPECT_TRUE(FileExists(name.substr(0, 66)));
  EXPECT_FALSE(FileExists(name));
  // These 74 characters are cut to the same 66 as the name the file was made under, so the open
  // succeeds.
  OpenFile(f, name + "tail", 80);
  EXPECT_TRUE(Engine.EngineOK);
  CloseFile(f);
  RemoveFile(name.substr(0, 66));
}

TEST_F(DataFiles, BadRecordSizes) {
  DataFile f;
  // The sizes lie just outside the accepted range: 80 passes and 81 does not, while 13 is one byte
  // less than the header fields need.
  EXPECT_FATAL(MakeFile(f, "T.DAT", 81), "Error 1000: Record size is greater than MaxDataRecSize", "T.DAT", 0,
               "MakeFile");
  EXPECT_EQ(FileBytes("T.DAT"), "") << "the empty file was created first";
  EXPECT_FATAL(MakeFile(f, "T.DAT", 13), "Error 1001: Record size is too small", "T.DAT", 0, "MakeFile");
  MakeFile(f, "T.DAT", 80);
  CloseFile(f);
  EXPECT_FATAL(OpenFile(f, "T.DAT", 81), "Error 1000: Record size is greater than MaxDataRecSize", "T.DAT", 0,
               "OpenFile");
  EXPECT_FATAL(OpenFile(f, "T.DAT", 13), "Error 1001: Record size is too small", "T.DAT", 0, "OpenFile");
  Table t;
  EXPECT_FATAL(VXCreate(t, "T.DAT", 0, "T.IDX", 75), "Error 1001: Record size is too small", "T.DAT", 0, "MakeFile");
}

TEST_F(DataFiles, StoredRecordSizeDiffers) {
  // The worked example: through VXOpen the call depth is 2 and OpenFile is named.
  DataFile f;
  MakeFile(f, "T.DAT", 80);
  CloseFile(f);
  Table t;
  EXPECT_FATAL(VXOpen(t, "T.DAT", 76, "T.IDX", 75), "Error 1003: Data File created with different record size",
               "T.DAT", 0, "OpenFile");
  // Shorter than one record of the size asked for: the stored size still decides.
  SetFileBytes("SHORT.DAT", Header(-1, 0, 0, 20) + "abc");
  // The file has 23 bytes, too few for a record of 80, yet the report must be 1003 and not the
  // read error 100. The stored size therefore has to be compared before the short record is
  // treated as a failure.
  EXPECT_FATAL(OpenFile(f, "SHORT.DAT", 80), "Error 1003: Data File created with different record size",
               "SHORT.DAT", 0, "OpenFile");
}

TEST_F(DataFiles, HeaderTooShort) {
  Table t;
  SetFileBytes("T.DAT", "");
  EXPECT_FATAL(VXOpen(t, "T.DAT", 80, "T.IDX", 75), "Error 100: Disk read error", "T.DAT", 0, "OpenFile");
  // Thirteen bytes cut the record size field in half, so there is no stored size to compare and
  // the outcome is a read error.
  SetFileBytes("T.DAT", Header(-1, 0, 0, 80).substr(0, 13));
  EXPECT_FATAL(VXOpen(t, "T.DAT", 80, "T.IDX", 75), "Error 100: Disk read error", "T.DAT", 0, "OpenFile");
  SetFileBytes("T.DAT", Header(-1, 0, 0, 80).substr(0, 79));  // sizes agree, the record is short
  EXPECT_FATAL(VXOpen(t, "T.DAT", 80, "T.IDX", 75), "Error 100: Disk read error", "T.DAT", 0, "OpenFile");
}

TEST_F(DataFiles, ReadsAndWritesThatFail) {
  DataFile f;
  MakeFile(f, "T.DAT", 80);
  char buf[80];
  // Only record 0 exists, so 1 is the first number past the end. The report repeats the number
  // asked for, even a negative one.
  EXPECT_FATAL(GetRec(f, 1, buf), "Error 100: Disk read error", "T.DAT", 1, "GetRec");
  EXPECT_FATAL(GetRec(f, -5, buf), "Error 100: Disk read error", "T.DAT", -5, "GetRec");
  // The failure is armed inside the death test's statement, so it takes effect only in the child
  // process and the parent's file goes on working.
  EXPECT_FATAL((FailNthFileOp(FileOp::Seek, 1, 6), PutRec(f, 1, buf)), "Error 6: Invalid file handle", "T.DAT", 1, "PutRec");
  // At depth 2 (AddRec, PutRec) there is no line naming the outer call.
  int32_t n;
  EXPECT_FATAL((FailNthFileOp(FileOp::Write, 1, 101), AddRec(f, n, buf)), "Error 101: Disk write error", "T.DAT", 1, "PutRec");
  CloseFile(f);
  DataFile closed;
  // A file never opened has no name to report, while one that was closed still carries its own.
  EXPECT_FATAL(GetRec(closed, 0, buf), "Error 103: File not open", "", 0, "GetRec");
  EXPECT_FATAL(GetRec(f, 0, buf), "Error 103: File not open", "T.DAT", 0, "GetRec");
}

TEST_F(DataFiles, WriteFailureAtDepthThreeNamesTheTableCall) {
  Table t;
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  std::string key = "A";
  // The first write of an insert goes to the data file, so the report names T.DAT and its new
  // record 1, not the index.
  EXPECT_FATAL((FailNthFileOp(FileOp::Write, 1, 101), VXInsert(t, Record('r').data(), key)), "Error 101: Disk write error", "T.DAT", 1, "PutRec",
               "VXInsert");
  VXClose(t);
}

TEST_F(DataFiles, CloseFailures) {
  // The index is closed first (depth 3 under VXClose), then the data file (depth 2).
  Table t;
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  EXPECT_FATAL((FailNthFileOp(FileOp::Close, 1, 6), VXClose(t)), "Error 6: Invalid file handle", "T.IDX", 0, "CloseFile", "VXClose");
  // Letting the first close succeed gets past the index and makes the data file's close fail.
  EXPECT_FATAL((FailNthFileOp(FileOp::Close, 2, 6), VXClose(t)), "Error 6: Invalid file handle", "T.DAT", 0,
               "CloseFile");
  // A table call that found its key present leaves the call depth as it was.
  std::string key = "A";
  VXInsert(t, Record('r').data(), key);
  // The same key again is refused. If this left the depth at 1, the failing close below would run
  // at depth 3 and its report would gain a line naming the outer call.
  VXInsert(t, Record('r').data(), key);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(Engine.CallDepth, 0);
  EXPECT_FATAL((FailNthFileOp(FileOp::Close, 2, 6), VXClose(t)), "Error 6: Invalid file handle", "T.DAT", 0,
               "CloseFile");
  VXClose(t);
}

TEST_F(DataFiles, TableNeitherOpenedNorCreated) {
  // The builder's double failure: VXClose meets a zeroed table whose index has no name.
  Table t;
  VXOpen(t, "T.DAT", 80, "T.IDX", 75);
  EXPECT_FALSE(Engine.EngineOK);
  FailNthFileOp(FileOp::Create, 1, 5);
  VXCreate(t, "T.DAT", 80, "T.IDX", 75);
  EXPECT_FALSE(Engine.EngineOK);
  // VXClose turns to the index first and fails in PutRec on record 0, before any close is tried.
  // The data file would have been reported by name, since a failed open keeps it.
  EXPECT_FATAL(VXClose(t), "Error 103: File not open", "", 0, "PutRec", "VXClose");
}

TEST_F(DataFiles, DamagedFreeChain) {
  DataFile f;
  int32_t n;
  // FreeHead beyond the file: the header is named.
  SetFileBytes("T.DAT", Header(9, 1, 0, 20) + Record('1', 20));
  // Opening does not check the chain; the bad head comes to light when AddRec wants to use it.
  OpenFile(f, "T.DAT", 20);
  EXPECT_FATAL(AddRec(f, n, Record('x', 20).data()), "Error 100: Disk read error", "T.DAT", 0, "AddRec");
  CloseFile(f);
  // A link beyond the file, and a link to itself: the record holding it is named.
  for (int32_t link : {7, 2, -2}) {
    SCOPED_TRACE(link);
    // The file holds records 0 to 2, so link 7 points past its end and link 2 back to its own
    // record. Only -1 ends the chain, so -2 is damage as well.
    SetFileBytes("T.DAT", Header(2, 2, 0, 20) + Record('1', 20) + Le32(link) + Record('2', 16));
    OpenFile(f, "T.DAT", 20);
    EXPECT_FATAL(AddRec(f, n, Record('x', 20).data()), "Error 100: Disk read error", "T.DAT", 2, "AddRec");
    CloseFile(f);
  }
}

}  // namespace
