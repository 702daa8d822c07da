// The program's one way out: the restore hook runs first, an end handler may take over, and the
// run-time error report for ordinary files goes to standard output with the code as exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <vector>

#include "ground/dosfile.h"
#include "ground/program.h"

// The report goes to standard output; the death tests see standard error, so each child sends its
// standard output there first.
namespace {

using ::testing::ExitedWithCode;

void Restore() { std::printf("[restored]"); }

// Standard output into the death test's standard error, sharing its file position.
int StdoutToStderr() {
  std::fflush(stdout);
  return dup2(2, 1);
}

TEST(Program, EndProgramRestoresThenExits) {
  EXPECT_EXIT((StdoutToStderr(), SetRestoreHook(Restore), std::printf("[before]"),
               EndProgram(0)),
              ExitedWithCode(0), "^\\[before\\]\\[restored\\]$");
  EXPECT_EXIT((SetRestoreHook(nullptr), EndProgram(3)), ExitedWithCode(3), "");
}

// A signal sent ends a program that asked for it with 128 + n, after its hooks, newest first (each
// added once however often it is added); a failure's text of several lines is one line each.
void FirstHook() { (void)!write(2, "[first]", 7); }
void SecondHook() { (void)!write(2, "[second]", 8); }

TEST(Program, SignalsEndWith128PlusNAfterTheHooks) {
  struct Sent {
    int Signal;
    int Code;
  } sent[] = {{SIGINT, 130}, {SIGQUIT, 131}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (Sent s : sent) {
    EXPECT_EXIT((EndOnSignals(), AddSignalHook(FirstHook), AddSignalHook(SecondHook), AddSignalHook(FirstHook),
                 raise(s.Signal)),
                ExitedWithCode(s.Code), "^\\[second\\]\\[first\\]$")
        << s.Signal;
  }
  EXPECT_EXIT(FailProgram(1, "cannot write X: reason\nsomething failed"), ExitedWithCode(1),
              "^ground_program_test: cannot write X: reason\nground_program_test: something failed\n$");
}

// The report line on standard output, then the file and the system's reason on standard error.
TEST(Program, RuntimeErrorReportAfterTheRestore) {
  EXPECT_EXIT((StdoutToStderr(), SetRestoreHook(Restore),
               RuntimeError(101, "write", "VAGA.STR")),
              ExitedWithCode(101),
              "^\\[restored\\]Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\n"
              "ground_program_test: cannot write VAGA.STR: No space left on device\n$");
  EXPECT_EXIT((StdoutToStderr(), SetRestoreHook(nullptr),
               RuntimeError(2, "open", "VAGA.TXT")),
              ExitedWithCode(2),
              "^Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n"
              "ground_program_test: cannot open VAGA.TXT: No such file or directory\n$");
}

// The reason is the system's own when a failing call gave one.
TEST(Program, RuntimeErrorGivesTheSystemsReason) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        DosText t;
        int code = TextReset(t, "/proc/self/mem/none");  // ENOTDIR from the system
        RuntimeError(code, "open", "/proc/self/mem/none");
      },
      ExitedWithCode(3), "cannot open /proc/self/mem/none: Not a directory\n$");
}

void Cleanup() { std::fprintf(stderr, "[cleanup]"); }

TEST(Program, FailProgramRestoresSaysWhatAndEnds) {
  EXPECT_EXIT((SetRestoreHook(Restore), SetCleanupHook(Cleanup), StdoutToStderr(),
               FailProgram(1, "cannot make a box")),
              ExitedWithCode(1), "^\\[restored\\]ground_program_test: cannot make a box\n\\[cleanup\\]$");
}

// A note left for the end goes to standard error after the restore, at any end; the last one set
// holds, and an empty one takes it back.
TEST(Program, EndNoteAfterTheRestore) {
  EXPECT_EXIT((StdoutToStderr(), SetRestoreHook(Restore), SetEndNote("first"),
               SetEndNote("cannot open VAGA.DAT: not a regular file"), EndProgram(0)),
              ExitedWithCode(0), "^\\[restored\\]ground_program_test: cannot open VAGA.DAT: not a regular file\n$");
  EXPECT_EXIT((StdoutToStderr(), SetRestoreHook(nullptr), SetEndNote("cannot open VAGA.IDX: x"),
               RuntimeError(2, "open", "VAGA.STR")),
              ExitedWithCode(2),
              "^Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n"
              "ground_program_test: cannot open VAGA.STR: No such file or directory\n"
              "ground_program_test: cannot open VAGA.IDX: x\n$");
  EXPECT_EXIT((SetEndNote("x"), SetEndNote(""), EndProgram(0)), ExitedWithCode(0), "^$");
}

[[noreturn]] void Handler(int code) {
  std::fprintf(stderr, "[handler %d]", code);
  std::fflush(stderr);
  std::_Exit(40 + code);
}

TEST(Program, AnEndHandlerTakesOver) {
  EXPECT_EXIT((SetEndHandler(Handler), EndProgram(2)), ExitedWithCode(42), "^\\[handler 2\\]$");
}

}  // namespace
