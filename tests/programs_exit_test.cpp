// The exit codes of the real programs, as a script or make sees them: 0 only for a run that did
// what it was asked; 1 for a failed conversion or the fatal report, with a line on standard error;
// N for run-time error N, with the file and the reason on standard error; 2 for a wrong argument.
// The two usual options answer without touching a file or the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/archive_fixture.h"
#include "tests/support/e2e.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/tmux.h"

namespace {

const std::string Small = "a\r\n@A\r\n\r\nb\r\n@B\r\n\r\n";

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ArgCase {
  const char* Program;
  const char* Args;
  int Code;
  const char* OutStart;  // the start of standard output ("" for none)
  const char* ErrStart;  // the start of standard error ("" for none)
};

// Each program with --help, --version and arguments it does not take, in a folder holding a
// source: nothing but the answer, and no file made or changed.
TEST(ProgramsExit, UsualOptionsAndWrongArguments) {
  const std::vector<ArgCase> cases = {
      {"builder", "--help", 0, "Usage: builder [--help | --version]\n       builder [-q] [--strict] [--no-search-index] [--encoding NAME]\n", ""},
      {"builder", "--version", 0, "builder (Vagapedia) 1.0.0\n", ""},
      {"builder", "--frobnicate", 2, "", "builder: unrecognized option '--frobnicate'\nTry 'builder --help' for more information.\n"},
      {"builder", "VAGA.TXT", 2, "", "builder: unexpected argument 'VAGA.TXT'\nTry 'builder --help' for more information.\n"},
      {"builder", "--encoding", 2, "", "builder: option '--encoding' requires an argument\nTry 'builder --help' for more information.\n"},
      {"builder", "-x", 2, "", "builder: invalid option -- 'x'\nTry 'builder --help' for more information.\n"},
      {"builder", "--strict=yes", 2, "", "builder: option '--strict' doesn't allow an argument\nTry 'builder --help' for more information.\n"},
      {"archive-dump", "--help", 0,
       "Usage: archive-dump [--help | --version]\n"
       "       archive-dump [-g DIR | --guide DIR] [--strict] [print | check]\n"
       "       archive-dump [-g DIR | --guide DIR] search WORDS...\n"
       "       archive-dump [-g DIR | --guide DIR] [--strict] [--title NAME] html OUTDIR\n",
       ""},
      {"archive-dump", "--version", 0, "archive-dump (Vagapedia) 1.0.0\n", ""},
      {"archive-dump", "check extra", 2, "", "archive-dump: unexpected argument 'extra'\nTry 'archive-dump --help' for more information.\n"},
      {"archive-dump", "chekc", 2, "", "archive-dump: unknown command 'chekc' (print, check, search or html)\nTry 'archive-dump --help' for more information.\n"},
      {"archive-dump", "search", 2, "", "archive-dump: search needs the words to look for\nTry 'archive-dump --help' for more information.\n"},
      {"archive-dump", "html", 2, "", "archive-dump: html needs the folder to write the site into\nTry 'archive-dump --help' for more information.\n"},
      {"archive-dump", "--title X check", 2, "", "archive-dump: --title names the web site of html\nTry 'archive-dump --help' for more information.\n"},
      {"archive-dump", "check --bogus", 2, "", "archive-dump: unrecognized option '--bogus'\nTry 'archive-dump --help' for more information.\n"},
      {"viewer", "--help", 0, "Usage: viewer [--help | --version]\n", ""},
      {"viewer", "--version", 0, "viewer (Vagapedia) 1.0.0\n", ""},
      {"viewer", "-x", 2, "", "viewer: invalid option -- 'x'\nTry 'viewer --help' for more information.\n"},
      {"viewer", "--bogus", 2, "", "viewer: unrecognized option '--bogus'\nTry 'viewer --help' for more information.\n"},
      {"viewer", "--search", 2, "", "viewer: --search needs the words to look for\nTry 'viewer --help' for more information.\n"},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Args);
    std::string dir = FreshDirectory("args");
    SetFileBytes(dir + "/VAGA.TXT", Small);
    ProgramRun run = RunProgramIn(dir, c.Program, c.Args);
    EXPECT_EQ(run.ExitCode, c.Code);
    EXPECT_EQ(run.Output.rfind(c.OutStart, 0), 0u) << run.Output;
    EXPECT_EQ(run.Errors.rfind(c.ErrStart, 0), 0u) << run.Errors;
    if (c.Code == 2) {
      EXPECT_EQ(run.Errors, c.ErrStart);  // one line naming it, and where to read more
    }
    if (!*c.OutStart) {
      EXPECT_EQ(run.Output, "");
    }
    if (!*c.ErrStart) {
      EXPECT_EQ(run.Errors, "");
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"VAGA.TXT"});
  }
}

// In a real terminal the viewer's answer is plain text on the normal screen: no full-screen mode
// was entered, and the shell's terminal is left as it was.
TEST(ProgramsExit, ViewerHelpInATerminalDrawsNothing) {
  Tmux t(80, 25);
  std::string dir = std::filesystem::absolute(FreshDirectory("help_tty")).string();
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", dir, "tmux-256color", {"--help"}));
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(t.Row(1), "Usage: viewer [--help | --version]") << t.Screen();
  EXPECT_EQ(t.Command("display -p '#{alternate_on}'"), "0\n");
}

TEST(ProgramsExit, BuilderMissingSourceIsRuntimeError2WithTheReason) {
  std::string dir = FreshDirectory("missing_source");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(std::regex_match(run.Output, std::regex("Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n"))) << run.Output;
  EXPECT_EQ(run.Errors, "builder: cannot open VAGA.TXT: No such file or directory\n");
  EXPECT_TRUE(Names(dir).empty());
}

TEST(ProgramsExit, BuilderSourceThatIsAFolderIsRefusedAsNotARegularFile) {
  std::string dir = FreshDirectory("folder_source");
  std::filesystem::create_directory(dir + "/VAGA.TXT");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 5);
  EXPECT_EQ(run.Errors, "builder: cannot open VAGA.TXT: not a regular file\n");
}

TEST(ProgramsExit, BuilderBadSourceEndsWithOneAndKeepsTheArchive) {
  std::string dir = FreshDirectory("bad_source");
  SetFileBytes(dir + "/VAGA.TXT", Small);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  const std::string dat = FileBytes(dir + "/VAGA.DAT");
  SetFileBytes(dir + "/VAGA.TXT", "a body whose title is the last line\r\n@T");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, "Having trouble converting source file.\nPlease check the input grammar. \n");
  EXPECT_EQ(run.Errors,
            "VAGA.TXT:2:1: error: the source ends on a title line; add a blank line after it (the builder never reads "
            "the last line)\n"
            "VAGA.TXT: warning: no entry under \"Zorn\", \"Ondessa\", \"Spazzolino da denti\", which the viewer shows "
            "for a title it cannot find\n"
            "VAGA.TXT: the build failed: 1 error, the archive in this folder is unchanged; 1 warning\n");
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), dat);
}

// A full disk, as the real program meets it: a file size limit makes the writes of the build fail
// (EFBIG, disk full to the program), so the run-time error 101 ends it, and the archive that was
// there stays.
TEST(ProgramsExit, BuilderOnAFullDiskIsRuntimeError101AndKeepsTheArchive) {
  std::string dir = FreshDirectory("full_disk");
  SetFileBytes(dir + "/VAGA.TXT", Small);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  const std::string str = FileBytes(dir + "/VAGA.STR"), dat = FileBytes(dir + "/VAGA.DAT"),
                    idx = FileBytes(dir + "/VAGA.IDX");
  std::string source;
  for (int i = 0; i < 2000; i++) source += "line of entry " + std::to_string(i) + "\r\n@T" + std::to_string(i) + "\r\n\r\n";
  SetFileBytes(dir + "/VAGA.TXT", source);

  std::string out = std::filesystem::absolute(dir + "/../full.out").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing the program
    rlimit lim{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    if (chdir(dir.c_str()) != 0) _exit(99);
    if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
        !freopen((out + ".err").c_str(), "w", stderr))
      _exit(97);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(VAGA_BIN_DIR "/builder", "builder", static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::string output = FileBytes(out), errors = FileBytes(out + ".err");
  EXPECT_TRUE(std::regex_search(output, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\n$"))) << output;
  EXPECT_EQ(errors, "builder: cannot write VAGA.STR: File too large\n");
  EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), str);
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), dat);
  EXPECT_EQ(FileBytes(dir + "/VAGA.IDX"), idx);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"VAGA.DAT", "VAGA.FTS", "VAGA.IDX", "VAGA.STR", "VAGA.TXT"}));
}

// A builder killed half-way leaves its private folder; the next build removes it.
TEST(ProgramsExit, AKilledBuildsFolderGoesWithTheNextBuild) {
  std::string dir = FreshDirectory("killed");
  SetFileBytes(dir + "/VAGA.TXT", Small);
  std::filesystem::create_directory(dir + "/.vaga-build-999999999");
  SetFileBytes(dir + "/.vaga-build-999999999/VAGA.STR", "half");
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"VAGA.DAT", "VAGA.FTS", "VAGA.IDX", "VAGA.STR", "VAGA.TXT"}));
}

// The viewer on a damaged index: the error box, then after a key exit code 1 and the line on
// standard error, which the shell shows once the terminal is restored.
TEST(ProgramsExit, ViewerFatalReportEndsWithOne) {
  std::string dir = std::filesystem::absolute(FreshDirectory("damaged")).string();
  SetFileBytes(dir + "/VAGA.TXT", Small);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  std::string idx = FileBytes(dir + "/VAGA.IDX");
  idx[3197 + 0] = '\x7F';  // page 1's item count far past the 38 a page holds
  SetFileBytes(dir + "/VAGA.IDX", idx);
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));
  ASSERT_TRUE(CollegaUntilFatalBox(t));
  t.Keys({"Space"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(t.WaitFor("viewer: fatal engine error 100: Disk read error (VAGA.IDX, record 1); the report")) << t.Screen();
  EXPECT_NE(t.Screen().find("is in VORBEX.ERR"), std::string::npos) << t.Screen();
  EXPECT_TRUE(std::filesystem::exists(dir + "/VORBEX.ERR"));
}

}  // namespace
