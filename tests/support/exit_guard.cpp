// Every test program gets this guard: a program end (EndProgram, a fatal report, std::exit) in the
// middle of a test would otherwise end the test program with the program's own exit code, often 0,
// and the tests after it would be skipped without a word. Death tests' children are left alone:
// their exit is what the death test checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool TestsRunning = false;

void FailAnExitInsideTheTests() {
  if (!TestsRunning || ::testing::internal::InDeathTestChild()) return;
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\nThe test program ended inside %s%s%s: the program under test exited.\n",
               t ? t->test_suite_name() : "the tests", t ? "." : "", t ? t->name() : "");
  std::fflush(stderr);
  _exit(1);
}

struct Guard : ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override { TestsRunning = true; }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { TestsRunning = false; }
};

const bool Installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new Guard);
  std::atexit(FailAnExitInsideTheTests);
  return true;
}();

}  // namespace
