// The builder's ways out through the engine's fatal report: the two trouble lines, the error box
// as six text lines, the beep on the speaker, VORBEX.ERR, exit code 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/convert.h"
#include "builder/output.h"
#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "engine/indexfile.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/recording.h"
#include "tests/support/text.h"

namespace {

// The box rows: frame, title at rectangle column 28, code line from inner column 2 (rectangle
// column 4), the hint from hintCol (rectangle columns 18 and 16 are screen columns 22 and 20).
std::vector<std::string> ExpectedBox(const std::string& codeLine, const std::string& hint, int hintCol) {
  auto inner = [](int col, const std::string& text) {
    std::string row = std::string(static_cast<size_t>(col - 2), ' ') + text;
    return "║" + row + std::string(69 - row.size(), ' ') + "║";
  };
  std::string blank = "║" + std::string(69, ' ') + "║";
  return {"╔" + Repeat("═", 26) + " Vorbex Error " + Repeat("═", 29) + "╗",
          blank,
          inner(4, codeLine),
          blank,
          inner(hintCol, hint),
          "╚" + Repeat("═", 69) + "╝"};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The child's run: the speaker recorded to sound, the console into console.txt, no terminal on
// standard input; the data file's creation fails, so the table is neither opened nor created.
void RunWithFailingCreate(const std::string& dir, const std::string& sound) {
  if (chdir(dir.c_str()) != 0) std::_Exit(9);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
  if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("console.txt", "w", stdout)) std::_Exit(9);
  static const ReportTime fixed{9, 5, 3, 4, 3, 2026};
  SetReportClock(&fixed);
  InstallBuilderFatalHooks();
  InitEngine();
  SetFileBytes("VAGA.TXT", "a\r\n@T\r\n\r\n");
  FailNthFileOp(FileOp::Create, 2, 5);  // 1: VAGA.STR, 2: the data file
  RunBuilder();
  std::_Exit(8);
}

// The trouble lines, then the engine's report of closing a table that is not open: the box as six
// text lines, the beep, VORBEX.ERR without a file name, exit code 1.
TEST(BuilderFatal, TableNeitherOpenedNorCreated) {
  std::string dir = std::filesystem::absolute(FreshDirectory("no_table")).string();
  std::string sound = dir + "/beep.raw";
  EXPECT_EXIT(RunWithFailingCreate(dir, sound), ::testing::ExitedWithCode(1), "");

  std::vector<std::string> expected = {"Having trouble converting source file.", "Please check the input grammar. "};
  for (const std::string& row : ExpectedBox("103: File not open", "See VORBEX.ERR for more information", 18))
    expected.push_back(row);
  EXPECT_EQ(SplitLines(FileBytes(dir + "/console.txt")), expected);

  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_EQ(ReportLines(), ExpectedReport("Error 103: File not open", "", 0, "PutRec", "VXClose"));
  std::filesystem::current_path(saved);

  std::vector<int16_t> samples = ReadRecording(sound);
  std::vector<SoundSpan> spans = SoundSpans(samples);
  ASSERT_FALSE(spans.empty()) << "no beep recorded";
  EXPECT_NEAR(FrequencyOf(samples, spans[0].Begin, spans[0].End), 220.0, 5.0);
  EXPECT_GT(spans[0].Ms(), 100.0);
}

// Input/output errors on VAGA.TXT and VAGA.STR: the run-time error report on standard output and
// the error number as exit code, whatever was printed before.
struct IoFault {
  const char* Name;
  FileOp Op;
  int Nth;
  int Code;
  const char* Before;  // console lines printed before the report
};

class BuilderIoFault : public ::testing::TestWithParam<IoFault> {};

void RunWithFault(const std::string& dir, const IoFault& f) {
  if (chdir(dir.c_str()) != 0) std::_Exit(9);
  if (!std::freopen("console.txt", "w", stdout)) std::_Exit(9);
  InitEngine();
  SetFileBytes("VAGA.TXT", "a\r\n@T\r\n\r\nb\r\n@U\r\n\r\n");
  FailNthFileOp(f.Op, f.Nth, f.Code);
  RunBuilder();
  std::_Exit(8);
}

TEST_P(BuilderIoFault, EndsWithTheRuntimeError) {
  const IoFault& f = GetParam();
  std::string dir = std::filesystem::absolute(FreshDirectory(f.Name)).string();
  EXPECT_EXIT(RunWithFault(dir, f), ::testing::ExitedWithCode(f.Code), "");
  std::string out = FileBytes(dir + "/console.txt");
  std::string head = std::string(f.Before) + "Runtime error " + std::to_string(f.Code) + " at ";
  EXPECT_EQ(out.substr(0, head.size()), head) << out;
  EXPECT_EQ(out.size(), head.size() + 10) << out;  // XXXX:XXXX and the line end
}

INSTANTIATE_TEST_SUITE_P(Faults, BuilderIoFault,
                         ::testing::Values(IoFault{"source_unreadable", FileOp::Open, 1, 5, ""},
                                           IoFault{"line_file_not_created", FileOp::Create, 1, 5, ""},
                                           IoFault{"source_read", FileOp::Read, 1, 100, ""},
                                           // Writes 1 and 2 are the headers of the new table's files.
                                           IoFault{"first_line_write", FileOp::Write, 3, 101, ""},
                                           IoFault{"terminator_write", FileOp::Write, 4, 101, ""},
                                           IoFault{"data_file_not_deletable", FileOp::Erase, 1, 5, ""},
                                           IoFault{"index_not_deletable", FileOp::Erase, 2, 5, ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A run that a run-time error ends prints the findings gathered so far, then its report as ever;
// so does one that the engine's fatal report ends.
void RunWithFaultAndFindings(const std::string& dir, FileOp op, int nth, int code) {
  if (chdir(dir.c_str()) != 0) std::_Exit(9);
  if (!std::freopen("console.txt", "w", stdout) || !std::freopen("errors.txt", "w", stderr)) std::_Exit(9);
  if (!std::freopen("/dev/null", "r", stdin)) std::_Exit(9);
  InstallBuilderFatalHooks();
  InitEngine();
  SetFileBytes("VAGA.TXT", "a\tb\r\n#Nessuno\r\n@T\r\n\r\n");
  FailNthFileOp(op, nth, code);
  RunBuilder();
  std::_Exit(8);
}

TEST(BuilderFatal, AnEarlyEndPrintsTheFindingsSoFarThenItsReport) {
  const std::string tab = "VAGA.TXT:1:2: warning: a tab, which the viewer shows as '○'\n";
  std::string dir = std::filesystem::absolute(FreshDirectory("findings_then_runtime_error")).string();
  EXPECT_EXIT(RunWithFaultAndFindings(dir, FileOp::Write, 3, 101), ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(FileBytes(dir + "/errors.txt"), tab + "builder_fatal_test: cannot write VAGA.STR: " + DosReason(101) + "\n");

  dir = std::filesystem::absolute(FreshDirectory("findings_then_fatal_report")).string();
  EXPECT_EXIT(RunWithFaultAndFindings(dir, FileOp::Create, 2, 5), ::testing::ExitedWithCode(1), "");
  std::string errors = FileBytes(dir + "/errors.txt");
  EXPECT_EQ(errors.substr(0, tab.size()), tab) << errors;
  EXPECT_EQ(errors.find("Nessuno"), std::string::npos) << "the references are not checked: no table was made";
  EXPECT_NE(FileBytes(dir + "/console.txt").find(" Vorbex Error "), std::string::npos);
}

// The real binary with standard input on a pseudo-terminal and only three file handles to spare:
// VAGA.TXT, the build lock and VAGA.STR open, the data file cannot be created, nor can VORBEX.ERR. The report
// waits for one key, then the program ends with exit code 1.
TEST(BuilderFatal, BinaryWaitsForAKeyOnATerminal) {
  std::string dir = std::filesystem::absolute(FreshDirectory("key_wait")).string();
  SetFileBytes(dir + "/VAGA.TXT", "a\r\n@T\r\n\r\n");
  std::string out = dir + "/console.txt";
  PtyRun builder;
  builder.Program = VAGA_BIN_DIR "/builder";
  builder.Env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check at exit needs a file handle
  builder.OutputFile = out;
  builder.ErrorFile = "/dev/null";
  builder.FileLimit = 6;  // 0-2 and three more
  ASSERT_TRUE(builder.Start(dir));
  // Still running after the report: it waits for the key.
  for (int i = 0; i < 50 && FileBytes(out).find("╚") == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(builder.Running()) << "ended without waiting for a key";
  builder.Write("x");
  const int code = builder.Wait();
  ASSERT_NE(code, -2) << "still running after the key";
  EXPECT_EQ(code, 1);
  std::vector<std::string> expected = {"Having trouble converting source file.", "Please check the input grammar. "};
  for (const std::string& row : ExpectedBox("103: File not open", "Could not create error file VORBEX.ERR", 16))
    expected.push_back(row);
  EXPECT_EQ(SplitLines(FileBytes(out)), expected);
  EXPECT_FALSE(FileExists(dir + "/VORBEX.ERR"));
}

}  // namespace
