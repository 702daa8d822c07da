// The program's one way out: the restore hook runs first, an end handler may take over, and the
// run-time error report for ordinary files goes to standard output with the code as exit code.
#include <gtest/gtest.h>

#include <cstdio>

#include "ground/program.h"

// The report goes to standard output; the death tests see standard error, so each child sends its
// standard output there first.
namespace {

using ::testing::ExitedWithCode;

void Restore() { std::printf("[restored]"); }

TEST(Program, EndProgramRestoresThenExits) {
  EXPECT_EXIT((std::freopen("/dev/stderr", "w", stdout), SetRestoreHook(Restore), std::printf("[before]"),
               EndProgram(0)),
              ExitedWithCode(0), "^\\[before\\]\\[restored\\]$");
  EXPECT_EXIT((SetRestoreHook(nullptr), EndProgram(3)), ExitedWithCode(3), "");
}

TEST(Program, RuntimeErrorReportAfterTheRestore) {
  EXPECT_EXIT((std::freopen("/dev/stderr", "w", stdout), SetRestoreHook(Restore), RuntimeError(101)),
              ExitedWithCode(101), "^\\[restored\\]Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\n$");
  EXPECT_EXIT((std::freopen("/dev/stderr", "w", stdout), SetRestoreHook(nullptr), RuntimeError(2)),
              ExitedWithCode(2), "^Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n$");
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
