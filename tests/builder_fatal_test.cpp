// The builder's ways out through the engine's fatal report: the two trouble lines, the error box
// as six text lines, the beep on the speaker, VORBEX.ERR, exit code 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/convert.h"
#include "builder/output.h"
#include "engine/fatal.h"
#include "engine/files/dosfile.h"
#include "engine/indexfile.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The box rows: frame, title at rectangle column 28, code line from inner column 2 (rectangle
// column 4), hint from rectangle column 18.
std::vector<std::string> ExpectedBox(const std::string& codeLine, const std::string& hint) {
  auto inner = [](int col, const std::string& text) {
    std::string row = std::string(static_cast<size_t>(col - 2), ' ') + text;
    return "║" + row + std::string(69 - row.size(), ' ') + "║";
  };
  std::string blank = "║" + std::string(69, ' ') + "║";
  return {"╔" + Repeat("═", 26) + " Vorbex Error " + Repeat("═", 29) + "╗",
          blank,
          inner(4, codeLine),
          blank,
          inner(18, hint),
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
// text lines, the beep, VORBEX.ERR without a file name, exit code 0.
TEST(BuilderFatal, TableNeitherOpenedNorCreated) {
  std::string dir = std::filesystem::absolute(FreshDirectory("no_table")).string();
  std::string sound = dir + "/beep.raw";
  EXPECT_EXIT(RunWithFailingCreate(dir, sound), ::testing::ExitedWithCode(0), "");

  std::vector<std::string> expected = {"Having trouble converting source file.", "Please check the input grammar. "};
  for (const std::string& row : ExpectedBox("103: File not open", "See VORBEX.ERR for more information"))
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

}  // namespace
