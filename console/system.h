// The viewer's one pseudo-random generator and the system clock, both over the active backend so
// that tests are exact. The random state lives here (one generator for the whole program); tests
// may script the draws with ScriptRandom. Nothing here allocates for the caller.
#pragma once
#include <cstdint>
#include <vector>

#include "console/backend.h"

// Seeds the generator from the time of day (the backend's clock).
void SeedRandomFromClock();
void SeedRandom(uint32_t seed);
// A number in 0 .. n-1 (0 when n <= 0). Scripted draws, when set, come first (each taken modulo n).
int32_t Random(int32_t n);
// Tests: the next draws are these values, in order.
void ScriptRandom(const std::vector<int32_t>& draws);

// The date and time from the backend's clock (the system clock when no console is up).
ClockTime GetClock();
// The local date and time from the system clock (clock_gettime, localtime_r).
ClockTime SystemClock();
