// archive-dump search, the real program on an archive the real builder made: the matching titles
// best first (a title match before a text match), exit codes as grep's (0 found, 1 nothing, 2 no
// archive), the same answer from the scan when VAGA.FTS is zeroed or missing, with a line saying
// why the index there was not used; and check over the index: sound, then damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// archive-dump with a time bound that only a hang exceeds (killed then: exit 137).
ProgramRun BoundedDump(const std::string& dir, const std::string& args, const std::string& env = "") {
  std::string out = std::filesystem::absolute(dir + "/../bounded.out").string();
  std::string cmd = "cd '" + dir + "' && " + env + " timeout -s KILL 120 '" VAGA_BIN_DIR "/archive-dump' " + args +
                    " < /dev/null > '" + out + "' 2>'" + out + ".err'";
  int status = std::system(cmd.c_str());
  ProgramRun run;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Output = FileBytes(out);
  run.Errors = FileBytes(out + ".err");
  return run;
}

void Sql(const std::string& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/VAGA.FTS").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << "\n" << sql;
  sqlite3_close(db);
}

// Planted objects and settings, and lies about the content: check names each and exits 1, and
// neither check nor search hangs; a search still answers (by the scan where the index is refused).
TEST(DumpSearch, CheckNamesEveryPlantedObjectAndEveryLie) {
  std::string dir = Built("planted");
  const std::string good = FileBytes(dir + "/VAGA.FTS");
  struct Lie {
    const char* Name;
    std::string Sql;
    const char* Said;  // in check's problem line
  };
  const std::vector<Lie> lies = {
      {"a view", "CREATE VIEW entries_content AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r",
       "holds a view entries_content that the builder does not make"},
      {"a trigger", "CREATE TRIGGER entries_t AFTER INSERT ON stamp BEGIN SELECT 1; END",
       "holds a trigger entries_t that the builder does not make"},
      {"an fts5vocab table", "CREATE VIRTUAL TABLE entries_vocab USING fts5vocab(entries, row)",
       "holds a table entries_vocab that the builder does not make"},
      {"a rank setting", "INSERT INTO entries(entries, rank) VALUES('rank', 'nosuchfunction()')",
       "its setting rank = 'nosuchfunction()' is not the builder's"},
      // The row of "Ondessa" (FirstLine 6, 3 tokens, record 4) said to lead to record 3, "Zorn"'s.
      {"a row pointing at another entry",
       "UPDATE stamp SET value = CAST(replace(CAST(value AS TEXT), char(2, 3, 4), char(2, 3, 3)) AS BLOB) WHERE name = 'rows'",
       "its row for the entry Ondessa (FirstLine 6) names data record 3 (Zorn), not its first title's"},
      {"a token no entry holds", "INSERT INTO entries(rowid, titles, body) VALUES(99, '', 'quarantadue')",
       "holds words of a row 99, which it does not list"},
      {"an entry's token missing",
       "INSERT INTO entries(entries, rowid, titles, body) VALUES('delete', 4, 'Zorn', 'Un tipo poco raccomandabile.');"
       "INSERT INTO entries(rowid, titles, body) VALUES(4, 'Zorn', 'Un tipo raccomandabile.')",
       "lacks the word poco of the text of the entry Zorn (FirstLine 4)"},
  };
  for (const Lie& l : lies) {
    SCOPED_TRACE(l.Name);
    SetFileBytes(dir + "/VAGA.FTS", good);
    Sql(dir, l.Sql);
    ProgramRun check = BoundedDump(dir, "check");
    EXPECT_EQ(check.ExitCode, 1) << check.Output;
    EXPECT_TRUE(Contains(check.Output, "PROBLEM: VAGA.FTS: ")) << check.Output;
    EXPECT_TRUE(Contains(check.Output, l.Said)) << check.Output;
    ProgramRun search = BoundedDump(dir, "search zorn");
    EXPECT_EQ(search.ExitCode, 0) << search.Errors;
    EXPECT_EQ(search.Output, "Zorn\n");
  }
}

// VAGA.FTS a link to a FIFO, or a FIFO: the dump refuses it at once (the scan answers).
TEST(DumpSearch, AFifoInThePlaceOfTheIndexNeverBlocks) {
  std::string dir = Built("fifo");
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to a FIFO" : "a FIFO");
    std::filesystem::remove(dir + "/VAGA.FTS");
    if (link) {
      ASSERT_EQ(symlink("pipe", (dir + "/VAGA.FTS").c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo((dir + "/VAGA.FTS").c_str(), 0600), 0);
    }
    ProgramRun search = BoundedDump(dir, "search zorn");
    EXPECT_EQ(search.ExitCode, 0);
    EXPECT_EQ(search.Output, "Zorn\n");
    EXPECT_TRUE(Contains(search.Errors, "not a regular file")) << search.Errors;
    ProgramRun check = BoundedDump(dir, "check");
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_TRUE(Contains(check.Output, "PROBLEM: VAGA.FTS: not usable: not a regular file")) << check.Output;
  }
}

// A lower-case vaga.fts is found and opened alike by the search and the check.
TEST(DumpSearch, ALowerCaseIndexNameIsFoundAndOpened) {
  std::string dir = Built("lower");
  std::filesystem::rename(dir + "/VAGA.FTS", dir + "/vaga.fts");
  ProgramRun search = BoundedDump(dir, "search CAFFE");
  EXPECT_EQ(search.Output, "Caffè quantico\nCittà di Pluvia\n");
  EXPECT_EQ(search.Errors, "");
  ProgramRun check = BoundedDump(dir, "check");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_TRUE(Contains(check.Output, "Search index: sound, 5 entries\n")) << check.Output;
}

// The check's copy of the index is made under $TMPDIR and removed after.
TEST(DumpSearch, TheChecksCopyLiesUnderTmpdirAndGoes) {
  std::string dir = Built("copy");
  std::string tmp = std::filesystem::absolute(FreshDirectory("copy-tmp")).string();
  ProgramRun check = BoundedDump(dir, "check", "TMPDIR='" + tmp + "'");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_TRUE(Contains(check.Output, "Search index: sound, 5 entries\n")) << check.Output;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  ProgramRun nowhere = BoundedDump(dir, "check", "TMPDIR='" + tmp + "/missing'");
  EXPECT_EQ(nowhere.ExitCode, 1);
  EXPECT_TRUE(Contains(nowhere.Output, "PROBLEM: VAGA.FTS: not checked: no temporary copy can be made")) << nowhere.Output;
}

}  // namespace
