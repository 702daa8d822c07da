// The terminal's type-ahead buffer: 15 keys kept in order, round the ring; the rest of a burst
// dropped with one warning beep; a new burst after a quiet spell beeps again; Ctrl-Break's flush.
#include "console/typeahead.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint16_t> TakeAll(TypeAhead& t) {
  std::vector<uint16_t> keys;
  for (uint16_t k; TypeAheadTake(t, k);) keys.push_back(k);
  return keys;
}

TEST(TypeAhead, FifteenKeysInOrderAndTheRestOfABurstDroppedWithOneBeep) {
  TypeAhead t;
  uint16_t none = 0xBEEF;
  EXPECT_FALSE(TypeAheadTake(t, none));
  EXPECT_EQ(none, 0xBEEF);
  // A burst of 2,000 keys: the first 15 stay, one beep for all the rest.
  int beeps = 0, dropped = 0;
  for (int i = 0; i < 2000; i++) {
    TypeAheadResult r = TypeAheadAdd(t, static_cast<uint16_t>(0x5100 + i), 1000 + i / 100);
    beeps += r == TypeAheadResult::DroppedBeep;
    dropped += r != TypeAheadResult::Kept;
  }
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(dropped, 2000 - TypeAheadKeys);
  std::vector<uint16_t> want;
  for (int i = 0; i < TypeAheadKeys; i++) want.push_back(static_cast<uint16_t>(0x5100 + i));
  EXPECT_EQ(TakeAll(t), want);
  EXPECT_TRUE(TypeAheadEmpty(t));
}

TEST(TypeAhead, KeysGoRoundTheRing) {
  TypeAhead t;
  std::vector<uint16_t> got;
  uint16_t next = 1;
  // Ten in, seven out, over and over: the ring's start moves past its end many times.
  for (int round = 0; round < 20; round++) {
    for (int i = 0; i < 10 && t.Count < TypeAheadKeys; i++) ASSERT_EQ(TypeAheadAdd(t, next++, 0), TypeAheadResult::Kept);
    for (uint16_t k, i = 0; i < 7 && TypeAheadTake(t, k); i++) got.push_back(k);
  }
  for (uint16_t k : TakeAll(t)) got.push_back(k);
  ASSERT_EQ(got.size(), static_cast<size_t>(next - 1));
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], i + 1);
}

// Drops less than the gap apart are one burst however long it lasts (a key held down); after a
// quiet spell of the gap or more the next drop beeps again.
TEST(TypeAhead, OneBeepABurst) {
  TypeAhead t;
  for (int i = 0; i < TypeAheadKeys; i++) TypeAheadAdd(t, 'a', 0);
  struct Case {
    int64_t AtMs;
    TypeAheadResult Want;
  } cases[] = {{0, TypeAheadResult::DroppedBeep},
               {30, TypeAheadResult::Dropped},
               {60, TypeAheadResult::Dropped},
               {60 + TypeAheadBurstGapMs - 1, TypeAheadResult::Dropped},
               // exactly one gap after the last drop: a new burst
               {60 + 2 * TypeAheadBurstGapMs - 1, TypeAheadResult::DroppedBeep},
               {2000, TypeAheadResult::DroppedBeep},
               {2001, TypeAheadResult::Dropped}};
  for (const Case& c : cases) EXPECT_EQ(TypeAheadAdd(t, 'b', c.AtMs), c.Want) << c.AtMs;
  // Room again: kept.
  uint16_t k;
  ASSERT_TRUE(TypeAheadTake(t, k));
  EXPECT_EQ(TypeAheadAdd(t, 'c', 2002), TypeAheadResult::Kept);
}

TEST(TypeAhead, FlushForgetsEveryKey) {
  TypeAhead t;
  for (int i = 0; i < 20; i++) TypeAheadAdd(t, 'x', 0);
  TypeAheadFlush(t);
  EXPECT_TRUE(TypeAheadEmpty(t));
  EXPECT_EQ(TypeAheadAdd(t, 0x2E03, 1), TypeAheadResult::Kept);
  EXPECT_EQ(TakeAll(t), std::vector<uint16_t>{0x2E03});
}

}  // namespace
