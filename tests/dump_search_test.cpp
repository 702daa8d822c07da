// archive-dump search, the real program on an archive the real builder made: the matching titles
// best first (a title match before a text match), exit codes as grep's (0 found, 1 nothing, 2 no
// archive), the same answer from the scan when VAGA.FTS is zeroed or missing, with a line saying
// why the index there was not used; and check over the index: sound, then damaged.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/archive_fixture.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

// UTF-8: the builder turns it into code page 437.
const std::string Source =
    "Si beve caff\xC3\xA8 quantico in citt\xC3\xA0.\r\n@Citt\xC3\xA0 di Pluvia\r\n\r\n"
    "Il CAFF\xC3\x89 \xC3\xA8 ovunque.\r\n@Caff\xC3\xA8 quantico\r\n\r\n"
    "Un tipo poco raccomandabile.\r\n@Zorn\r\n\r\n"
    "Una bevanda.\r\n@Ondessa\r\n\r\n"
    "Per i denti.\r\n@Spazzolino da denti\r\n\r\n";

std::string Built(const std::string& name) {
  std::string dir = FreshDirectory(name);
  SetFileBytes(dir + "/VAGA.TXT", Source);
  ProgramRun b = RunProgramIn(dir, "builder");
  EXPECT_EQ(b.ExitCode, 0) << b.Errors;
  return dir;
}

TEST(DumpSearch, TitlesBestFirstAndExitCodesAsGrep) {
  std::string dir = Built("search");
  struct Case {
    const char* Args;
    int Code;
    const char* Output;
  };
  const Case cases[] = {
      {"search CAFFE", 0, "Caffè quantico\nCittà di Pluvia\n"},  // the title match first
      {"search citta", 0, "Città di Pluvia\n"},
      {"search quantico caf", 0, "Caffè quantico\nCittà di Pluvia\n"},
      {"search zzz", 1, ""},
      {"search '\"' '*' - : '(' AND NEAR", 1, ""},
      {"search citta --strict", 1, ""},  // after search, words: "strict" is in no entry
      {"search -- citta", 0, "Città di Pluvia\n"},
      {"--guide . search citta", 0, "Città di Pluvia\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    ProgramRun r = RunProgramIn(dir, "archive-dump", c.Args);
    EXPECT_EQ(r.ExitCode, c.Code);
    EXPECT_EQ(r.Output, c.Output);
    EXPECT_EQ(r.Errors, "");
  }
  ProgramRun none = RunProgramIn(FreshDirectory("nothing"), "archive-dump", "search caffe");
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_EQ(none.Output, "");
  EXPECT_EQ(none.Errors, "archive-dump: cannot read the archive in this folder\n");
  EXPECT_EQ(RunProgramIn(dir, "archive-dump", "search").ExitCode, 2);  // no word: a wrong argument
}

// A table whose index file is damaged past its header: the engine's report on standard error, and
// the exit code of an archive that could not be read.
TEST(DumpSearch, ADamagedTableIsAnArchiveThatCouldNotBeRead) {
  std::string dir = Built("damaged");
  std::string idx = FileBytes(dir + "/VAGA.IDX");
  for (size_t i = idx.size() / 2; i < idx.size(); ++i) idx[i] = static_cast<char>(idx[i] ^ 0x5A);
  SetFileBytes(dir + "/VAGA.IDX", idx);
  ProgramRun r = RunProgramIn(dir, "archive-dump", "search caffe");
  EXPECT_EQ(r.ExitCode, 2) << r.Errors;
  EXPECT_EQ(r.Output, "");
  EXPECT_TRUE(Contains(r.Errors, "archive-dump: fatal engine error")) << r.Errors;
}

TEST(DumpSearch, WithoutASoundIndexTheScanAnswers) {
  std::string dir = Built("scan");
  SetFileBytes(dir + "/VAGA.FTS", std::string(FileBytes(dir + "/VAGA.FTS").size(), '\0'));
  ProgramRun r = RunProgramIn(dir, "archive-dump", "search CAFFE");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Caffè quantico\nCittà di Pluvia\n");
  EXPECT_TRUE(Contains(r.Errors, "archive-dump: VAGA.FTS not used, ")) << r.Errors;
  ProgramRun check = RunProgramIn(dir, "archive-dump", "check");
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(Contains(check.Output, "PROBLEM: VAGA.FTS: not usable: ")) << check.Output;
  ProgramRun rebuilt = RunProgramIn(dir, "builder", "--no-search-index");
  EXPECT_EQ(rebuilt.ExitCode, 0);
  EXPECT_FALSE(Contains(FileBytes(dir + "/VAGA.FTS"), "SQLite"));  // the old index went
  r = RunProgramIn(dir, "archive-dump", "search CAFFE");
  EXPECT_EQ(r.Output, "Caffè quantico\nCittà di Pluvia\n");
  EXPECT_EQ(r.Errors, "");  // no index: nothing to say
}

TEST(DumpSearch, CheckCoversTheIndex) {
  std::string dir = Built("check");
  ProgramRun r = RunProgramIn(dir, "archive-dump", "check");
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Search index: sound, 5 entries\n")) << r.Output;
}

}  // namespace
