/*
 * Measures elapsed time that changes to the system clock do not disturb.
 */
#include "tests/support/timing.h"

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
