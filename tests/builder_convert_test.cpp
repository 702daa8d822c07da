// The builder program, run as a binary on small sources: its console output and the exact bytes
// of VAGA.STR and VAGA.DAT, and the keys of VAGA.IDX, walked by the engine and read from the
// index's pages by the test's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ground/dosfile.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/archive_reader.h"
#include "tests/support/engine_fixture.h"

namespace {

const std::string T = "\f";  // a terminator in the expected line lists

// One LineRecord as the builder writes it: length, characters, zeros.
std::string LineRec(const std::string& line) {
  return std::string(1, static_cast<char>(line.size())) + line + std::string(75 - line.size(), '\0');
}

std::string DataFileBytes(const std::vector<EntryRecord>& entries) {
  std::string bytes = Le32(-1) + Le32(0) + Le32(0) + Le16(80) + std::string(66, '\0');
  for (const EntryRecord& e : entries)
    bytes += std::string(1, static_cast<char>(e.Title.size())) + e.Title + std::string(75 - e.Title.size(), '\0') +
             Le32(e.FirstLine);
  return bytes;
}

struct Case {
  const char* Name;
  std::string Source;
  std::string Console;
  std::vector<std::string> Lines;
  std::vector<EntryRecord> Entries;
};

const std::string Trouble = "Having trouble converting source file.\nPlease check the input grammar. \n";
const std::string Long79 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$%&()*+,-./:;<=>?[]";

std::vector<Case> Cases() {
  std::string title80 = "@" + Long79.substr(0, 79);
  std::string body80 = Long79.substr(0, 80) + "!";  // 81 characters, cut to 75
  return {
      {"empty", "", "0\n", {}, {}},
      {"blank_lines_only", "\r\n\r\n\r\n", "0\n", {}, {}},
      {"one_line", "Una riga sola", "0\n", {}, {}},
      {"one_title_line", "@Titolo\r\n", "0\n", {}, {}},
      {"simple_entry", "Riga uno\r\nRiga due\r\n@Voce\r\n\r\n", "Voce added.\n1\n",
       {"Riga uno", "Riga due", T}, {{"Voce", 0}}},
      {"last_line_is_second_title", "riga\r\n@Uno\r\n@Due", "Uno added.\n1\n", {"riga", T}, {{"Uno", 0}}},
      {"blank_between_titles", "a\r\n@Uno\r\n\r\n@Due\r\n@Tre\r\n\r\n", "Uno added.\nDue added.\nTre added.\n2\n",
       {"a", T, T}, {{"Uno", 0}, {"Due", 2}, {"Tre", 2}}},
      {"comment_between_titles", "a\r\n@Uno\r\n{nota\r\n@Due\r\n\r\n", "Uno added.\nDue added.\n2\n", {"a", T, T},
       {{"Uno", 0}, {"Due", 2}}},
      {"blank_lines_before_and_inside_body", "\r\n\r\nuno\r\n\r\ndue\r\n\r\n@T\r\n\r\n", "T added.\n1\n",
       {"uno", "", "due", "", T}, {{"T", 0}}},
      {"body_begun_by_comment_keeps_blanks", "{nota\r\n\r\nx\r\n{altra\r\n@T\r\n\r\n", "T added.\n1\n", {"", "x", T},
       {{"T", 0}}},
      {"spaces_after_titles_begin_next_body", "a\r\n@T\r\n   \r\nb\r\n@U\r\n\r\n", "T added.\nU added.\n2\n",
       {"a", T, "   ", "b", T}, {{"T", 0}, {"U", 2}}},
      {"at_alone_is_body_and_at_space_is_title", "@\r\n@ \r\n\r\n", "  added.\n1\n", {"@", T}, {{" ", 0}}},
      {"brace_alone_and_hash_lines_are_body", "{\r\n#\r\n#Altra voce\r\n@Voce\r\n\r\n", "Voce added.\n1\n",
       {"{", "#", "#Altra voce", T}, {{"Voce", 0}}},
      {"title_line_of_80_characters", "x\r\n" + title80 + "\r\n\r\n", Long79.substr(0, 74) + " added.\n1\n",
       {"x", T}, {{Long79.substr(0, 74), 0}}},
      {"body_line_cut_to_75", body80 + "\r\n@T\r\n\r\n", "T added.\n1\n", {body80.substr(0, 75), T}, {{"T", 0}}},
      {"duplicate_titles", "a\r\n@T\r\n\r\nb\r\n@T\r\n@U\r\n\r\n", "T added.\nTrouble on T\nU added.\n2\n",
       {"a", T, "b", T}, {{"T", 0}, {"U", 2}}},
      {"entry_without_lines_first", "@A\r\n\r\nb\r\n@B\r\n\r\n", "A added.\nB added.\n2\n", {T, "b", T},
       {{"A", 0}, {"B", 1}}},
      {"three_titles_share_first_line",
       "a\r\nb\r\n@T1\r\n@T2\r\n@T3\r\n\r\nc\r\n@U1\r\n@U2\r\n@U3\r\n\r\n",
       "T1 added.\nT2 added.\nT3 added.\nU1 added.\nU2 added.\nU3 added.\n2\n", {"a", "b", T, "c", T},
       {{"T1", 0}, {"T2", 0}, {"T3", 0}, {"U1", 3}, {"U2", 3}, {"U3", 3}}},
      {"case_and_trailing_space_are_other_keys", "a\r\n@T\r\n@t\r\n@T \r\n\r\n", "T added.\nt added.\nT  added.\n1\n",
       {"a", T}, {{"T", 0}, {"t", 0}, {"T ", 0}}},
      {"end_of_text_inside_body", "a\r\nb", Trouble, {"a", T}, {}},
      {"first_title_is_last_line", "a\r\n@T", Trouble, {"a", T}, {}},
      {"trouble_keeps_what_was_stored", "a\r\n@T\r\n\r\nb\r\nc", "T added.\n" + Trouble, {"a", T, "b", T},
       {{"T", 0}}},
      {"ctrl_z_ends_the_text", "a\r\n@T\r\n\r\n\x1A" "b\r\n@U\r\n\r\n", "T added.\n1\n", {"a", T}, {{"T", 0}}},
      {"line_feeds_end_lines", "a\nb\n\rc\r\n@T\n\n", "T added.\n1\n", {"a", "b", "", "c", T}, {{"T", 0}}},
      {"titles_print_as_utf8", "x\r\n@Caff\x8A\r\n@\x01\xC4\r\n\r\n", "Caffè added.\n☺─ added.\n1\n", {"x", T},
       {{"Caff\x8A", 0}, {"\x01\xC4", 0}}},
  };
}

class BuilderCases : public ::testing::TestWithParam<Case> {};

TEST_P(BuilderCases, ConsoleAndFiles) {
  const Case& c = GetParam();
  std::string dir = FreshDirectory(c.Name);
  SetFileBytes(dir + "/VAGA.TXT", c.Source);
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.Output, c.Console);
  if (c.Console.size() >= Trouble.size() && c.Console.compare(c.Console.size() - Trouble.size(), Trouble.size(), Trouble) == 0) {
    // A failed conversion ends with 1 and leaves the folder as it found it: the source alone.
    EXPECT_EQ(run.ExitCode, 1);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"VAGA.TXT"});
    return;
  }
  EXPECT_EQ(run.ExitCode, 0);

  std::string str;
  for (const std::string& l : c.Lines) str += LineRec(l);
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), str);
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), DataFileBytes(c.Entries));

  std::vector<std::pair<std::string, int32_t>> keys;
  for (size_t i = 0; i < c.Entries.size(); i++) keys.emplace_back(c.Entries[i].Title, static_cast<int32_t>(i + 1));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(StoredKeys(dir), keys);
  RawArchive raw = ReadRawArchive(dir);
  EXPECT_EQ(ProblemText(raw), "");
  EXPECT_EQ(raw.Keys, keys);
  EXPECT_EQ(raw.Height, keys.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sources, BuilderCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

const std::string Small = "Uno\r\n@A\r\n@B\r\n\r\nDue\r\n#A\r\n@C\r\n\r\n";

TEST(Builder, FirstRunFromNothingThenRebuildOverOldFiles) {
  std::string dir = FreshDirectory("rebuild");
  SetFileBytes(dir + "/VAGA.TXT", Small);
  ASSERT_FALSE(FileExists(dir + "/VAGA.DAT"));
  ASSERT_FALSE(FileExists(dir + "/VAGA.IDX"));
  ProgramRun first = RunProgramIn(dir, "builder");
  EXPECT_EQ(first.ExitCode, 0);
  EXPECT_EQ(first.Output, "A added.\nB added.\nC added.\n2\n");
  std::string str = FileBytes(dir + "/VAGA.STR"), dat = FileBytes(dir + "/VAGA.DAT"),
              idx = FileBytes(dir + "/VAGA.IDX");

  // Same source again: byte for byte the same files.
  ProgramRun second = RunProgramIn(dir, "builder");
  EXPECT_EQ(second.Output, first.Output);
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), str);
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), dat);
  EXPECT_EQ(FileBytes(dir + "/VAGA.IDX"), idx);

  // Old files of a larger archive, under other letter cases, are deleted and rebuilt from nothing.
  std::string other = FreshDirectory("rebuild_old");
  SetFileBytes(other + "/VAGA.TXT", Small);
  SetFileBytes(other + "/vaga.dat", std::string(8000, 'x'));
  SetFileBytes(other + "/Vaga.Idx", std::string(9000, 'y'));
  SetFileBytes(other + "/vaga.str", std::string(7600, 'z'));
  ProgramRun third = RunProgramIn(other, "builder");
  EXPECT_EQ(third.ExitCode, 0);
  EXPECT_EQ(third.Output, first.Output);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(other)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"VAGA.DAT", "VAGA.FTS", "VAGA.IDX", "VAGA.TXT", "vaga.str"}));
  EXPECT_EQ(FileBytes(other + "/vaga.str"), str);
  EXPECT_EQ(FileBytes(other + "/VAGA.DAT"), dat);
  EXPECT_EQ(FileBytes(other + "/VAGA.IDX"), idx);
}

TEST(Builder, ShippedSourceTwiceGivesIdenticalFiles) {
  std::string dir = FreshDirectory("shipped_twice");
  SetFileBytes(dir + "/VAGA.TXT", FileBytes(VAGA_ARCHIVE_DIR "/VAGA.TXT"));
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  std::string str = FileBytes(dir + "/VAGA.STR"), dat = FileBytes(dir + "/VAGA.DAT"),
              idx = FileBytes(dir + "/VAGA.IDX");
  ASSERT_GT(idx.size(), 3u * 3197);  // a tree of more than one page
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), str);
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), dat);
  EXPECT_EQ(FileBytes(dir + "/VAGA.IDX"), idx);
}

// Run-time errors: the report on standard output, the error number as exit code.
TEST(Builder, MissingSourceIsRuntimeError2AndTouchesNothing) {
  std::string dir = FreshDirectory("no_source");
  SetFileBytes(dir + "/VAGA.DAT", "old");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(std::regex_match(run.Output, std::regex("Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n")))
      << run.Output;
  EXPECT_FALSE(FileExists(dir + "/VAGA.STR"));
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), "old");
}

// A folder in the place of an old archive file cannot be replaced: the run-time error with access
// denied, once the conversion is done, and nothing of the archive in the folder is changed.
TEST(Builder, UnreplaceableOldFileKeepsTheRuntimeErrorAndTheOldArchive) {
  std::string dir = FreshDirectory("undeletable");
  SetFileBytes(dir + "/VAGA.TXT", Small);
  SetFileBytes(dir + "/VAGA.STR", "old lines");
  SetFileBytes(dir + "/VAGA.DAT", "old data");
  std::filesystem::create_directory(dir + "/VAGA.IDX");
  SetFileBytes(dir + "/VAGA.IDX/keep", "x");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 5);
  EXPECT_TRUE(std::regex_match(run.Output, std::regex("A added.\nB added.\nC added.\n2\n"
                                                      "Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\n")))
      << run.Output;
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), "old lines");
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), "old data");
  EXPECT_EQ(FileBytes(dir + "/VAGA.IDX/keep"), "x");
}

// A source with grammar trouble over a working archive: the trouble lines, exit code 1, a line on
// standard error, and the archive that was there byte for byte, with nothing of the attempt left.
TEST(Builder, TroubleLeavesTheArchiveThatWasThere) {
  std::string dir = FreshDirectory("trouble_over_archive");
  SetFileBytes(dir + "/VAGA.TXT", Small);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  std::string str = FileBytes(dir + "/VAGA.STR"), dat = FileBytes(dir + "/VAGA.DAT"),
              idx = FileBytes(dir + "/VAGA.IDX");
  SetFileBytes(dir + "/VAGA.TXT", "a\r\n@T\r\n\r\nb\r\nc");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, "T added.\n" + Trouble);
  // The error at the source's last line, what else the run found, then the failure.
  EXPECT_EQ(run.Errors,
            "VAGA.TXT:5:1: error: the source ends where a title line (\"@\" and the title) was expected after the "
            "text begun at line 4\n"
            "VAGA.TXT: warning: no entry under \"Zorn\", \"Ondessa\", \"Spazzolino da denti\", which the viewer shows "
            "for a title it cannot find\n"
            "VAGA.TXT: the build failed: 1 error, the archive in this folder is unchanged; 1 warning\n");
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), str);
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), dat);
  EXPECT_EQ(FileBytes(dir + "/VAGA.IDX"), idx);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"VAGA.DAT", "VAGA.FTS", "VAGA.IDX", "VAGA.STR", "VAGA.TXT"}));
}

// More entries than a signed 16-bit counter holds: the count is printed right.
TEST(Builder, EntryCountPast16Bits) {
  std::string dir = FreshDirectory("many_entries");
  std::string source;
  const int n = 33000;
  for (int i = 0; i < n; i++) source += "x\r\n@T" + std::to_string(i) + "\r\n\r\n";
  SetFileBytes(dir + "/VAGA.TXT", source);
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_GE(run.Output.size(), 7u);
  EXPECT_EQ(run.Output.substr(run.Output.size() - 6), "33000\n");
  EXPECT_EQ(std::count(run.Output.begin(), run.Output.end(), '\n'), n + 1);
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR").size(), 2u * n * 76);
  // A tree of several levels, read page by page from the bytes.
  RawArchive raw = ReadRawArchive(dir);
  EXPECT_EQ(ProblemText(raw), "");
  EXPECT_EQ(raw.Keys.size(), static_cast<size_t>(n));
  EXPECT_GE(raw.Height, 3);
  EXPECT_EQ(raw.Keys.front(), (std::pair<std::string, int32_t>{"T0", 1}));
  EXPECT_EQ(raw.Keys.back(), (std::pair<std::string, int32_t>{"T9999", 10000}));
}

// VAGA.STR is written a block of records at a time: 5001 line records in a few transfers (blocks
// of 1, 1, 2, 4, ... 1024 records, 15 in all), where one write a record would be 5001. The table
// adds its headers, its record and its page. The bytes are the records in order all the same.
TEST(Builder, LineFileIsWrittenInBlocks) {
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(FreshDirectory("line_blocks"));
  std::string source, expected;
  for (int i = 0; i < 5000; i++) {
    source += "riga " + std::to_string(i) + "\r\n";
    expected += LineRec("riga " + std::to_string(i));
  }
  expected += LineRec(T);
  long before = FileOpsDone(FileOp::Write);
  BuildArchiveFrom(source + "@T\r\n\r\n");
  long writes = FileOpsDone(FileOp::Write) - before;
  EXPECT_LE(writes, 15 + 10);
  EXPECT_EQ(FileBytes("VAGA.STR"), expected);
  std::filesystem::current_path(saved);
}

}  // namespace
