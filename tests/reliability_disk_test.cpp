// Failing disks: every read, write, seek and close of a builder run, and of the viewer's connect,
// lookups and shutdown, is made to fail in turn through the file layer's seam. Each run must end in
// the report that a table names for that kind of operation on that file (the run-time error with
// the failing code, or the engine's fatal report naming it, the file and the call), never return
// as if it had worked, never crash or hang; afterwards a clean builder run rebuilds the archive
// byte for byte, and the viewer, which never writes, never changes a byte of a good archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builder/convert.h"
#include "builder/output.h"
#include "builder/source.h"
#include "builder/warnings.h"
#include "console/system.h"
#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "engine/indexfile.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/mini_archive.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/linelist.h"
#include "viewer/browser/lookup.h"

namespace {

const char* const ArchiveNames[3] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"};

struct FaultKind {
  FileOp Op;
  const char* Name;
  int Code;
  const char* ErrorLine;  // of the fatal report
};
// The codes the platform gives for each kind of failure.
const FaultKind Kinds[] = {{FileOp::Read, "read", 100, "Error 100: Disk read error"},
                           {FileOp::Write, "write", 101, "Error 101: Disk write error"},
                           {FileOp::Seek, "seek", 6, "Error 6: Invalid file handle"},
                           {FileOp::Close, "close", 6, "Error 6: Invalid file handle"}};

// Which report a failing operation must give, by kind of operation and file: the run-time error
// for the ordinary files, the engine's fatal report for the table's files, naming one of the
// calls listed (and, when the call was two or more levels below the table call, one of the table
// calls listed). A failure on a file or of a kind that a table leaves out fails the sweep.
enum class Report { RunTime, Fatal };
struct ExpectedReport {
  FileOp Op;
  const char* File;        // matched without regard to case
  Report Kind;
  const char* Procedures;  // fatal: the calls the report may name, separated by blanks
  const char* Outer;       // fatal: the table calls its "As a result from a call to" line may name
};
using ReportTable = std::vector<ExpectedReport>;

// A builder run: reads VAGA.TXT, writes VAGA.STR, and the table's files through the engine.
const ReportTable BuilderReports = {
    {FileOp::Read, "VAGA.TXT", Report::RunTime, "", ""},
    {FileOp::Read, "VAGA.IDX", Report::Fatal, "GetRec", "VXInsert"},
    {FileOp::Write, "VAGA.STR", Report::RunTime, "", ""},
    {FileOp::Write, "VAGA.DAT", Report::Fatal, "PutRec", "VXCreate VXInsert VXClose"},
    {FileOp::Write, "VAGA.IDX", Report::Fatal, "PutRec", "VXCreate VXInsert VXClose"},
    {FileOp::Seek, "VAGA.TXT", Report::RunTime, "", ""},  // read as bytes while its encoding is decided
    {FileOp::Seek, "VAGA.DAT", Report::Fatal, "PutRec", "VXCreate VXInsert VXClose"},
    {FileOp::Seek, "VAGA.IDX", Report::Fatal, "GetRec PutRec", "VXCreate VXInsert VXClose"},
    {FileOp::Close, "VAGA.TXT", Report::RunTime, "", ""},
    {FileOp::Close, "VAGA.STR", Report::RunTime, "", ""},
    {FileOp::Close, "VAGA.DAT", Report::Fatal, "CloseFile", ""},
    {FileOp::Close, "VAGA.IDX", Report::Fatal, "CloseFile", "VXClose"},
};

// A viewer's connect, lookups and shutdown: reads VAGA.STR, and the table's files through the
// engine, opened for reading only, so that nothing is ever written or sought for a write.
const ReportTable ViewerReports = {
    {FileOp::Read, "VAGA.STR", Report::RunTime, "", ""},
    {FileOp::Read, "VAGA.DAT", Report::Fatal, "OpenFile GetRec", ""},
    {FileOp::Read, "VAGA.IDX", Report::Fatal, "OpenIndex GetRec", "VXRead"},
    {FileOp::Seek, "VAGA.STR", Report::RunTime, "", ""},
    {FileOp::Seek, "VAGA.DAT", Report::Fatal, "OpenFile GetRec", ""},
    {FileOp::Seek, "VAGA.IDX", Report::Fatal, "OpenIndex GetRec", "VXRead"},
    {FileOp::Close, "VAGA.STR", Report::RunTime, "", ""},
    {FileOp::Close, "VAGA.DAT", Report::Fatal, "CloseFile", ""},
    {FileOp::Close, "VAGA.IDX", Report::Fatal, "CloseFile", "VXClose"},
};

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

// What a run cut short leaves open: each module drops its own, so that the sweep does not run out
// of handles.
void DropOpenFiles() {
  ResetBuilder();
  ResetSourceForm();
  ResetAuthorWarnings();
  ResetBrowser();
}

struct RunResult {
  int Code = -1;        // -1: returned
  std::string Stdout;   // the run-time error report goes here
  std::string Struck;   // the file whose operation failed
  bool Fatal = false;   // VORBEX.ERR written
  std::vector<std::string> Report;
};

RunResult RunFaulty(const std::function<void()>& body) {
  RemoveFile(ErrorFileName);
  RunResult r;
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  r.Code = RunProgram(body);
  std::fflush(stdout);
  r.Stdout = ::testing::internal::GetCapturedStdout();
  r.Struck = FaultStruckFile();
  ClearFileFaults();
  DropOpenFiles();
  r.Fatal = FileExists(ErrorFileName);
  if (r.Fatal) r.Report = ReportLines();
  return r;
}

std::string RunBuild() {
  InitEngine();
  ResetBuilder();
  std::string console;
  CaptureBuilderOutput(&console);
  RunBuilder();
  CaptureBuilderOutput(nullptr);
  return console;
}

// A table's name against the name a fault struck: the same file name, ignoring case and the folder
// it was reached through (the builder reads its source again by its full path).
bool SameName(const std::string& a, const std::string& struck) {
  std::string b = struck.substr(struck.rfind('/') == std::string::npos ? 0 : struck.rfind('/') + 1);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

bool Listed(const char* names, const std::string& name) {
  std::istringstream in(names);
  for (std::string n; in >> n;)
    if (n == name) return true;
  return false;
}

// The text after `prefix` on the report line that starts with it; empty when none does.
std::string ReportField(const std::vector<std::string>& report, const std::string& prefix) {
  for (const std::string& l : report)
    if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
  return "";
}

// The report that the table names for a failure of this kind on the file the fault struck: the
// run-time error (exit code the DOS code, "Runtime error <code> at XXXX:XXXX", no VORBEX.ERR), or
// the fatal report (exit code 1, VORBEX.ERR naming the code, the file and a listed call). `met`
// counts the rows used.
::testing::AssertionResult EndedInTheTablesReport(const RunResult& r, const FaultKind& kind, const ReportTable& table,
                                                  std::vector<int>& met) {
  if (r.Code == -1) return ::testing::AssertionFailure() << "the run returned as if nothing had failed";
  if (r.Struck.empty()) return ::testing::AssertionFailure() << "the fault struck no file";
  size_t row = 0;
  while (row < table.size() && !(table[row].Op == kind.Op && SameName(table[row].File, r.Struck))) row++;
  if (row == table.size())
    return ::testing::AssertionFailure() << "no report is listed for a failing " << kind.Name << " of " << r.Struck;
  met[row]++;
  const ExpectedReport& e = table[row];
  if (e.Kind == Report::RunTime) {
    std::string want = "Runtime error " + std::to_string(kind.Code) + " at ";
    if (r.Fatal) return ::testing::AssertionFailure() << "a fatal report, not the run-time error: " << r.Report.at(2);
    if (r.Code != kind.Code || r.Stdout.rfind(want, 0) != 0 || r.Stdout.size() != want.size() + 10)
      return ::testing::AssertionFailure() << "exit code " << r.Code << ", output [" << r.Stdout << "]";
    return ::testing::AssertionSuccess();
  }
  if (!r.Fatal) return ::testing::AssertionFailure() << "no fatal report; exit code " << r.Code << ", output [" << r.Stdout << "]";
  if (r.Code != 1) return ::testing::AssertionFailure() << "fatal report but exit code " << r.Code;
  if (r.Report.size() < 3 || r.Report[2] != kind.ErrorLine)
    return ::testing::AssertionFailure() << "the report's error line is not " << kind.ErrorLine;
  std::string file = ReportField(r.Report, "File: ");
  if (!SameName(file, r.Struck)) return ::testing::AssertionFailure() << "the report names the file " << file;
  std::string procedure = ReportField(r.Report, "Error occured in procedure/function ");
  if (!Listed(e.Procedures, procedure)) return ::testing::AssertionFailure() << "the report names " << procedure;
  std::string outer = ReportField(r.Report, "As a result from a call to ");
  if (!outer.empty() && !Listed(e.Outer, outer))
    return ::testing::AssertionFailure() << "the report names " << procedure << " as a result from " << outer;
  return ::testing::AssertionSuccess();
}

// Every row of the table was met by the sweep of its kind of operation.
::testing::AssertionResult EveryRowMet(const ReportTable& table, const std::vector<int>& met) {
  for (size_t i = 0; i < table.size(); i++)
    if (met[i] == 0)
      return ::testing::AssertionFailure() << "no failing " << Kinds[static_cast<int>(table[i].Op)].Name << " of "
                                           << table[i].File << " was met";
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
    ResetBrowser();
    ForceFreeMemory(-1);
    Scratch.reset();
    HeadlessTest::TearDown();
  }
};

// Every operation of a build failing in turn: each run ends in the report its table names, the
// archive that was in the folder stays byte for byte, nothing of the attempt is left, and a clean
// run then builds the same archive as before.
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
  // The archive in the folder before each failing run is another one, so that a failed run that
  // replaced or touched it shows.
  SetFileBytes("VAGA.TXT", Source(7));
  RunBuild();
  std::vector<std::string> old;
  for (const char* n : ArchiveNames) old.push_back(FileBytes(n));
  ASSERT_NE(old[0], good[0]);
  SetFileBytes("VAGA.TXT", Source(330));
  auto putOld = [&] {
    for (int i = 0; i < 3; i++) SetFileBytes(ArchiveNames[i], old[i]);
  };
  auto oldStillThere = [&]() -> ::testing::AssertionResult {
    for (int i = 0; i < 3; i++)
      if (FileBytes(ArchiveNames[i]) != old[i]) return ::testing::AssertionFailure() << ArchiveNames[i] << " changed";
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind(".vaga-build", 0) == 0)
        return ::testing::AssertionFailure() << "left " << e.path().filename().string();
    return ::testing::AssertionSuccess();
  };

  std::vector<int> met(BuilderReports.size(), 0);
  for (int k = 0; k < 4; k++) {
    const FaultKind& kind = Kinds[k];
    long total = totals[k];
    SCOPED_TRACE(kind.Name);
    ASSERT_GT(total, 0);
    std::printf("builder: %ld %s operations, %zu of them failed in turn\n", total, kind.Name, Picks(total).size());
    int failures = 0;
    putOld();
    for (int n : Picks(total)) {
      RunResult r = RunFaulty([&] {
        FailNthFileOp(kind.Op, n, kind.Code);
        RunBuild();
      });
      EXPECT_TRUE(EndedInTheTablesReport(r, kind, BuilderReports, met)) << kind.Name << " " << n << " of " << total;
      EXPECT_TRUE(oldStillThere()) << kind.Name << " " << n << " of " << total;
      if (HasFailure() && ++failures > 5) FAIL() << "giving up on " << kind.Name;
    }
    // The next clean run builds the same archive again.
    ASSERT_EQ(RunBuild(), console);
    for (int i = 0; i < 3; i++) ASSERT_EQ(FileBytes(ArchiveNames[i]), good[i]) << ArchiveNames[i];
  }
  EXPECT_TRUE(EveryRowMet(BuilderReports, met));
}

// The viewer's side: connect, look every title up (with one missing title for the fallback), and
// close as the shutdown does.
void ReadWholeArchive() {
  ConnectArchive();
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
  std::string title;
  for (int32_t i = 1; i <= LineCount(Browser.IndexList); ++i) {
    GetLine(Browser.IndexList, i, title);
    titles.push_back(title);
  }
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
  ResetBrowser();

  std::vector<int> met(ViewerReports.size(), 0);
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
      EXPECT_TRUE(EndedInTheTablesReport(r, kind, ViewerReports, met)) << kind.Name << " " << n << " of " << total;
      ResetBrowser();
      for (int i = 0; i < 3; i++) ASSERT_EQ(FileBytes(ArchiveNames[i]), good[i]) << ArchiveNames[i] << " after " << n;
    }
  }
  EXPECT_TRUE(EveryRowMet(ViewerReports, met));
  InitEngine();
  EXPECT_EQ(RunFaulty(ReadWholeArchive).Code, -1);
}

}  // namespace
