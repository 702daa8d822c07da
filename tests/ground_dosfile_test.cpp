// The DOS-style file layer: result codes, names matched without regard to case, record transfers,
// text lines with every kind of line end, only plain files opened and never a wait, the locks
// between programs, and the fault seam.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ground/dosfile.h"
#include "tests/support/files.h"
#include "tests/support/timing.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class DosFileTest : public ::testing::Test {
 protected:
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
  ASSERT_EQ(DosReadBytes(f, two, 2, moved), 0);
  EXPECT_EQ(moved, 2);
  EXPECT_STREQ(two, "CC");
  EXPECT_EQ(DosSeek(f, -1), 100);
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_FALSE(DosIsOpen(f));
  EXPECT_EQ(FileBytes("REC.DAT"), std::string("AAAA\0\0\0\0CCCCDDDD", 16));

  // A file that is not open.
  EXPECT_EQ(DosSeek(f, 0), 103);
  EXPECT_EQ(DosRead(f, buf, moved), 103);
  EXPECT_EQ(DosWrite(f, buf, moved), 103);
  EXPECT_EQ(DosClose(f), 103);

  DosFile g;
  EXPECT_EQ(DosReset(g, "NO_SUCH.DAT", 4), 2);
  EXPECT_FALSE(DosIsOpen(g));
  EXPECT_EQ(g.Name, "NO_SUCH.DAT");
  EXPECT_EQ(DosReset(g, "no_dir/x.dat", 4), 2);
  SetFileBytes("REC.DAT", "x");
  EXPECT_EQ(DosReset(g, "REC.DAT/x", 4), 3);
  mkdir("ADIR", 0755);
  EXPECT_EQ(DosReset(g, "ADIR", 4), 5);
  EXPECT_EQ(DosErase("NO_SUCH.DAT"), 2);
}

// Several records in one transfer: written at the position, which moves past them; one operation
// for the fault seam; refused by a file opened for reading only.
TEST_F(DosFileTest, RecordsWrittenInOneTransfer) {
  DosFile f;
  ASSERT_EQ(DosRewrite(f, "rec.dat", 4), 0);
  int moved = -1;
  ASSERT_EQ(DosWrite(f, "AAAA", moved), 0);
  long writes = FileOpsDone(FileOp::Write);
  ASSERT_EQ(DosWriteRecords(f, "BBBBCCCCDDDD", 3, moved), 0);
  EXPECT_EQ(moved, 3);
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes + 1);
  ASSERT_EQ(DosWrite(f, "EEEE", moved), 0);  // the position moved past the three
  ASSERT_EQ(DosWriteRecords(f, "", 0, moved), 0);
  EXPECT_EQ(moved, 0);
  FailNthFileOp(FileOp::Write, 1, 101);
  EXPECT_EQ(DosWriteRecords(f, "FFFFGGGG", 2, moved), 101);
  EXPECT_EQ(moved, 0);
  ASSERT_EQ(DosClose(f), 0);
  EXPECT_EQ(FileBytes("REC.DAT"), "AAAABBBBCCCCDDDDEEEE");
  ASSERT_EQ(DosReset(f, "REC.DAT", 4, true), 0);
  EXPECT_EQ(DosWriteRecords(f, "HHHH", 1, moved), 5);
  ASSERT_EQ(DosClose(f), 0);
  EXPECT_EQ(FileBytes("REC.DAT"), "AAAABBBBCCCCDDDDEEEE");
}

TEST_F(DosFileTest, TextLinesTakenInPiecesKeepTheirRules) {
  // Long runs between line ends, a line cut to its length across the read-ahead, a Ctrl-Z inside.
  std::string bytes = std::string(70000, 'a') + "\rb\n\ncc" + std::string(3, 'd') + "\x1A" + "rest\n";
  SetFileBytes("LINES.TXT", bytes);
  DosText t;
  ASSERT_EQ(TextReset(t, "LINES.TXT"), 0);
  std::string line;
  ASSERT_EQ(TextReadLine(t, line, 75), 0);
  EXPECT_EQ(line, std::string(75, 'a'));
  ASSERT_EQ(TextReadLine(t, line, 75), 0);
  EXPECT_EQ(line, "b");
  ASSERT_EQ(TextReadLine(t, line, 75), 0);
  EXPECT_EQ(line, "");
  ASSERT_EQ(TextReadLine(t, line, 4), 0);
  EXPECT_EQ(line, "ccdd");
  EXPECT_TRUE(TextEof(t));
  TextClose(t);
}

TEST_F(DosFileTest, NamesMatchWithoutRegardToCase) {
  SetFileBytes("Mixed.Dat", "1234");
  DosFile f;
  ASSERT_EQ(DosReset(f, "MIXED.DAT", 2), 0);
  EXPECT_EQ(f.Name, "MIXED.DAT") << "reports show the name as passed";
  int32_t records = 0;
  DosFileSize(f, records);
  EXPECT_EQ(records, 2);
  DosClose(f);
  ASSERT_EQ(DosRewrite(f, "mixed.DAT", 2), 0);  // truncates the existing entry
  DosClose(f);
  EXPECT_EQ(FileBytes("Mixed.Dat"), "");
  EXPECT_FALSE(Exists("MIXED.DAT"));
  EXPECT_EQ(DosErase("MIXED.dat"), 0);
  EXPECT_FALSE(Exists("Mixed.Dat"));
}

TEST_F(DosFileTest, ReadOnlyOpenRefusesWrites) {
  SetFileBytes("REC.DAT", "abcd");
  DosFile f;
  ASSERT_EQ(DosReset(f, "rec.dat", 4, true), 0);
  EXPECT_TRUE(f.ReadOnly);
  int moved = 0;
  DosSeek(f, 0);
  EXPECT_EQ(DosWrite(f, "zzzz", moved), 5);  // access denied, as DOS said for a read-only handle
  EXPECT_EQ(DosReason(5), "opened for reading only");
  EXPECT_EQ(moved, 0);
  char buf[4];
  EXPECT_EQ(DosRead(f, buf, moved), 0);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  DosClose(f);
  EXPECT_EQ(FileBytes("REC.DAT"), "abcd");
  ASSERT_EQ(DosReset(f, "rec.dat", 4), 0);
  EXPECT_FALSE(f.ReadOnly);
  DosClose(f);
}

// A pipe with no writer (on which an ordinary open waits for ever), a folder or a device in the
// place of a file: every way of opening one refuses it at once with 5, "not a regular file", holds
// no handle and empties nothing.
TEST_F(DosFileTest, OnlyPlainFilesAreOpenedAndNothingWaits) {
  std::remove("PIPE.DAT");
  rmdir("FOLDER.DAT");
  ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);
  ASSERT_EQ(mkdir("FOLDER.DAT", 0755), 0);
  auto start = std::chrono::steady_clock::now();
  for (const char* name : {"PIPE.DAT", "FOLDER.DAT", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(name);
    DosFile f;
    EXPECT_EQ(DosReset(f, name, 4), 5);
    EXPECT_EQ(DosReason(5), "not a regular file");
    EXPECT_EQ(DosReset(f, name, 4, true), 5);
    EXPECT_EQ(DosReason(5), "not a regular file");
    EXPECT_EQ(DosRewrite(f, name, 4), 5);
    EXPECT_EQ(DosReason(5), "not a regular file");
    EXPECT_FALSE(DosIsOpen(f));
    DosText t;
    EXPECT_EQ(TextReset(t, name), 5);
    EXPECT_EQ(DosReason(5), "not a regular file");
    EXPECT_EQ(t.Fd, -1);
    DosLock lock;
    EXPECT_EQ(DosLockFile(lock, name), 5);
    EXPECT_EQ(lock.Fd, -1);
    EXPECT_EQ(DosCheckPlain(name), 5);
  }
  EXPECT_LT(MsSince(start), 3000.0);  // an open that waits on the pipe would never end
  struct stat st;
  ASSERT_EQ(lstat("PIPE.DAT", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::remove("PIPE.DAT");
  rmdir("FOLDER.DAT");
}

// One holder of a lock file at a time (a second open of it is refused even in the same program, as
// another program's would be); removing it as the holder lets go leaves the name free for the next.
TEST_F(DosFileTest, LockFileHasOneHolder) {
  std::remove("BUILD.LCK");
  DosLock a, b;
  ASSERT_EQ(DosLockFile(a, "BUILD.LCK"), 0);
  EXPECT_TRUE(Exists("BUILD.LCK"));
  EXPECT_EQ(DosLockFile(b, "BUILD.LCK"), LockViolation);
  EXPECT_EQ(DosReason(LockViolation), "locked by another program");
  EXPECT_EQ(b.Fd, -1);
  DosUnlockAndRemove(a);
  EXPECT_EQ(a.Fd, -1);
  EXPECT_FALSE(Exists("BUILD.LCK"));
  DosUnlockAndRemove(a);  // nothing held: nothing removed
  ASSERT_EQ(DosLockFile(b, "BUILD.LCK"), 0);
  DosUnlock(b);  // let go without removing: the file left behind locks again at once
  EXPECT_TRUE(Exists("BUILD.LCK"));
  ASSERT_EQ(DosLockFile(a, "BUILD.LCK"), 0);
  DosUnlockAndRemove(a);
}

// What a hostile folder may hold where a program writes a whole file or takes its lock: a link to
// a file of the user's elsewhere (followed, it would be overwritten), a dangling link (followed, it
// would create its target), a link in another case, a folder, a pipe. Each is refused with 5 "not a
// regular file"; the victim keeps its bytes, no target appears, and nothing is left beside it.
TEST_F(DosFileTest, WholeFilesAndLocksNeverGoThroughALink) {
  mkdir("elsewhere", 0755);
  mkdir("hostile", 0755);
  struct Case {
    const char* What;
    const char* Planted;  // in hostile/
    const char* Kind;     // "link", "dangling", "folder", "pipe"
  } cases[] = {
      {"a link", "OUT.ERR", "link"},
      {"a link named in small letters", "out.err", "link"},
      {"a dangling link", "OUT.ERR", "dangling"},
      {"a folder", "OUT.ERR", "folder"},
      {"a pipe", "Out.Err", "pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetFileBytes("elsewhere/victim", "the user's own bytes");
    std::remove("elsewhere/target");
    std::string planted = std::string("hostile/") + c.Planted;
    std::string kind = c.Kind;
    if (kind == "link") {
      ASSERT_EQ(symlink("../elsewhere/victim", planted.c_str()), 0);
    }
    if (kind == "dangling") {
      ASSERT_EQ(symlink("../elsewhere/target", planted.c_str()), 0);
    }
    if (kind == "folder") {
      ASSERT_EQ(mkdir(planted.c_str(), 0755), 0);
    }
    if (kind == "pipe") {
      ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
    }
    EXPECT_EQ(DosReplaceWhole("hostile/OUT.ERR", "report\r\n"), DosAccessDenied);
    EXPECT_EQ(DosReason(DosAccessDenied), "not a regular file");
    DosLock lock;
    std::string lockName = std::string("hostile/") + c.Planted;
    EXPECT_EQ(DosLockFile(lock, lockName), DosAccessDenied);
    EXPECT_EQ(DosReason(DosAccessDenied), "not a regular file");
    EXPECT_EQ(lock.Fd, -1);
    EXPECT_EQ(FileBytes("elsewhere/victim"), "the user's own bytes");
    EXPECT_FALSE(Exists("elsewhere/target"));
    int entries = 0;
    for (DIR* d = opendir("hostile"); d;) {
      dirent* e = readdir(d);
      if (!e) {
        closedir(d);
        break;
      }
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") entries++;
    }
    EXPECT_EQ(entries, 1) << "only what was planted";
    if (kind == "folder")
      rmdir(planted.c_str());
    else
      std::remove(planted.c_str());
  }
  std::remove("elsewhere/victim");
  rmdir("elsewhere");
  rmdir("hostile");
}

// A private folder is entered only as itself: not through a link to one, nor when others may
// enter it, and never when it is a file.
TEST_F(DosFileTest, AnOwnFolderIsEnteredOnlyWhenItIsOneAndOnlyOurs) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  mkdir("mine", 0700);
  chmod("mine", 0700);
  mkdir("shared", 0755);
  chmod("shared", 0755);
  ASSERT_EQ(symlink("mine", "link-to-mine"), 0);
  SetFileBytes("plain", "x");
  for (const char* refused : {"link-to-mine", "shared", "plain"}) {
    EXPECT_EQ(DosEnterOwnFolder(refused), DosAccessDenied) << refused;
    EXPECT_EQ(DosReason(DosAccessDenied), "not a folder of this user's alone") << refused;
  }
  EXPECT_EQ(DosEnterOwnFolder("missing"), DosFileNotFound);
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, before);
  ASSERT_EQ(DosEnterOwnFolder("mine"), 0);
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), std::string(before) + "/mine");
  ASSERT_EQ(chdir(before), 0);
  for (const char* n : {"link-to-mine", "plain"}) std::remove(n);
  rmdir("mine");
  rmdir("shared");
}

// A whole file replaces the one of its name (found ignoring case) or is created in upper case; a
// failed create or write leaves the old file as it was and nothing beside it.
TEST_F(DosFileTest, AWholeFileReplacesTheOldOneOrLeavesIt) {
  std::remove("OUT.ERR");
  ASSERT_EQ(DosReplaceWhole("out.err", "first"), 0);
  EXPECT_EQ(FileBytes("OUT.ERR"), "first");
  SetFileBytes("OUT.ERR", std::string(5000, 'x'));
  ASSERT_EQ(DosReplaceWhole("Out.Err", "second"), 0);
  EXPECT_EQ(FileBytes("OUT.ERR"), "second") << "replaced, not extended";
  for (FileOp op : {FileOp::Create, FileOp::Write}) {
    FailNthFileOp(op, 1, DosWriteError);
    EXPECT_EQ(DosReplaceWhole("OUT.ERR", "third"), DosWriteError);
    EXPECT_EQ(FileBytes("OUT.ERR"), "second");
  }
  int entries = 0;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) entries += std::string(e->d_name).find("OUT.ERR") != std::string::npos;
    closedir(d);
  }
  EXPECT_EQ(entries, 1) << "no new file left beside it";
  EXPECT_EQ(DosReplaceWhole("no-such-folder/OUT.ERR", "x"), DosFileNotFound);
  std::remove("OUT.ERR");
}

// A folder's lock: readers share it, a writer has it alone; a wait gives up after its time, or ends
// as soon as the holder lets go.
TEST_F(DosFileTest, FolderLockSharedOrExclusive) {
  rmdir("LOCKED");
  ASSERT_EQ(mkdir("LOCKED", 0755), 0);
  DosLock r1, r2, w;
  ASSERT_EQ(DosLockFolder(r1, "LOCKED", true, 0), 0);
  ASSERT_EQ(DosLockFolder(r2, "LOCKED", true, 0), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosLockFolder(w, "LOCKED", false, 100), LockViolation);
  EXPECT_GE(MsSince(start), 100.0);
  EXPECT_LT(MsSince(start), 3000.0);
  DosUnlock(r1);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DosUnlock(r2);
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosLockFolder(w, "LOCKED", false, 30000), 0);
  EXPECT_LT(MsSince(start), 10000.0);  // well before its time ran out
  later.join();
  EXPECT_EQ(DosLockFolder(r1, "LOCKED", true, 20), LockViolation);
  DosUnlock(w);
  EXPECT_EQ(DosLockFolder(r1, "LOCKED", true, 0), 0);
  DosUnlock(r1);
  EXPECT_EQ(DosLockFolder(r1, "NO_SUCH_FOLDER", true, 0), 2);
  EXPECT_EQ(r1.Fd, -1);
  rmdir("LOCKED");
}

TEST_F(DosFileTest, TextLinesEndAtCrLfCrOrLfAndCtrlZEndsTheText) {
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
    SetFileBytes("LINES.TXT", c.bytes);
    DosText t;
    ASSERT_EQ(TextReset(t, "lines.txt"), 0);
    std::vector<std::string> got;
    std::string line;
    while (!TextEof(t)) {
      ASSERT_EQ(TextReadLine(t, line, c.maxLen), 0);
      got.push_back(line);
      ASSERT_LT(got.size(), 10u);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(TextClose(t), 0);
  }
}

TEST_F(DosFileTest, TextLinesAcrossTheReadAheadBoundary) {
  // A CR LF split by the 64 KiB read-ahead is still one line end.
  std::string bytes(65535, 'x');
  bytes += "\r\nnext\r\n";
  SetFileBytes("LINES.TXT", bytes);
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
  SetFileBytes("LINES.TXT", bytes);
  DosText t;
  ASSERT_EQ(TextReset(t, "LINES.TXT"), 0);
  std::string line;
  ASSERT_EQ(TextReadLine(t, line, 100000), 0);
  close(t.Fd);
  EXPECT_FALSE(TextEof(t));
  EXPECT_FALSE(TextEof(t));
  EXPECT_EQ(TextReadLine(t, line, 100), 6);
  t.Fd = -1;
}

TEST_F(DosFileTest, FaultSeamFailsTheNthOperationOnce) {
  DosFile f;
  ASSERT_EQ(DosRewrite(f, "REC.DAT", 4), 0);
  int moved = 0;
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
  EXPECT_EQ(DosRead(f, buf, moved), 0);
  long before = FileOpsDone(FileOp::Read);
  DosRead(f, buf, moved);
  EXPECT_EQ(FileOpsDone(FileOp::Read), before + 1);
  FailNthFileOp(FileOp::Close, 1, 5);
  EXPECT_EQ(DosClose(f), 5);
  EXPECT_FALSE(DosIsOpen(f)) << "a failed close still releases the handle";
  FailNthFileOp(FileOp::Open, 1, 4);
  EXPECT_EQ(DosReset(f, "REC.DAT", 4), 4);
  FailNthFileOp(FileOp::Create, 1, 5);
  EXPECT_EQ(DosRewrite(f, "REC.DAT", 4), 5);
  FailNthFileOp(FileOp::Erase, 1, 5);
  EXPECT_EQ(DosErase("REC.DAT"), 5);
  EXPECT_TRUE(Exists("REC.DAT"));
  EXPECT_EQ(FileBytes("REC.DAT"), "aaaacccc");
}

}  // namespace
