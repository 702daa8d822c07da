// The fatal error report: texts, the call-name record, VORBEX.ERR line by line, the error box rows,
// the order of the program's hooks, the start-up memory check. Every fatal path ends with exit 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/datafile.h"
#include "engine/fatal.h"
#include "engine/indexfile.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/state.h"

namespace {

using FatalReport = EngineTest;
using ::testing::ExitedWithCode;

TEST_F(FatalReport, ErrorTextsAndCodesWithoutOne) {
  const std::pair<int, const char*> table[] = {
      {1, "Invalid DOS function code"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Invalid file handle"},
      {8, "Not enough memory"},
      {12, "Invalid file access code"},
      {15, "Invalid drive number"},
      {16, "Cannot remove current directory"},
      {17, "Cannot rename across drives"},
      {100, "Disk read error"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Invalid numeric format"},
      {200, "Division by zero"},
      {201, "Range check error"},
      {202, "Stack overflow error"},
      {203, "Heap overflow error"},
      {204, "Invalid pointer operation"},
      {1000, "Record size is greater than MaxDataRecSize"},
      {1001, "Record size is too small"},
      {1002, "Key length is greater than MaxKeyLen"},
      {1003, "Data File created with different record size"},
      {1004, "Index File created with different key or page size"},
      {1005, "Not enough memory for page stack"},
  };
  for (auto [code, text] : table) EXPECT_EQ(ErrorText(code), text) << code;
  for (int code : {0, 7, 9, 99, 107, 205, 999, 1006, -1}) EXPECT_EQ(ErrorText(code), "") << code;
}

TEST_F(FatalReport, CallNamesAreKeptAfterLeaving) {
  EnterCall("VXInsert");
  EnterCall("AddRec");
  EnterCall(std::string(50, 'n'));
  EXPECT_EQ(Engine.CallDepth, 3);
  EXPECT_EQ(Engine.InnerCall, std::string(40, 'n')) << "names are cut to 40 characters";
  LeaveCall();
  LeaveCall();
  LeaveCall();
  EXPECT_EQ(Engine.CallDepth, 0);
  EXPECT_EQ(Engine.OuterCall, "VXInsert");
  EXPECT_EQ(Engine.InnerCall, std::string(40, 'n'));
}

TEST_F(FatalReport, ReportLinesForEachShape) {
  struct Case {
    const char* what;
    int16_t code;
    std::vector<const char*> calls;
    std::string file;
    std::vector<std::string> expected;
  } cases[] = {
      {"depth 3 names the outer call", 101, {"VXInsert", "AddRec", "PutRec"}, "VAGA.DAT",
       ExpectedReport("Error 101: Disk write error", "VAGA.DAT", 7, "PutRec", "VXInsert")},
      {"depth 2 has no outer line", 1003, {"VXOpen", "OpenFile"}, "VAGA.DAT",
       ExpectedReport("Error 1003: Data File created with different record size", "VAGA.DAT", 7, "OpenFile")},
      {"no file name, no File lines", 1005, {}, "", ExpectedReport("Error 1005: Not enough memory for page stack", "", 0, "")},
      {"a code without a text", 7, {"VXRead", "GetRec"}, "X", ExpectedReport("Error 7", "X", 7, "GetRec")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitEngine();
    for (const char* n : c.calls) EnterCall(n);
    SetEngineError(c.code);
    std::string msg = ErrorText(c.code).empty() ? "" : ": " + ErrorText(c.code);
    ASSERT_TRUE(WriteErrorLog(c.file, 7, msg));
    EXPECT_EQ(ReportLines(), c.expected);
  }
}

TEST_F(FatalReport, TimeLineWithoutLeadingZerosAndRealClock) {
  SetEngineError(2);
  ASSERT_TRUE(WriteErrorLog("", 0, ""));
  EXPECT_EQ(ReportLines().at(0), "Vorbex Fatal Error generated at  9:5:3 4/3/2026");
  SetReportClock(nullptr);
  ASSERT_TRUE(WriteErrorLog("", 0, ""));
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      ReportLines().at(0), testing::internal::RE("^Vorbex Fatal Error generated at  [0-9]+:[0-9]+:[0-9]+ [0-9]+/[0-9]+/20[0-9][0-9]$")))
      << ReportLines().at(0);
}

TEST_F(FatalReport, AnEarlierReportIsReplacedNotExtended) {
  SetFileBytes("vorbex.err", std::string(5000, 'x'));  // found without regard to case
  SetEngineError(2);
  ASSERT_TRUE(WriteErrorLog("", 0, ": File not found"));
  std::string bytes = FileBytes("vorbex.err");
  EXPECT_EQ(bytes.find("xx"), std::string::npos);
  EXPECT_EQ(bytes.size(), 118u);
  EXPECT_EQ(bytes.substr(0, 6), "Vorbex");
  RemoveFile("vorbex.err");
}

std::string Row(unsigned char left, unsigned char fill, unsigned char right) {
  std::string r(71, static_cast<char>(fill));
  r.front() = static_cast<char>(left);
  r.back() = static_cast<char>(right);
  return r;
}

TEST_F(FatalReport, ErrorBoxRows) {
  std::string rows[6];
  ComposeErrorBox("1003: Data File created with different record size", "See VORBEX.ERR for more information", rows);
  std::string top = Row(201, 205, 187);
  top.replace(32 - 5, 14, " Vorbex Error ");  // from screen column 32
  EXPECT_EQ(rows[0], top);
  EXPECT_EQ(rows[1], Row(186, ' ', 186));
  std::string code = Row(186, ' ', 186);
  const std::string line = "1003: Data File created with different record size";
  code.replace(8 - 5, line.size(), line);  // screen column 8
  EXPECT_EQ(rows[2], code);
  EXPECT_EQ(rows[3], Row(186, ' ', 186));
  std::string hint = Row(186, ' ', 186);
  hint.replace(22 - 5, 35, "See VORBEX.ERR for more information");  // screen row 22 from column 22
  EXPECT_EQ(rows[4], hint);
  EXPECT_EQ(rows[5], Row(200, 205, 188));

  ComposeErrorBox("5", "Could not create error file VORBEX.ERR", rows);
  EXPECT_EQ(rows[4].substr(20 - 5, 38), "Could not create error file VORBEX.ERR");  // from column 20
  EXPECT_EQ(rows[4].substr(0, 15), Row(186, ' ', 186).substr(0, 15));
  EXPECT_EQ(rows[2].substr(3, 2), "5 ");

  // A text longer than the inner area stops at its edge (screen column 73).
  ComposeErrorBox(std::string(80, 'z'), "", rows);
  EXPECT_EQ(rows[2], Row(186, ' ', 186).replace(3, 66, std::string(66, 'z')));
}

// The hooks report to stderr, where the death test can see their order.
void HookBeep(int hz, int ms) { std::fprintf(stderr, "[beep %d %d]", hz, ms); }
void HookDraw(const std::string rows[6]) { std::fprintf(stderr, "[box %s]", rows[4].substr(1, 69).c_str()); }
void HookWait() { std::fprintf(stderr, "[wait]"); }
void HookReset() { std::fprintf(stderr, "[reset]"); }

TEST_F(FatalReport, FatalErrorRunsTheHooksInOrderAndEndsWithOne) {
  SetFatalHooks({HookBeep, HookDraw, HookWait, HookReset});
  SetEngineError(101);
  EXPECT_EXIT(FatalError("VAGA.DAT", 3), ExitedWithCode(1),
              "^\\[beep 220 200\\]\\[box +See VORBEX.ERR for more information +\\]\\[wait\\]\\[reset\\]"
              "engine_fatal_test: fatal engine error 101: Disk write error \\(VAGA.DAT, record 3\\); "
              "the report is in VORBEX.ERR\n$");
  EXPECT_EQ(ReportLines(), ExpectedReport("Error 101: Disk write error", "VAGA.DAT", 3, ""));
}

TEST_F(FatalReport, ReportFileNotCreatable) {
  ASSERT_EQ(mkdir(ErrorFileName, 0755), 0);  // a directory of that name cannot be created as a file
  SetFatalHooks({nullptr, HookDraw, nullptr, nullptr});
  SetEngineError(100);
  EXPECT_EXIT(FatalError("VAGA.IDX", 9), ExitedWithCode(1),
              "\\[box +Could not create error file VORBEX.ERR +\\].*; VORBEX.ERR could not be written\n$");
  RemoveFile(ErrorFileName);
  EXPECT_FALSE(FileExists(ErrorFileName));
}

// The folder the report belongs in cannot take it (here: it does not exist): the report goes to
// the fallback folder, made with every missing level for its owner only, and the box names it.
void HookDrawHint(const std::string rows[6]) {
  std::fprintf(stderr, "[%s|%s]", rows[3].substr(1, 69).c_str(), rows[4].substr(1, 69).c_str());
}

// An inner row as the hook prints it (69 cells from screen column 6): text from inner column
// 33 - length div 2, or from column 1 when that lies further left.
std::string HintRow(const std::string& text) {
  int col = 33 - static_cast<int>(text.size()) / 2;
  if (col < 1) col = 1;
  std::string row(69, ' ');
  row.replace(col, text.size(), text);
  return row;
}

TEST_F(FatalReport, ReportInTheFallbackFolderNamedInTheBox) {
  std::string fallback = std::filesystem::current_path().string() + "/state/deep/vagapedia";
  std::filesystem::remove_all("state");
  SetReportFolder("no-such-folder", /*usersCurrentFolder=*/true);
  SetReportFallback(fallback, "~/state/deep/vagapedia");
  SetFatalHooks({nullptr, HookDrawHint, nullptr, nullptr});
  SetEngineError(101);
  EXPECT_EXIT(FatalError("VAGA.DAT", 3), ExitedWithCode(1),
              "^\\[" + HintRow("") + "\\|" + HintRow("See ~/state/deep/vagapedia/VORBEX.ERR for more information") +
                  "\\]engine_fatal_test: fatal engine error 101: Disk write error \\(VAGA.DAT, record 3\\); "
                  "the report is in " + fallback + "/VORBEX.ERR\n$");
  EXPECT_FALSE(FileExists("no-such-folder"));
  std::string report = FileBytes(fallback + "/VORBEX.ERR");
  EXPECT_NE(report.find("\r\nError 101: Disk write error\r\n\r\nFile: VAGA.DAT\r\nRecord: 3\r\n"), std::string::npos)
      << report;
  for (const char* level : {"state", "state/deep", "state/deep/vagapedia"}) {
    struct stat st {};
    ASSERT_EQ(stat(level, &st), 0) << level;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
  }

  // A folder name too long for the row: the words on row 3, the folder on row 4, its start cut.
  std::string longShown = "/" + std::string(40, 'a') + "/" + std::string(40, 'b');
  SetReportFallback(fallback, longShown);
  EXPECT_EXIT(FatalError("VAGA.DAT", 3), ExitedWithCode(1),
              "^\\[" + HintRow("See VORBEX.ERR for more information, in") + "\\|" +
                  HintRow("..." + longShown.substr(longShown.size() - 64)) + "\\]");

  // Neither folder takes it: the box's own words, and both places on standard error.
  SetFileBytes("plain", "x");
  SetReportFallback("plain/vagapedia", "plain/vagapedia");
  EXPECT_EXIT(FatalError("VAGA.DAT", 3), ExitedWithCode(1),
              "\\|" + HintRow("Could not create error file VORBEX.ERR") +
                  "\\].*; VORBEX.ERR could not be written, nor plain/vagapedia/VORBEX.ERR\n$");
  std::filesystem::remove_all("state");
  RemoveFile("plain");
}

// A pipe with no reader in its place (on which an ordinary open for writing waits for ever): the
// report cannot be written, at once, and the pipe stays as it was.
TEST_F(FatalReport, ReportFileThatIsAPipe) {
  ASSERT_EQ(mkfifo(ErrorFileName, 0644), 0);
  SetFatalHooks({nullptr, HookDraw, nullptr, nullptr});
  SetEngineError(100);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(FatalError("VAGA.IDX", 9), ExitedWithCode(1),
              "\\[box +Could not create error file VORBEX.ERR +\\].*; VORBEX.ERR could not be written\n$");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // not for ever
  struct stat st;
  ASSERT_EQ(lstat(ErrorFileName, &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  RemoveFile(ErrorFileName);
}

TEST_F(FatalReport, NoHooksDrawNothing) {
  SetEngineError(2);
  EXPECT_EXIT(FatalError("", 0), ExitedWithCode(1),
              "^engine_fatal_test: fatal engine error 2: File not found; the report is in VORBEX.ERR\n$");
  EXPECT_TRUE(FileExists(ErrorFileName));
}

TEST_F(FatalReport, StartUpMemoryCheck) {
  ForceFreeMemory(EngineMemoryNeeded - 1);
  EXPECT_EXIT(InitEngine(), ExitedWithCode(1), "");
  EXPECT_EQ(ReportLines(), ExpectedReport("Error 1005: Not enough memory for page stack", "", 0, ""));
  RemoveFile(ErrorFileName);
  ForceFreeMemory(EngineMemoryNeeded);
  InitEngine();
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_FALSE(FileExists(ErrorFileName));
  ForceFreeMemory(-1);
  EXPECT_GT(FreeMemory(), EngineMemoryNeeded) << "the system's figure";
}

}  // namespace
