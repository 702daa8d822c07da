// Failing disks: every read, write, seek and close of a builder run, and of the viewer's connect,
// lookups and shutdown, is made to fail in turn through the file layer's seam. Each run must end in
// the defined report (the run-time error with the failing code, or the engine's fatal report
// naming it), never return as if it had worked, never crash or hang; afterwards a clean builder run
// rebuilds the archive byte for byte, and the viewer, which never writes, never changes a byte of a
// good archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builder/convert.h"
#include "builder/output.h"
#include "console/system.h"
#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "engine/indexfile.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/mini_archive.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/linelist.h"
#include "viewer/browser/lookup.h"

namespace {

const char* const ArchiveNames[3] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"};

struct FaultKind {
  FileOp Op;
  const char* Name;
  int Code;
};
// The codes the platform gives for each kind of failure.
const FaultKind Kinds[] = {
    {FileOp::Read, "read", 100}, {FileOp::Write, "write", 101}, {FileOp::Seek, "seek", 6}, {FileOp::Close, "close", 6}};

// A source of `entries` entries of three lines (one a reference) under two titles each: enough
// titles for an index of more pages than the page buffer holds, so that pages are written back
// and read again during the build.
std::string Source(int entries) {
  std::string s = "{ generated\r\n";
  for (int i = 0; i < entries; i++) {
    std::string n = std::to_string(i * 7919 % 100003);
    s += "Voce " + n + ", prima riga\r\n\r\n#Voce " + std::to_string((i + 1) * 7919 % 100003) + "\r\n";
    s += "@Voce " + n + "\r\n@Alias " + n + " \x85\r\n\r\n";
  }
  return s + "\r\n";
}

void DropDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// What a run cut short leaves open: closed here so that the sweep does not run out of handles.
void DropOpenFiles() {
  DropDescriptor(Builder.Source.Fd);
  DropDescriptor(Builder.LineFile.Fd);
  DropDescriptor(Builder.Archive.Data.OsFile.Fd);
  DropDescriptor(Builder.Archive.Index.File.OsFile.Fd);
  DropDescriptor(Browser.ArchiveTable.Data.OsFile.Fd);
  DropDescriptor(Browser.ArchiveTable.Index.File.OsFile.Fd);
  DropDescriptor(Browser.LineFile.Fd);
}

struct RunResult {
  int Code = -1;        // -1: returned
  std::string Stdout;   // the run-time error report goes here
  bool Fatal = false;   // VORBEX.ERR written
  std::string ErrorLine;
};

RunResult RunFaulty(const std::function<void()>& body) {
  RemoveFile(ErrorFileName);
  RunResult r;
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  r.Code = RunProgram(body);
  std::fflush(stdout);
  r.Stdout = ::testing::internal::GetCapturedStdout();
  ClearFileFaults();
  DropOpenFiles();
  r.Fatal = FileExists(ErrorFileName);
  if (r.Fatal) {
    std::vector<std::string> lines = ReportLines();
    if (lines.size() > 2) r.ErrorLine = lines[2];
  }
  return r;
}

std::string RunBuild() {
  InitEngine();
  Builder = BuilderState{};
  std::string console;
  BuilderOutput.Capture = &console;
  RunBuilder();
  BuilderOutput.Capture = nullptr;
  return console;
}

// The defined report of a failure of the given code: the run-time error (exit code the DOS code,
// "Runtime error <code> at XXXX:XXXX") or the fatal report (exit code 0, VORBEX.ERR naming the code).
::testing::AssertionResult EndedInReport(const RunResult& r, int code) {
  if (r.Code == -1) return ::testing::AssertionFailure() << "the run returned as if nothing had failed";
  if (r.Fatal) {
    if (r.Code != 1) return ::testing::AssertionFailure() << "fatal report but exit code " << r.Code;
    if (r.ErrorLine.rfind("Error " + std::to_string(code) + ":", 0) != 0)
      return ::testing::AssertionFailure() << "fatal report names " << r.ErrorLine;
    return ::testing::AssertionSuccess();
  }
  std::string want = "Runtime error " + std::to_string(code) + " at ";
  if (r.Code != code || r.Stdout.rfind(want, 0) != 0 || r.Stdout.size() != want.size() + 10)
    return ::testing::AssertionFailure() << "exit code " << r.Code << ", output [" << r.Stdout << "]";
  return ::testing::AssertionSuccess();
}

// The operations to fail of a kind done `total` times in a clean run: each of them in turn. Under
// AddressSanitizer the builder's sweep would take half a minute (a run is a build up to the failing
// operation), so there the first and last 40 fail and every 5th between them, which still meets
// every kind of transfer (source lines, line records, data records, page write-backs and reads).
std::vector<int> Picks(long total) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr long Stride = 5;
#else
  constexpr long Stride = 1;
#endif
  std::vector<int> n;
  for (long i = 1; i <= total; i++)
    if (i <= 40 || i > total - 40 || i % Stride == 0) n.push_back(static_cast<int>(i));
  return n;
}

// Thousands of builds: on a memory file system when there is one.
struct ScratchDirectory {
  std::filesystem::path Saved = std::filesystem::current_path(), Dir;
  ScratchDirectory() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : Saved.string();
    std::string templ = base + "/vaga-disk-XXXXXX";
    if (mkdtemp(templ.data())) Dir = templ;
    if (!Dir.empty()) std::filesystem::current_path(Dir);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(Saved);
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }
};

class FailingDisk : public HeadlessTest {
 protected:
  std::unique_ptr<ScratchDirectory> Scratch;
  void SetUp() override {
    HeadlessTest::SetUp();
    Scratch = std::make_unique<ScratchDirectory>();
    SetFatalHooks(FatalHooks{});
    ForceFreeMemory(1L << 30);
    ClearFileFaults();
  }
  void TearDown() override {
    ClearFileFaults();
    ClearLineList(Browser.IndexList);
    Browser = BrowserState{};
    ForceFreeMemory(-1);
    Scratch.reset();
    HeadlessTest::TearDown();
  }
};

TEST_F(FailingDisk, EveryBuilderOperationFailingEndsInTheReportAndACleanRunRebuilds) {
  SetFileBytes("VAGA.TXT", Source(330));
  long before[4];
  for (int k = 0; k < 4; k++) before[k] = FileOpsDone(Kinds[k].Op);
  std::string console = RunBuild();
  long totals[4];
  for (int k = 0; k < 4; k++) totals[k] = FileOpsDone(Kinds[k].Op) - before[k];
  ASSERT_NE(console.find("\n330\n"), std::string::npos) << console.substr(console.size() - 200);
  std::vector<std::string> good;
  for (const char* n : ArchiveNames) good.push_back(FileBytes(n));
  ASSERT_GT(good[2].size(), 25u * 3197) << "the index must outgrow the page buffer";

  for (int k = 0; k < 4; k++) {
    const FaultKind& kind = Kinds[k];
    long total = totals[k];
    SCOPED_TRACE(kind.Name);
    ASSERT_GT(total, 0);
    std::printf("builder: %ld %s operations, %zu of them failed in turn\n", total, kind.Name, Picks(total).size());
    int failures = 0;
    for (int n : Picks(total)) {
      RunResult r = RunFaulty([&] {
        FailNthFileOp(kind.Op, n, kind.Code);
        RunBuild();
      });
      EXPECT_TRUE(EndedInReport(r, kind.Code)) << kind.Name << " " << n << " of " << total;
      if (HasFailure() && ++failures > 5) FAIL() << "giving up on " << kind.Name;
    }
    // The next clean run builds the same archive again.
    ASSERT_EQ(RunBuild(), console);
    for (int i = 0; i < 3; i++) ASSERT_EQ(FileBytes(ArchiveNames[i]), good[i]) << ArchiveNames[i];
  }
}

// The viewer's side: connect, look every title up (with one missing title for the fallback), and
// close as the shutdown does.
void ReadWholeArchive() {
  ConnectArchive(ArchiveBaseName, Browser.IndexList, Browser.Connected);
  // The lists go with the run however it ends (the program would exit; the test goes on).
  struct Lists {
    LineList Text{}, Refs{};
    ~Lists() {
      ClearLineList(Text);
      ClearLineList(Refs);
    }
  } lists;
  LineList& text = lists.Text;
  LineList& refs = lists.Refs;
  std::vector<std::string> titles;
  for (const LineNode* p = Browser.IndexList.First; p; p = p->Next) titles.push_back(p->Text);
  titles.push_back("Manca");
  for (const std::string& t : titles) {
    EntryRecord e;
    e.Title = t;
    ScriptRandom({50, 10});  // no network message; the fallback "Zorn"
    LookUpEntry(e, text, refs);
  }
  CloseArchive();
}

TEST_F(FailingDisk, EveryViewerOperationFailingEndsInTheReportAndTheArchiveStaysWhole) {
  InitEngine();
  std::vector<MiniEntry> entries = {{{"Zorn"}, {"Zorn", "#Ondessa"}},
                                    {{"Ondessa"}, {"Ondessa", "", "#Zorn"}},
                                    {{"Spazzolino da denti"}, {}}};
  for (int i = 0; i < 120; i++)
    entries.push_back({{"Titolo " + std::to_string(i * 37 % 1000)}, {"riga " + std::to_string(i), "#Zorn"}});
  WriteMiniArchive(entries);
  std::vector<std::string> good;
  for (const char* n : ArchiveNames) good.push_back(FileBytes(n));

  long before[4];
  for (int k = 0; k < 4; k++) before[k] = FileOpsDone(Kinds[k].Op);
  InitEngine();
  RunResult clean = RunFaulty(ReadWholeArchive);
  long totals[4];
  for (int k = 0; k < 4; k++) totals[k] = FileOpsDone(Kinds[k].Op) - before[k];
  ASSERT_EQ(clean.Code, -1) << clean.Stdout;
  ClearLineList(Browser.IndexList);
  Browser = BrowserState{};

  for (int k = 0; k < 4; k++) {
    const FaultKind& kind = Kinds[k];
    long total = totals[k];
    SCOPED_TRACE(kind.Name);
    std::printf("viewer: %ld %s operations, %zu of them failed in turn\n", total, kind.Name, Picks(total).size());
    if (kind.Op == FileOp::Write) {
      EXPECT_EQ(total, 0) << "the viewer opens its archive for reading only and writes nothing";
    }
    for (int n : Picks(total)) {
      InitEngine();
      RunResult r = RunFaulty([&] {
        FailNthFileOp(kind.Op, n, kind.Code);
        ReadWholeArchive();
      });
      EXPECT_TRUE(EndedInReport(r, kind.Code)) << kind.Name << " " << n << " of " << total;
      ClearLineList(Browser.IndexList);
      Browser = BrowserState{};
      for (int i = 0; i < 3; i++) ASSERT_EQ(FileBytes(ArchiveNames[i]), good[i]) << ArchiveNames[i] << " after " << n;
    }
  }
  InitEngine();
  EXPECT_EQ(RunFaulty(ReadWholeArchive).Code, -1);
}

}  // namespace
