// The random generator (seeding, range, scripted draws) and the clock over the backend.
#include <gtest/gtest.h>

#include "console/system.h"
#include "tests/support/headless.h"

class SystemTest : public HeadlessTest {};

TEST_F(SystemTest, SameSeedSameDrawsAllInRange) {
  SeedRandom(12345);
  std::vector<int32_t> a;
  for (int i = 0; i < 1000; i++) a.push_back(Random(100));
  SeedRandom(12345);
  for (int i = 0; i < 1000; i++) {
    int32_t r = Random(100);
    ASSERT_EQ(r, a[i]);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 100);
  }
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-7), 0);
  EXPECT_EQ(Random(1), 0);
  SeedRandom(1);
  int32_t big = Random(2147483647);
  EXPECT_GE(big, 0);
}

// The generator itself: state = state * 134775813 + 1 (mod 2^32) at every draw, even one below 1,
// and Random(n) = (state * n) >> 32. The first draws after a seed, worked out from that rule.
TEST_F(SystemTest, FirstDrawsOfAFixedSeed) {
  SeedRandom(12345);  // states 1655067934, 1242767767, 342459380, 2377737157, ...
  std::vector<int32_t> hundred;
  for (int i = 0; i < 8; i++) hundred.push_back(Random(100));
  EXPECT_EQ(hundred, (std::vector<int32_t>{38, 28, 7, 55, 63, 34, 43, 7}));
  EXPECT_EQ(Random(2147483647), 69491050);  // state 138982102
  EXPECT_EQ(Random(1), 0);                   // state 3964786223
  EXPECT_EQ(Random(10000), 9746);            // state 4186008300
  EXPECT_EQ(Random(500), 160);               // state 1376306845

  SeedRandom(12345);
  EXPECT_EQ(Random(0), 0);  // the state moves on all the same
  EXPECT_EQ(Random(100), 28);
  SeedRandom(0);
  EXPECT_EQ((std::vector<int32_t>{Random(100), Random(100), Random(100), Random(100)}),
            (std::vector<int32_t>{0, 3, 86, 20}));
}

TEST_F(SystemTest, DrawsSpreadEvenly) {
  SeedRandom(7);
  int count[6] = {0};
  for (int i = 0; i < 60000; i++) count[Random(6)]++;
  for (int c : count) {
    EXPECT_GT(c, 9000);
    EXPECT_LT(c, 11000);
  }
}

TEST_F(SystemTest, ScriptedDrawsComeFirstTakenModuloN) {
  SeedRandom(99);
  int32_t first = Random(1000);
  SeedRandom(99);
  ScriptRandom({5, -3, 250, 4});
  EXPECT_EQ(Random(10), 5);
  EXPECT_EQ(Random(10), 7);   // -3 mod 10
  EXPECT_EQ(Random(100), 50);
  EXPECT_EQ(Random(0), 0);    // a scripted draw is used up even here
  EXPECT_EQ(Random(1000), first);  // then the generator, untouched by the script
}

TEST_F(SystemTest, SeedFromTheClockRepeatsForTheSameTime) {
  SetStartTime(2026, 5, 1, 8, 15, 42, 17);
  SeedRandomFromClock();
  int32_t a = Random(1 << 30), b = Random(1 << 30);
  SeedRandomFromClock();
  EXPECT_EQ(Random(1 << 30), a);
  EXPECT_EQ(Random(1 << 30), b);
  Backend.ClockMs = 10;  // a hundredth later: another sequence
  SeedRandomFromClock();
  EXPECT_NE(Random(1 << 30), a);
}

TEST_F(SystemTest, ClockComesFromTheBackend) {
  SetStartTime(2026, 12, 31, 23, 59, 59, 95);
  Backend.ClockMs = 50;
  ClockTime t = GetClock();
  EXPECT_EQ(t.Year, 2027);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 1);
  EXPECT_EQ(t.Hour, 0);
  EXPECT_EQ(t.Hundredths, 0);
  EXPECT_EQ(t.DayOfWeek, 5);  // 2027-01-01 is a Friday
  ClockTime sys = SystemClock();
  EXPECT_GE(sys.Year, 2024);
  EXPECT_GE(sys.Hundredths, 0);
  EXPECT_LT(sys.Hundredths, 100);
}
