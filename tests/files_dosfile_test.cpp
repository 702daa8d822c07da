// The DOS-style file layer: result codes, names matched without regard to case, record transfers,
// text lines with every kind of line end, and the fault seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ground/dosfile.h"

namespace {

// A file that cannot be opened also gives an empty string, so comparing with "" does not by itself
// show that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Asks the system for the exact spelling, past the layer's case matching, so a test can tell which
// spelling is on disk.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class DosFileTest : public ::testing::Test {
 protected:
  // Both spellings go, since a leftover rec.dat would be matched and reused where a test expects
  // REC.DAT to be created. Faults are cleared here and in TearDown, so one that was armed but not
  // reached cannot fire in a later test.
  void SetUp() override {
    ClearFileFaults();
    for (const char* n : {"REC.DAT", "rec.dat", "Mixed.Dat", "MIXED.DAT", "NEWFILE.BIN", "LINES.TXT"})
      std::remove(n);
  }
  void TearDown() override { ClearFileFaults(); }
};

TEST_F(DosFileTest, RecordsRoundTripAndReportDosCodes) {
  DosFile f;
  ASSERT_EQ(DosRewrite(f, "rec.dat", 4), 0);
  EXPECT_TRUE(Exists("REC.DAT")) << "a new name is created in upper case";
  int moved = -1;
  // Seeking past the end of the empty file is allowed. With 4-byte records, CCCC lands at bytes 8
  // to 11 and DDDD at 12 to 15; record 0 is filled afterwards and record 1 stays a gap that reads
  // as zeros.
  ASSERT_EQ(DosSeek(f, 2), 0);
  ASSERT_EQ(DosWrite(f, "CCCC", moved), 0);
  EXPECT_EQ(moved, 1);
  ASSERT_EQ(DosWrite(f, "DDDD", moved), 0);  // the position advanced to record 3
  ASSERT_EQ(DosSeek(f, 0), 0);
  ASSERT_EQ(DosWrite(f, "AAAA", moved), 0);
  int32_t records = 0;
  ASSERT_EQ(DosFileSize(f, records), 0);
  EXPECT_EQ(records, 4);
  char buf[5] = {};
  ASSERT_EQ(DosSeek(f, 3), 0);
  ASSERT_EQ(DosRead(f, buf, moved), 0);
  EXPECT_EQ(moved, 1);
  EXPECT_STREQ(buf, "DDDD");
  EXPECT_EQ(DosRead(f, buf, moved), 100) << "read past the end";
  EXPECT_EQ(moved, 0);
  ASSERT_EQ(DosSeek(f, 2), 0);
  char two[3] = {};
  // Here moved counts bytes, 2 of the record's 4, whereas DosRead and DosWrite count whole
  // records.
  ASSERT_EQ(DosReadBytes(f, two, 2, moved), 0);
  EXPECT_EQ(moved, 2);
  EXPECT_STREQ(two, "CC");
  EXPECT_EQ(DosSeek(f, -1), 100);
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_FALSE(DosIsOpen(f));
  // The length 16 is given because the literal holds zero bytes, at which a plain conversion would
  // stop.
  EXPECT_EQ(Slurp("REC.DAT"), std::string("AAAA\0\0\0\0CCCCDDDD", 16));

  // A file that is not open.
  EXPECT_EQ(DosSeek(f, 0), 103);
  EXPECT_EQ(DosRead(f, buf, moved), 103);
  EXPECT_EQ(DosWrite(f, buf, moved), 103);
  EXPECT_EQ(DosClose(f), 103);

  DosFile g;
  EXPECT_EQ(DosReset(g, "NO_SUCH.DAT", 4), 2);
  EXPECT_FALSE(DosIsOpen(g));
  EXPECT_EQ(g.Name, "NO_SUCH.DAT");
  // A missing directory gives 2 like a missing file; 3 comes when an ordinary file stands where a
  // directory is needed, as in REC.DAT/x below.
  EXPECT_EQ(DosReset(g, "no_dir/x.dat", 4), 2);
  Spit("REC.DAT", "x");
  EXPECT_EQ(DosReset(g, "REC.DAT/x", 4), 3);
  mkdir("ADIR", 0755);
  EXPECT_EQ(DosReset(g, "ADIR", 4), 5);
  EXPECT_EQ(DosErase("NO_SUCH.DAT"), 2);
}

TEST_F(DosFileTest, NamesMatchWithoutRegardToCase) {
  Spit("Mixed.Dat", "1234");
  DosFile f;
  ASSERT_EQ(DosReset(f, "MIXED.DAT", 2), 0);
  EXPECT_EQ(f.Name, "MIXED.DAT") << "reports show the name as passed";
  int32_t records = 0;
  DosFileSize(f, records);
  EXPECT_EQ(records, 2);
  DosClose(f);
  // A rewrite also looks for an existing entry in another case, so Mixed.Dat is emptied and keeps
  // its spelling, and no second file appears beside it.
  ASSERT_EQ(DosRewrite(f, "mixed.DAT", 2), 0);  // truncates the existing entry
  DosClose(f);
  EXPECT_EQ(Slurp("Mixed.Dat"), "");
  EXPECT_FALSE(Exists("MIXED.DAT"));
  EXPECT_EQ(DosErase("MIXED.dat"), 0);
  EXPECT_FALSE(Exists("Mixed.Dat"));
}

TEST_F(DosFileTest, ReadOnlyOpenRefusesWrites) {
  Spit("REC.DAT", "abcd");
  DosFile f;
  ASSERT_EQ(DosReset(f, "rec.dat", 4, true), 0);
  int moved = 0;
  DosSeek(f, 0);
  EXPECT_NE(DosWrite(f, "zzzz", moved), 0);
  EXPECT_EQ(moved, 0);
  DosClose(f);
  EXPECT_EQ(Slurp("REC.DAT"), "abcd");
}

TEST_F(DosFileTest, TextLinesEndAtCrLfCrOrLfAndCtrlZEndsTheText) {
  // Rows without a fourth value take maxLen 75. In the cut row, 6789 is dropped and does not come
  // back as a line of its own. The Ctrl-Z literal is split because the c after \x1A would
  // otherwise be read as another hex digit.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    size_t maxLen = 75;
  } cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"lf", "one\ntwo\n", {"one", "two"}},
      {"cr", "one\rtwo\r", {"one", "two"}},
      {"lf cr is two ends", "one\n\rtwo", {"one", "", "two"}},
      {"lone lf in crlf", "a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"no final end", "last", {"last"}},
      {"ctrl-z ends", "a\r\nb\x1A" "c\r\n", {"a", "b"}},
      {"blank lines", "\r\n\r\nx", {"", "", "x"}},
      {"empty", "", {}},
      {"cut to 5", "123456789\nab", {"12345", "ab"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spit("LINES.TXT", c.bytes);
    DosText t;
    ASSERT_EQ(TextReset(t, "lines.txt"), 0);
    std::vector<std::string> got;
    std::string line;
    // Asking for the end before reading is what gives no lines for an empty text, and no extra
    // blank line after a final line end.
    while (!TextEof(t)) {
      ASSERT_EQ(TextReadLine(t, line, c.maxLen), 0);
      got.push_back(line);
      // Stops a reader that does not reach the end; the longest expected list has three lines.
      ASSERT_LT(got.size(), 10u);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(TextClose(t), 0);
  }
}

TEST_F(DosFileTest, TextLinesAcrossTheReadAheadBoundary) {
  // A CR LF split by the 64 KiB read-ahead is still one line end.
  std::string bytes(65535, 'x');
  // The CR is byte 65,536, the last of the first block, and the LF opens the next one. Were that
  // LF taken as a line end of its own, the second read would give "" and not "next".
  bytes += "\r\nnext\r\n";
  Spit("LINES.TXT", bytes);
  DosText t;
  ASSERT_EQ(TextReset(t, "LINES.TXT"), 0);
  std::string line;
  ASSERT_EQ(TextReadLine(t, line, 100000), 0);
  EXPECT_EQ(line.size(), 65535u);
  ASSERT_EQ(TextReadLine(t, line, 100), 0);
  EXPECT_EQ(line, "next");
  EXPECT_TRUE(TextEof(t));
  TextClose(t);
  EXPECT_EQ(TextReset(t, "NONE.TXT"), 2);
}

TEST_F(DosFileTest, AReadFailingWhileLookingAheadIsNotTheEndOfTheText) {
  // The first line fills the 64 KiB read-ahead exactly, so TextEof must read again; that read
  // fails (the descriptor is gone) and must come out of the next TextReadLine, not as the end.
  std::string bytes(65534, 'x');
  bytes += "\r\nnext\r\n";
  Spit("LINES.TXT", bytes);
  DosText t;
  ASSERT_EQ(TextReset(t, "LINES.TXT"), 0);
  std::string line;
  ASSERT_EQ(TextReadLine(t, line, 100000), 0);
  // Closed behind the reader's back: 65,534 characters plus CR LF are exactly 65,536 bytes, so
  // nothing is left in memory and the next look ahead needs the descriptor.
  close(t.Fd);
  EXPECT_FALSE(TextEof(t));
  // Asked twice because asking must not use up the pending failure; the read below still has to
  // report it as 6, invalid handle.
  EXPECT_FALSE(TextEof(t));
  EXPECT_EQ(TextReadLine(t, line, 100), 6);
  // The descriptor is already closed, and its number may be given to another file, so t must not
  // keep it.
  t.Fd = -1;
}

TEST_F(DosFileTest, FaultSeamFailsTheNthOperationOnce) {
  DosFile f;
  ASSERT_EQ(DosRewrite(f, "REC.DAT", 4), 0);
  int moved = 0;
  // Counting starts when the fault is armed: the first write from here passes and the second gives
  // 101. The failed write does not advance the position, so cccc takes record 1, as the final
  // aaaacccc shows.
  FailNthFileOp(FileOp::Write, 2, 101);
  EXPECT_EQ(DosWrite(f, "aaaa", moved), 0);
  EXPECT_EQ(DosWrite(f, "bbbb", moved), 101);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(DosWrite(f, "cccc", moved), 0) << "the fault fires once";
  FailNthFileOp(FileOp::Seek, 1, 6);
  EXPECT_EQ(DosSeek(f, 0), 6);
  FailNthFileOp(FileOp::Read, 1, 100);
  char buf[4];
  DosSeek(f, 0);
  EXPECT_EQ(DosRead(f, buf, moved), 100);
  // The failed read left the position at record 0, so the same call now succeeds and the next one
  // reads record 1.
  EXPECT_EQ(DosRead(f, buf, moved), 0);
  // The count already includes earlier reads, so the difference is compared.
  long before = FileOpsDone(FileOp::Read);
  DosRead(f, buf, moved);
  EXPECT_EQ(FileOpsDone(FileOp::Read), before + 1);
  FailNthFileOp(FileOp::Close, 1, 5);
  EXPECT_EQ(DosClose(f), 5);
  EXPECT_FALSE(DosIsOpen(f)) << "a failed close still releases the handle";
  FailNthFileOp(FileOp::Open, 1, 4);
  EXPECT_EQ(DosReset(f, "REC.DAT", 4), 4);
  // The failure comes before the existing file is truncated; its eight bytes are still there at
  // the end.
  FailNthFileOp(FileOp::Create, 1, 5);
  EXPECT_EQ(DosRewrite(f, "REC.DAT", 4), 5);
  FailNthFileOp(FileOp::Erase, 1, 5);
  EXPECT_EQ(DosErase("REC.DAT"), 5);
  EXPECT_TRUE(Exists("REC.DAT"));
  EXPECT_EQ(Slurp("REC.DAT"), "aaaacccc");
}

}  // namespace
