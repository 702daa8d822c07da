// Line lists: numbering, cutting, clearing, and which fetches walk and which only step.
#include "viewer/browser/linelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "tests/support/state.h"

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
  ResetLineListCounters();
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
    ResetLineListCounters();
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

// A packed list answers every call as a list of nodes does: counts, cutting, empty texts, fetches
// out of range, clearing and appending again, copies of the header.
TEST(PackedLineList, AnswersAsNodesDo) {
  LineList l;
  InitPackedLineList(l);
  EXPECT_TRUE(LineListEmpty(l));
  EXPECT_EQ(LineCount(l), 0);
  EXPECT_EQ(Fetch(l, 1), "");
  const std::vector<std::string> texts = {"", std::string(80, 'x'), "\x82t\xE9", std::string(75, 'y'),
                                          "z"};
  for (const std::string& t : texts) AppendLine(l, t);
  EXPECT_FALSE(LineListEmpty(l));
  EXPECT_EQ(LineCount(l), 5);
  EXPECT_EQ(l.First, nullptr);  // no nodes
  const std::vector<std::string> want = {"", std::string(75, 'x'), "\x82t\xE9", std::string(75, 'y'),
                                         "z"};
  LineList copy = l;
  for (int32_t n : {3, 1, 5, 2, 4, 3}) EXPECT_EQ(Fetch(copy, n), want[static_cast<size_t>(n - 1)]) << n;
  EXPECT_EQ(copy.At, 3);
  EXPECT_EQ(l.At, 5);  // the owner's cursor stays on the line last appended
  EXPECT_EQ(Fetch(l, 0), "");
  EXPECT_EQ(Fetch(l, 6), "");
  EXPECT_EQ(l.At, 5);
  ClearLineList(l);
  EXPECT_TRUE(LineListEmpty(l));
  EXPECT_EQ(LineCount(l), 0);
  AppendLine(l, "nuova");  // still packed, numbered from 1 again
  EXPECT_TRUE(l.Packed);
  EXPECT_EQ(LineCount(l), 1);
  EXPECT_EQ(Fetch(l, 1), "nuova");
  ClearLineList(l);
}

// Texts never straddle two blocks: lines of every length, past the first blocks and past 16 bits,
// read back as written, and no fetch walks.
TEST(PackedLineList, ManyBlocksReadBackExactly) {
  LineList l;
  InitPackedLineList(l);
  auto text = [](int32_t i) { return std::string(static_cast<size_t>(i % 76), static_cast<char>('!' + i % 90)); };
  const int32_t n = 200000;  // about 7.4 MB of text: eight blocks
  for (int32_t i = 1; i <= n; ++i) AppendLine(l, text(i));
  EXPECT_EQ(LineCount(l), n);
  ResetLineListCounters();
  for (int32_t i : {1, 2, 75, 76, 13981, 13982, 27962, 65537, 199999, n, 100000, 3})
    EXPECT_EQ(Fetch(l, i), text(i)) << i;
  EXPECT_EQ(LineListCounters.Walks, 0);
  EXPECT_EQ(LineListCounters.Passed, 0);
  ClearLineList(l);
}

// At the end of a block of 1 MB (1,048,576 bytes): 13,981 titles of 75 bytes leave one byte, which
// a title of one byte fills exactly; in the next block a title of two bytes after as many would
// straddle the end by one, and starts the third block. Every title reads back as written (the
// sanitized run also sees that nothing is written or read past a block).
TEST(PackedLineList, TitlesAtABlocksEndReadBackExactly) {
  auto text = [](int32_t i, size_t len) {
    std::string t = std::to_string(i) + ":";
    while (t.size() < len) t += static_cast<char>('a' + (i + static_cast<int32_t>(t.size())) % 26);
    t.resize(len);
    return t;
  };
  std::vector<std::string> titles;
  for (size_t last : {1, 2}) {
    for (int i = 0; i < 13981; ++i) titles.push_back(text(static_cast<int32_t>(titles.size() + 1), 75));
    titles.push_back(text(static_cast<int32_t>(titles.size() + 1), last));
  }
  for (size_t len : {75, 0, 1, 75}) titles.push_back(text(static_cast<int32_t>(titles.size() + 1), len));
  LineList l;
  InitPackedLineList(l);
  for (const std::string& t : titles) AppendLine(l, t);
  ASSERT_EQ(LineCount(l), static_cast<int32_t>(titles.size()));
  for (size_t n = 1; n <= titles.size(); ++n) {
    ASSERT_EQ(Fetch(l, static_cast<int32_t>(n)), titles[n - 1]) << n;
  }
  ClearLineList(l);
}

TEST(PackedLineListDeathTest, NoMemoryForABlockStopsWithAMessage) {
  EXPECT_EXIT(
      {
        LineList l;
        InitPackedLineList(l);
        FailNthLineAlloc(1);
        AppendLine(l, "prima");
      },
      testing::ExitedWithCode(1), "memoria esaurita");
}

// The letter jump's rule, written out as a walk: from line 1 on, the first line whose first
// character, with a to z upper-cased, is at or after the letter in byte order; it is the answer
// when that character is the letter, else there is none (0).
int32_t WalkedInitialLine(const std::vector<std::string>& lines, uint8_t letter) {
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    auto ch = static_cast<uint8_t>(lines[k][0]);
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    if (ch >= letter) return ch == letter ? static_cast<int32_t>(k + 1) : 0;
  }
  return 0;
}

// Byte-ordered keys do not keep the upper-cased initials in order ("Zorn" before "banana", high
// bytes after both): the table kept while appending gives the walk's answer for every letter, on
// both kinds of list, for lists of mixed case, high bytes, empty lines and none at all.
TEST(LineInitials, SameAnswersAsTheWalk) {
  const std::vector<std::vector<std::string>> fixed = {
      {},
      {""},
      {"Alfa", "Beta", "Delta"},                           // C refused: D comes first at or after it
      {"Zorn", "banana", "mela", "\x82t\xE9"},             // Z, then b and m, then a high byte
      {"1999", "@casa", "[x", "abete", "Zeta", "zucca"},  // below A, above Z, then letters
      {"", "b", "", "B", "a", "\xFF", "c"},
      {"\x80", "A"},                                      // a high byte first: every letter refused
      {"Mm", "mM", "Nn", "a", "Z"},
  };
  std::vector<std::vector<std::string>> lists = fixed;
  std::mt19937 rng(20261225);
  const std::string initials = "AaBbMmYyZz@[`{09 \x80\x82\x9A\xE9\xFF";
  for (int i = 0; i < 200; ++i) {
    std::vector<std::string> l(rng() % 40);
    for (std::string& t : l) {
      if (rng() % 10 == 0) continue;  // an empty line
      t = std::string(1, initials[rng() % initials.size()]) + "x";
    }
    if (i % 2 == 0) std::sort(l.begin(), l.end());  // byte order, as the index is
    lists.push_back(l);
  }
  for (bool packed : {false, true}) {
    for (const std::vector<std::string>& texts : lists) {
      LineList l;
      packed ? InitPackedLineList(l) : InitLineList(l);
      for (const std::string& t : texts) AppendLine(l, t);
      std::string shown;
      for (const std::string& t : texts) shown += "\"" + t + "\" ";
      for (uint8_t letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_EQ(InitialLine(l, letter), WalkedInitialLine(texts, letter))
            << (packed ? "packed " : "nodes ") << "letter " << letter << " in " << shown;
      EXPECT_EQ(InitialLine(l, 'a'), 0);  // only the upper-cased letters are asked
      ClearLineList(l);
      EXPECT_EQ(InitialLine(l, 'A'), 0);  // a cleared list has no lines to jump to
    }
  }
}

}  // namespace
