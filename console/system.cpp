// One 32-bit linear congruential generator (multiplier 134775813, increment 1); Random(n) takes
// the high 32 bits of state * n, so every draw is in 0 .. n-1 without a modulo bias toward 0.
#include "console/system.h"

#include <ctime>
#include <deque>

#include "console/console.h"

namespace {

// Scripted draws wait here apart from Seed: while any are left, Random takes them and Seed stands
// still, so the generated sequence resumes where it was.
struct RandomState {
  uint32_t Seed = 0;
  std::deque<int32_t> Scripted;
};
RandomState Rng;

}  // namespace

void SeedRandom(uint32_t seed) { Rng.Seed = seed; }

void SeedRandomFromClock() {
  ClockTime t = GetClock();
  // Hundredths of a second since midnight: 00:01:02.50 gives 6250.
  SeedRandom(static_cast<uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 100 + t.Hundredths));
}

int32_t Random(int32_t n) {
  if (!Rng.Scripted.empty()) {
    int32_t v = Rng.Scripted.front();
    Rng.Scripted.pop_front();
    // The range is tested after the draw is used up, here and below, so a call with n <= 0 still
    // moves the sequence on.
    if (n <= 0) return 0;
    // % keeps the sign of v: a scripted -1 with n = 6 leaves -1, which becomes 5.
    int32_t r = v % n;
    return r < 0 ? r + n : r;
  }
  Rng.Seed = Rng.Seed * 134775813u + 1u;
  if (n <= 0) return 0;
  // Scales the state as a fraction of 2^32: state 0x80000000 with n = 6 gives 3.
  return static_cast<int32_t>((static_cast<uint64_t>(Rng.Seed) * static_cast<uint32_t>(n)) >> 32);
}

void ScriptRandom(const std::vector<int32_t>& draws) {
  Rng.Scripted.assign(draws.begin(), draws.end());
}

ClockTime SystemClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  ClockTime t;
  t.Year = lt.tm_year + 1900;
  t.Month = lt.tm_mon + 1;
  t.Day = lt.tm_mday;
  t.DayOfWeek = lt.tm_wday;
  t.Hour = lt.tm_hour;
  t.Minute = lt.tm_min;
  t.Second = lt.tm_sec;
  t.Hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

ClockTime GetClock() { return Console.Out ? Console.Out->Now() : SystemClock(); }
