// Line lists: numbering, cutting, clearing, and which fetches walk and which only step.
#include "viewer/browser/linelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LineList Numbered(int n) {
  LineList l;
  InitLineList(l);
  for (int i = 1; i <= n; ++i) AppendLine(l, "riga " + std::to_string(i));
  return l;
}

std::string Fetch(LineList& l, int32_t n) {
  std::string s = "garbage";
  GetLine(l, n, s);
  return s;
}

TEST(LineList, EmptyAfterInitAndAfterClear) {
  LineList l;
  InitLineList(l);
  EXPECT_TRUE(LineListEmpty(l));
  EXPECT_EQ(LineCount(l), 0);
  ClearLineList(l);  // clearing an empty list frees nothing
  EXPECT_TRUE(LineListEmpty(l));
  AppendLine(l, "a");
  AppendLine(l, "b");
  ClearLineList(l);
  EXPECT_TRUE(LineListEmpty(l));
  EXPECT_EQ(LineCount(l), 0);
  EXPECT_EQ(l.Current, nullptr);
  EXPECT_EQ(l.Last, nullptr);
  ClearLineList(l);
  EXPECT_TRUE(LineListEmpty(l));
}

TEST(LineList, ClearedListNumbersFromOneAgain) {
  LineList l = Numbered(5);
  ClearLineList(l);
  AppendLine(l, "nuova");
  EXPECT_EQ(LineCount(l), 1);
  EXPECT_EQ(l.First->Number, 1);
  EXPECT_EQ(Fetch(l, 1), "nuova");
  ClearLineList(l);
}

TEST(LineList, ChainInvariantsAndCuttingTo75) {
  LineList l;
  InitLineList(l);
  AppendLine(l, "");
  AppendLine(l, std::string(80, 'x'));
  AppendLine(l, std::string(75, 'y'));
  AppendLine(l, std::string(255, 'z'));
  EXPECT_EQ(LineCount(l), 4);
  EXPECT_EQ(Fetch(l, 1), "");  // an empty text is a line
  EXPECT_EQ(Fetch(l, 2), std::string(75, 'x'));
  EXPECT_EQ(Fetch(l, 3), std::string(75, 'y'));
  EXPECT_EQ(Fetch(l, 4), std::string(75, 'z'));
  int32_t expect = 1;
  const LineNode* prev = nullptr;
  for (const LineNode* p = l.First; p != nullptr; p = p->Next) {
    EXPECT_EQ(p->Number, expect++);
    EXPECT_EQ(p->Prev, prev);
    prev = p;
  }
  EXPECT_EQ(prev, l.Last);
  EXPECT_EQ(l.Last->Number, 4);
  ClearLineList(l);
}

TEST(LineList, CursorAndNeighboursBeforeAWalk) {
  LineList l = Numbered(10);
  EXPECT_EQ(l.Current, l.Last);  // the node last appended
  struct Case {
    int32_t N;
    int64_t Walks, Steps;  // after this fetch, counted from the start
  } cases[] = {
      {10, 0, 0},  // the cursor itself
      {9, 0, 1},   // one step back
      {8, 0, 2},   // one more
      {3, 1, 2},   // walks from the first node
      {4, 1, 3},   // forward neighbour
      {4, 1, 3},   // the cursor
      {1, 2, 3},   // two back: a walk
      {2, 2, 4},
      {1, 2, 5},
      {10, 3, 5},  // far: a walk
  };
  LineListCounters = {};
  for (const Case& c : cases) {
    EXPECT_EQ(Fetch(l, c.N), "riga " + std::to_string(c.N)) << c.N;
    EXPECT_EQ(l.Current->Number, c.N);
    EXPECT_EQ(LineListCounters.Walks, c.Walks) << "after GetLine " << c.N;
    EXPECT_EQ(LineListCounters.Steps, c.Steps) << "after GetLine " << c.N;
  }
  ClearLineList(l);
}

// A walk starts from the nearest of the first node, the cursor and the last node, and finds the
// same node as a walk from the first; the count is the last node's number, for a copy too.
TEST(LineList, WalksStartNearAndTheCountIsKept) {
  LineList l = Numbered(100000);
  LineList copy = l;
  EXPECT_EQ(LineCount(l), 100000);
  EXPECT_EQ(LineCount(copy), 100000);
  struct Case {
    int32_t N;
    int64_t Passed;  // nodes passed on the way
  } cases[] = {
      {99990, 10},     // from the last node (the cursor after appending)
      {99950, 40},     // back from the cursor
      {20, 19},        // from the first node
      {60, 40},        // on from the cursor
      {50030, 49970},  // the middle: from the cursor, nearer than either end
      {99998, 2},      // from the last
  };
  for (const Case& c : cases) {
    LineListCounters = {};
    EXPECT_EQ(Fetch(copy, c.N), "riga " + std::to_string(c.N));
    EXPECT_EQ(copy.Current->Number, c.N);
    EXPECT_EQ(LineListCounters.Walks, 1) << c.N;
    EXPECT_EQ(LineListCounters.Passed, c.Passed) << c.N;
  }
  ClearLineList(l);
}

TEST(LineList, CopyMovesOnlyItsOwnCursor) {
  LineList owner = Numbered(6);
  LineNode* before = owner.Current;
  LineList copy = owner;
  EXPECT_EQ(Fetch(copy, 2), "riga 2");
  EXPECT_EQ(copy.Current->Number, 2);
  EXPECT_EQ(owner.Current, before);
  ClearLineList(owner);  // the owner frees; the copy is dropped unused
}

TEST(LineList, OutOfRangeFetchYieldsEmptyAndKeepsCursor) {
  LineList l = Numbered(3);
  LineNode* cur = l.Current;
  EXPECT_EQ(Fetch(l, 0), "");
  EXPECT_EQ(Fetch(l, 4), "");
  EXPECT_EQ(Fetch(l, -7), "");
  EXPECT_EQ(l.Current, cur);
  LineList empty;
  InitLineList(empty);
  EXPECT_EQ(Fetch(empty, 1), "");
  ClearLineList(l);
}

TEST(LineList, NumbersPast16Bits) {
  LineList l;
  InitLineList(l);
  for (int32_t i = 1; i <= 70000; ++i) AppendLine(l, std::to_string(i));
  EXPECT_EQ(LineCount(l), 70000);
  EXPECT_EQ(l.Last->Number, 70000);
  EXPECT_EQ(Fetch(l, 32768), "32768");
  EXPECT_EQ(Fetch(l, 65537), "65537");
  EXPECT_EQ(Fetch(l, 70000), "70000");
  ClearLineList(l);
}

TEST(LineListDeathTest, NoMemoryForANodeStopsWithAMessage) {
  EXPECT_EXIT(
      {
        LineList l;
        InitLineList(l);
        AppendLine(l, "prima");
        FailNthLineAlloc(1);
        AppendLine(l, "seconda");
      },
      testing::ExitedWithCode(1), "memoria esaurita");
}

}  // namespace
