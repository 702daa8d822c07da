// The archive dump: a sound archive printed entry by entry with its records and pages, and damaged
// or inconsistent archives reported as problems, never read out of bounds and never ending the
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "engine/indexfile.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/archive_reader.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/text.h"

namespace {

// Two entries, the first under two titles; the second refers to the first and to a title that
// is not stored.
const std::string Source =
    "Prima riga\r\n#Seconda\r\n#\r\n@Uno\r\n@Caff\x8A\r\n\r\n"
    "Altra\r\n#Uno\r\n#Nessuno\r\n@Seconda\r\n\r\n";

// Every test gets its own folder holding an intact archive built from Source. The folder becomes
// the current one before BuildArchiveFrom runs, because the archive files are named without a
// path. TearDown has to restore the old folder, or the next test's folder would be made inside
// this one.
class Dump : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = std::filesystem::current_path();
    std::filesystem::current_path(FreshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    BuildArchiveFrom(Source);
    InitEngine();
  }
  void TearDown() override {
    InitEngine();
    std::filesystem::current_path(Saved);
  }
  std::filesystem::path Saved;
};

// Matches a fragment of the message, so callers need not spell out the file name and record
// numbers in front of it.
bool AnyProblem(const DumpResult& r, const std::string& part) {
  for (const std::string& p : r.Problems)
    if (Contains(p, part)) return true;
  return false;
}

TEST_F(Dump, PrintsEntriesRecordsAndPagesAndListsDanglingReferences) {
  DumpResult r = DumpArchive(true);
  EXPECT_EQ(r.Entries, 2);
  EXPECT_EQ(r.Keys, 3);
  EXPECT_EQ(r.Dangling, (std::vector<std::string>{"Nessuno"}));
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0], "VAGA.STR: record 6 of entry \"Seconda\" refers to \"Nessuno\", which is not stored");
  for (const char* line : {"VAGA.STR: 8 line records\n",
                           "Entry 1 at record 0: Uno | Caffè\n",
                           "       0  | Prima riga\n",
                           "       1  -> Seconda\n",
                           "       2  | #\n",
                           "       3  [end of entry]\n",
                           "Entry 2 at record 4: Seconda\n",
                           "       5  -> Uno\n",
                           "VAGA.DAT: record size 80, 4 records with the header, free list head -1 (0 records)\n",
                           "     2  FirstLine      0  Caffè\n",
                           "     3  FirstLine      4  Seconda\n",
                           "VAGA.IDX: record size 3197, 2 records with the header, root page 1",
                           "Page 1: 3 items, left page 0\n",
                           "     1  record      2  right    0  Caffè\n",
                           "Tree check: ok\n",
                           "References: 3, naming no stored title: 1\n"})
    EXPECT_TRUE(Contains(r.Text, line)) << "missing: " << line << "\n" << r.Text;

  DumpResult brief = DumpArchive(false);
  EXPECT_FALSE(Contains(brief.Text, "Prima riga"));
  EXPECT_EQ(brief.Problems, r.Problems);
  EXPECT_EQ(ProblemText(ReadRawArchive()), "") << "the files read from their bytes";
}

// Damage at a known offset, then the dump: the problem named, the program still running.
struct Damage {
  const char* Name;
  const char* File;
  long Offset;    // -1: truncate the file to Length bytes instead
  // Overwrites as many bytes as it holds, so the file keeps its length.
  std::string Bytes;
  // Used only when Offset is negative; the other cases pass 0.
  long Length;
  const char* Problem;
};

// Inherits the set-up of Dump, so each case damages a newly built archive and no damage carries
// over to the next.
class DumpDamage : public Dump, public ::testing::WithParamInterface<Damage> {};

TEST_P(DumpDamage, IsReportedNotFollowed) {
  const Damage& d = GetParam();
  std::string bytes = FileBytes(d.File);
  if (d.Offset < 0)
    bytes.resize(static_cast<size_t>(d.Length));
  else
    bytes.replace(static_cast<size_t>(d.Offset), d.Bytes.size(), d.Bytes);
  SetFileBytes(d.File, bytes);
  DumpResult r = DumpArchive(true);
  EXPECT_TRUE(AnyProblem(r, d.Problem)) << r.Text;
  // The second reader must object too, but its wording is left open.
  EXPECT_NE(ProblemText(ReadRawArchive()), "") << "the reader of the bytes misses the damage";
}

const long Page1 = 3197;  // offset of index page 1
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpDamage,
    ::testing::Values(
        Damage{"first_line_past_the_line_file", "VAGA.DAT", 80 + 76, Le32(40), 0, "FirstLine 40 lies outside VAGA.STR"},
        Damage{"negative_first_line", "VAGA.DAT", 160 + 76, Le32(-3), 0, "FirstLine -3 lies outside VAGA.STR"},
        // Records 0-3 are the first entry, 4-7 the second ("Seconda", data record 3).
        Damage{"first_line_inside_an_entry", "VAGA.DAT", 240 + 76, Le32(5), 0,
               "(\"Seconda\") FirstLine 5 is not the first line of an entry"},
        Damage{"first_line_on_a_terminator", "VAGA.DAT", 240 + 76, Le32(3), 0,
               "(\"Seconda\") FirstLine 3 is not the first line of an entry"},
        Damage{"line_file_cut_before_its_terminator", "VAGA.STR", -1, "", 7 * 76, "does not end with an entry terminator"},
        Damage{"entry_runs_past_the_line_file", "VAGA.STR", -1, "", 7 * 76,
               "(\"Seconda\") FirstLine 4: its lines run past the end of VAGA.STR"},
        Damage{"terminator_overwritten", "VAGA.STR", 3 * 76, std::string(1, '\x01') + "x", 0,
               "(\"Seconda\") FirstLine 4 is not the first line of an entry"},
        Damage{"line_length_above_75", "VAGA.STR", 76, std::string(1, '\xC8'), 0, "has length 200"},
        Damage{"title_of_another_record", "VAGA.DAT", 241, "Tecondo", 0, "points to the record of"},
        Damage{"title_length_zero", "VAGA.DAT", 80, std::string(1, '\0'), 0, "title length 0"},
        Damage{"data_record_size", "VAGA.DAT", 12, Le16(60), 0, "header holds record size 60"},
        Damage{"index_record_size", "VAGA.IDX", 12, Le16(100), 0, "header holds record size 100"},
        Damage{"page_of_no_items", "VAGA.IDX", Page1, std::string(1, '\0'), 0, "holds 0 items"},
        Damage{"page_of_too_many_items", "VAGA.IDX", Page1, std::string(1, '\x27'), 0, "holds 39 items"},
        Damage{"root_out_of_range", "VAGA.IDX", 8, Le32(9), 0, "page 9 is out of range"},
        Damage{"child_page_out_of_range", "VAGA.IDX", Page1 + 1, Le32(77), 0, "page 77 is out of range"},
        Damage{"key_length_above_75", "VAGA.IDX", Page1 + 5 + 8, std::string(1, '\x60'), 0, "key length 96"},
        Damage{"keys_out_of_order", "VAGA.IDX", Page1 + 5 + 84 + 9, "A", 0, "is not above the key before it"},
        Damage{"free_list_loops", "VAGA.DAT", 0, Le32(2) + Le32(1), 0, "free list broken"},
        Damage{"index_too_short_for_its_header", "VAGA.IDX", -1, "", 10, "too short for its header"},
        // The header's fields there, but not a whole header record: the engine would end in its
        // fatal report, which writes VORBEX.ERR beside the guide.
        Damage{"index_cut_inside_its_header_page", "VAGA.IDX", -1, "", 1000, "holds no whole header record"},
        Damage{"data_cut_inside_its_header_record", "VAGA.DAT", -1, "", 40, "holds no whole header record"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The program: a reference to a title that is not stored is a warning (exit code 0), a failure
// with --strict, given before or after the command; -g reads the guide of another folder, as the
// viewer's -g does.
TEST_F(Dump, DanglingReferenceIsAWarningUnlessStrict) {
  const std::string warning =
      "WARNING: VAGA.STR: record 6 of entry \"Seconda\" refers to \"Nessuno\", which is not stored\n";
  ProgramRun check = RunProgramIn(".", "archive-dump", "check");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_TRUE(Contains(check.Output, warning)) << check.Output;
  EXPECT_FALSE(Contains(check.Output, "PROBLEM:")) << check.Output;
  EXPECT_TRUE(Contains(check.Output, ", problems: 0, warnings: 1\n")) << check.Output;
  ProgramRun strict = RunProgramIn(".", "archive-dump", "--strict check");
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_TRUE(Contains(strict.Output, ", problems: 0, warnings: 1, which fail the check (--strict)\n")) << strict.Output;
  EXPECT_EQ(RunProgramIn(".", "archive-dump", "--strict").ExitCode, 1);

  std::string here = std::filesystem::current_path().string();
  std::string elsewhere = FreshDirectory("elsewhere");
  for (const std::string& args : {"-g '" + here + "' check", "--guide '" + here + "' check", "-g '" + here + "' print"}) {
    ProgramRun other = RunProgramIn(elsewhere, "archive-dump", args);
    EXPECT_EQ(other.ExitCode, 0) << args;
    EXPECT_TRUE(Contains(other.Output, warning)) << args << "\n" << other.Output;
  }
  EXPECT_TRUE(Contains(RunProgramIn(elsewhere, "archive-dump", "-g '" + here + "'").Output, "| Prima riga\n"));
  ProgramRun none = RunProgramIn(elsewhere, "archive-dump", "-g no-such-folder check");
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_EQ(none.Errors, "archive-dump: cannot enter no-such-folder: No such file or directory\n");
  EXPECT_EQ(RunProgramIn(elsewhere, "archive-dump", "-g").ExitCode, 2);
  // Options after the command as before it.
  ProgramRun before = RunProgramIn(".", "archive-dump", "--strict check");
  ProgramRun after = RunProgramIn(".", "archive-dump", "check --strict");
  EXPECT_EQ(after.ExitCode, 1);
  EXPECT_EQ(after.Output, before.Output);
  EXPECT_EQ(RunProgramIn(elsewhere, "archive-dump", "check -g '" + here + "'").Output, check.Output);
}

// A file that cannot be read is one problem; the checks that need it are skipped, and said so.
TEST_F(Dump, AFileThatCannotBeReadIsOneProblem) {
  struct Unreadable {
    const char* Name;
    const char* File;
    bool Folder;  // a folder in its place; otherwise the file cut to 10 bytes
    const char* Problem;
    std::vector<std::string> Notes;
  };
  const std::vector<Unreadable> cases = {
      {"index_a_folder", "VAGA.IDX", true, "VAGA.IDX: cannot be opened (error 5)",
       {"Keys against the records: not run (VAGA.IDX could not be read)\n",
        "References: not run (VAGA.IDX could not be read)\n"}},
      {"index_cut_short", "VAGA.IDX", false, "VAGA.IDX: the file is too short for its header",
       {"Keys against the records: not run (VAGA.IDX could not be read)\n"}},
      {"data_cut_short", "VAGA.DAT", false, "VAGA.DAT: the file is too short for its header",
       {"Keys against the records: not run (VAGA.DAT could not be read)\n"}},
      {"line_file_a_folder", "VAGA.STR", true, "VAGA.STR: cannot be opened (error 5)",
       {"FirstLine of each record: not run (VAGA.STR could not be read)\n",
        "References: not run (VAGA.STR could not be read)\n"}},
  };
  const std::string saved[3] = {FileBytes("VAGA.STR"), FileBytes("VAGA.DAT"), FileBytes("VAGA.IDX")};
  for (const Unreadable& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = FileBytes(c.File);
    std::filesystem::remove(c.File);
    if (c.Folder)
      std::filesystem::create_directory(c.File);
    else
      SetFileBytes(c.File, bytes.substr(0, 10));
    DumpResult r = DumpArchive(false);
    InitEngine();
    std::vector<std::string> damage;
    for (const std::string& p : r.Problems)
      if (std::find(r.Warnings.begin(), r.Warnings.end(), p) == r.Warnings.end()) damage.push_back(p);
    EXPECT_EQ(damage, std::vector<std::string>{c.Problem}) << r.Text;
    for (const std::string& note : c.Notes) EXPECT_TRUE(Contains(r.Text, note)) << note << r.Text;
    std::filesystem::remove_all(c.File);
    SetFileBytes("VAGA.STR", saved[0]);
    SetFileBytes("VAGA.DAT", saved[1]);
    SetFileBytes("VAGA.IDX", saved[2]);
  }
  EXPECT_EQ(RunProgramIn(".", "archive-dump", "check").ExitCode, 0);
}

// A file that is not there is named as such, and so are the checks it stops.
TEST_F(Dump, MissingFilesAreProblems) {
  RemoveFile("VAGA.IDX");
  RemoveFile("VAGA.STR");
  DumpResult r = DumpArchive(false);
  EXPECT_EQ(r.Problems, (std::vector<std::string>{"VAGA.STR: no such file", "VAGA.IDX: no such file"}));
  for (const char* line : {"FirstLine of each record: not run (VAGA.STR missing)\n",
                           "Keys against the records: not run (VAGA.IDX missing)\n",
                           "Tree check: not run (VAGA.IDX missing)\n", "References: not run (VAGA.STR missing)\n"})
    EXPECT_TRUE(Contains(r.Text, line)) << line << r.Text;
}

// A reference to a title that is not stored names its entry, by its first title, and the closest
// stored title as the builder names it; titles are quoted with their ends visible.
TEST_F(Dump, AMissingReferenceNamesItsEntryAndTheClosestTitle) {
  BuildArchiveFrom("Testo\r\n#Caffe quantico\r\n#Zorn \r\n#Il \"Limite\"\r\n@Primo\r\n@Altro\r\n\r\n"
                   "x\r\n@Caff\x8A quantico\r\n@Zorn\r\n\r\n");
  DumpResult r = DumpArchive(false);
  EXPECT_EQ(r.Problems, (std::vector<std::string>{
                            "VAGA.STR: record 1 of entry \"Primo\" refers to \"Caffe quantico\", which is not stored; "
                            "the closest is \"Caff\x8A quantico\"",
                            "VAGA.STR: record 2 of entry \"Primo\" refers to \"Zorn \", which is not stored; the "
                            "closest is \"Zorn\"",
                            "VAGA.STR: record 3 of entry \"Primo\" refers to \"Il \\\"Limite\\\"\", which is not stored"}));
  EXPECT_EQ(r.Problems, r.Warnings);
}

// The entries are counted as the builder counts them: the lines after a line of a form feed alone,
// which no title reaches, are a warning of their own, not an entry.
TEST_F(Dump, LinesAfterALoneFormFeedAreNoEntry) {
  BuildArchiveFrom("a\r\n\x0C\r\nb\r\n@T\r\n\r\nc\r\n@U\r\n\r\n");
  DumpResult r = DumpArchive(true);
  EXPECT_EQ(r.Entries, 2);
  EXPECT_EQ(r.Problems, (std::vector<std::string>{"VAGA.STR: records 2-3 (after the end of entry \"T\") are reached "
                                                  "by no title: lines no reader shows"}));
  EXPECT_EQ(r.Problems, r.Warnings);
  for (const char* line : {"Entry 1 at record 0: T\n", "Lines at record 2 that no title reaches:\n",
                           "Entry 2 at record 4: U\n", "Entries: 2, titles: 2, keys: 2, problems: 0, warnings: 1\n"})
    EXPECT_TRUE(Contains(r.Text, line)) << line << r.Text;
}

}  // namespace
