/*
 * Puts the engine into a known state around each test and supplies both sides of the report
 * comparison. ReportLines splits what was written and ExpectedReport builds what should be there,
 * in the same form, so EXPECT_FATAL can compare them as lists. SetUp installs EndOutsideDeathTest,
 * which turns an unexpected program end into a failed test program.
 */
#include "tests/support/engine_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "ground/program.h"
#include "engine/indexfile.h"

// True for a directory too, since stat does not tell them apart here.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) {
  // unlink refuses a directory, so rmdir gets a try, which removes it only when empty. A path that
  // does not exist is ignored.
  if (unlink(path.c_str()) != 0) rmdir(path.c_str());
}

// Shifts the unsigned value byte by byte, lowest first: 258 gives 02 01 00 00 and -2 gives FE FF
// FF FF.
std::string Le32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>(u >> (8 * i));
  return s;
}

std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// "A\r\n\r\nB" gives "A", "" and "<no CR LF>B". A final CR LF adds no empty line, and a missing
// report gives an empty list.
std::vector<std::string> ReportLines() {
  std::string text = FileBytes(ErrorFileName);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// With no file the two lines about it drop out but the empty lines around them stay, so two follow
// errorLine. The spelling of the fixed texts is part of the comparison.
std::vector<std::string> ExpectedReport(const std::string& errorLine, const std::string& file, int32_t record,
                                        const std::string& procedure, const std::string& outer) {
  std::vector<std::string> lines = {FixedTimeLine, "", errorLine, ""};
  if (!file.empty()) {
    lines.push_back("File: " + file);
    lines.push_back("Record: " + std::to_string(record));
  }
  lines.push_back("");
  lines.push_back("Error occured in procedure/function " + procedure);
  if (!outer.empty()) lines.push_back("As a result from a call to " + outer);
  return lines;
}

namespace {

// A program end in the middle of a test is a failure of the test program (exit code 1), with the
// report shown: outside a death test's child nothing may end the program.
void EndOutsideDeathTest(int code) {
  if (::testing::internal::InDeathTestChild()) return;  // the death test expects the exit
  std::fprintf(stderr, "The program ended (exit code %d) during %s.%s\n", code,
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  for (const std::string& line : ReportLines()) std::fprintf(stderr, "  %s\n", line.c_str());
  std::fflush(stderr);
  // _Exit skips atexit handlers, so the guard in exit_guard.cpp does not report the same end
  // again.
  std::_Exit(1);
}

}  // namespace

void EngineTest::SetUp() {
  SetEndHandler(EndOutsideDeathTest);
  ForceFreeMemory(-1);
  InitEngine();
  ClearFileFaults();
  SetFatalHooks(FatalHooks{});
  SetReportFolder("");
  SetReportFallback("", "");
  static const ReportTime fixed{9, 5, 3, 4, 3, 2026};
  SetReportClock(&fixed);
  // A report left by an earlier test would otherwise be read as this one's.
  RemoveFile(ErrorFileName);
}

void EngineTest::TearDown() {
  ClearFileFaults();
  InitEngine();  // forget every slot: no slot may outlive the IndexFile it names
  SetEndHandler(nullptr);
}
