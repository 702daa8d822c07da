// The main of a test binary that drives the terminal demo: the demo in place of the tests when
// VAGA_TERMINAL_DEMO is set, else the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/terminal_demo.h"

int main(int argc, char** argv) {
  if (std::getenv("VAGA_TERMINAL_DEMO")) RunTerminalDemo();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
