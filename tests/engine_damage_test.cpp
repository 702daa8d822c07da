// Damage says where: a damaged archive ends "Collega" with the fatal report as ever (code 100,
// "Disk read error" in VORBEX.ERR), while the line on standard error names the check that failed
// and where, and archive-dump check prints the same words among its problems.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/fatal.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "viewer/browser/connect.h"

namespace {

// Two entries under three titles: an index of one page, the root, keys "Caff\x8A", "Seconda", "Uno".
const std::string Source =
    "Prima riga\r\n#Seconda\r\n@Uno\r\n@Caff\x8A\r\n\r\n"
    "Altra\r\n#Uno\r\n@Seconda\r\n\r\n";

constexpr long Page1 = 3197;  // offset of index page 1

// A text as a regular expression that matches it alone.
std::string Literally(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

struct Damage {
  const char* Name;
  long Offset;  // in VAGA.IDX; -1: the file cut to Length bytes instead
  std::string Bytes;
  long Length;
  const char* Words;  // the check that failed and where
};

class DamageSays : public EngineTest, public ::testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Saved = std::filesystem::current_path();
    std::filesystem::current_path(FreshDirectory(GetParam().Name));
    BuildArchiveFrom(Source);
    InitEngine();
  }
  void TearDown() override {
    ResetBrowser();
    std::filesystem::current_path(Saved);
    EngineTest::TearDown();
  }
  std::filesystem::path Saved;
};

TEST_P(DamageSays, TheCheckThatFailedOnStandardErrorAndInTheDump) {
  const Damage& d = GetParam();
  std::string idx = FileBytes("VAGA.IDX");
  if (d.Offset < 0)
    idx.resize(static_cast<size_t>(d.Length));
  else
    idx.replace(static_cast<size_t>(d.Offset), d.Bytes.size(), d.Bytes);
  SetFileBytes("VAGA.IDX", idx);

  EXPECT_EXIT(ConnectArchive(), ::testing::ExitedWithCode(1),
              Literally("fatal engine error 100: Disk read error (VAGA.IDX, record "));
  EXPECT_EXIT(ConnectArchive(), ::testing::ExitedWithCode(1),
              Literally("; the report is in VORBEX.ERR; damage: " + std::string(d.Words) + "\n"));
  std::vector<std::string> report = ReportLines();
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report[2], "Error 100: Disk read error");
  for (const std::string& line : report) EXPECT_EQ(line.find(d.Words), std::string::npos) << line;

  ProgramRun dump = RunProgramIn(".", "archive-dump", "check");
  EXPECT_EQ(dump.ExitCode, 1);
  EXPECT_NE(dump.Output.find("PROBLEM: VAGA.IDX: " + std::string(d.Words)), std::string::npos) << dump.Output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageSays,
    ::testing::Values(
        Damage{"page_of_no_items", Page1, std::string(1, '\0'), 0, "index page 1 holds 0 items"},
        Damage{"page_of_too_many_items", Page1, std::string(1, '\x27'), 0, "index page 1 holds 39 items"},
        Damage{"root_out_of_range", 8, Le32(9), 0, "index root page 9 is out of range"},
        Damage{"key_length_above_75", Page1 + 5 + 8, std::string(1, '\x60'), 0, "index page 1 item 1 has key length 96"},
        Damage{"left_page_out_of_range", Page1 + 1, Le32(77), 0,
               "index page 1 item 0: child page 77 is out of range"},
        Damage{"page_its_own_child", Page1 + 1, Le32(1), 0, "index page 1 item 0: the page is its own child"},
        Damage{"right_page_in_a_leaf", Page1 + 5 + 84 + 4, Le32(1), 0, "index page 1 mixes leaf and inner items"},
        Damage{"keys_out_of_order", Page1 + 5 + 84 + 9, "A", 0, "index page 1: a key is not above the key before it"},
        Damage{"index_too_short_for_its_header", -1, "", 10, "the file is too short for its header"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
