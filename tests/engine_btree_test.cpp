// Key search and insertion: key order, positions and NextKey's end, SearchKey between and beyond
// keys, refused duplicates, cut keys, the split's worked example and byte-exact pages, trees past
// three levels, and a long run against a std::map model with the buffer forced to evict.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/btree.h"
#include "engine/fatal.h"
#include "tests/support/engine_fixture.h"

namespace {

class Keys : public EngineTest {
 protected:
  IndexFile X;
  void SetUp() override {
    EngineTest::SetUp();
    MakeIndex(X, "B.IDX", 75, false);
  }
  void TearDown() override {
    if (DosIsOpen(X.File.OsFile)) CloseIndex(X);
    EngineTest::TearDown();
  }
  bool Add(std::string key, int32_t rec) {
    AddKey(X, rec, key);
    return Engine.EngineOK;
  }
  void Reopen(uint8_t keyLen = 75, bool dup = false) {
    CloseIndex(X);
    OpenIndex(X, "B.IDX", keyLen, dup);
    ASSERT_TRUE(Engine.EngineOK);
  }
  // Every key from ResetPosition and NextKey until it reports the end.
  std::vector<std::pair<std::string, int32_t>> All() {
    std::vector<std::pair<std::string, int32_t>> out;
    ResetPosition(X);
    int32_t n = 0;
    std::string key;
    for (NextKey(X, n, key); Engine.EngineOK; NextKey(X, n, key)) out.push_back({key, n});
    return out;
  }
  // The pages of each level, left to right, root level first.
  std::vector<std::vector<int32_t>> Levels() {
    std::vector<std::vector<int32_t>> levels;
    std::vector<int32_t> level;
    if (X.Root) level.push_back(X.Root);
    while (!level.empty()) {
      levels.push_back(level);
      std::vector<int32_t> next;
      for (int32_t p : level) {
        const uint8_t* page = PageBuffer.Slots[FetchPage(X, p)].Page;
        if (GetInt32(page + 1) == 0) continue;
        next.push_back(GetInt32(page + 1));
        for (int i = 1; i <= page[0]; i++) next.push_back(GetInt32(PageItemAt(page, i) + ItemRightPage));
      }
      level = next;
    }
    return levels;
  }
  int ItemsOf(int32_t p) { return PageBuffer.Slots[FetchPage(X, p)].Page[0]; }
  std::string KeyOf(int32_t p, int i) {
    const uint8_t* it = PageItemAt(PageBuffer.Slots[FetchPage(X, p)].Page, i);
    return std::string(reinterpret_cast<const char*>(it) + ItemKey + 1, it[ItemKey]);
  }
};

std::string Num(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "k%05d", i);
  return b;
}

TEST(KeyOrder, CompareKeys) {
  struct Case {
    std::string a;
    int32_t ar;
    std::string b;
    int32_t br;
    bool dup;
    int sign;
  } cases[] = {
      {"Z", 0, "a", 0, false, -1},          {"ABC", 0, "ABCD", 0, false, -1}, {"ABCD", 0, "ABD", 0, false, -1},
      {"\x80", 0, "zzzz", 0, false, 1},     {"", 0, "A", 0, false, -1},       {"A", 5, "A", 9, false, 0},
      {"A", 5, "A", 9, true, -1},           {"A", 9, "A", 5, true, 1},        {"B", 1, "A", 9, true, 1},
      {std::string("a\0b", 3), 0, "a", 0, false, 1}, {"\xFF", 0, "\xFE\xFF", 0, false, 1},
  };
  for (const Case& c : cases) {
    int r = CompareKeys(c.a, c.ar, c.b, c.br, c.dup);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(Keys, EmptyIndex) {
  int32_t n = 77;
  std::string key = "keep";
  FindKey(X, n, key);
  EXPECT_FALSE(Engine.EngineOK);
  SearchKey(X, n, key);
  EXPECT_FALSE(Engine.EngineOK);
  NextKey(X, n, key);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(n, 77);
  EXPECT_EQ(key, "keep");
  EXPECT_EQ(Engine.CallDepth, 0);
  EXPECT_TRUE(CheckTree(X));
}

TEST_F(Keys, AnyOrderComesOutAscendingAndTheEndIsReportedOnce) {
  std::vector<int> order(3000);
  for (int i = 0; i < 3000; i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int i : order) ASSERT_TRUE(Add(Num(i), i + 1));
  std::string why;
  ASSERT_TRUE(CheckTree(X, &why)) << why;
  auto all = All();
  ASSERT_EQ(all.size(), 3000u);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(all[i], std::make_pair(Num(i), i + 1));
  // After the last key: false once (variables unchanged), then the smallest key again.
  ResetPosition(X);
  int32_t n = 0;
  std::string key;
  for (int i = 0; i < 3000; i++) NextKey(X, n, key);
  ASSERT_EQ(key, Num(2999));
  n = -1;
  key = "x";
  NextKey(X, n, key);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(key, "x");
  EXPECT_EQ(X.TrailLength, 0);
  NextKey(X, n, key);
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_EQ(key, Num(0));
}

TEST_F(Keys, SearchAndFindSetThePositionForNextKey) {
  // Even numbers only, in a tree of three levels.
  for (int i = 0; i < 4000; i += 2) ASSERT_TRUE(Add(Num(i), i));
  ASSERT_GE(Levels().size(), 3u);
  for (int probe : {1, 3, 37, 39, 41, 1001, 2223, 3995}) {
    SCOPED_TRACE(probe);
    int32_t n = -1;
    std::string key = Num(probe);
    SearchKey(X, n, key);  // between two keys: the greater one
    ASSERT_TRUE(Engine.EngineOK);
    EXPECT_EQ(key, Num(probe + 1));
    EXPECT_EQ(n, probe + 1);
    NextKey(X, n, key);
    EXPECT_EQ(key, Num(probe + 3));
    key = Num(probe);
    n = -1;
    FindKey(X, n, key);  // absent: position just before where it would stand
    EXPECT_FALSE(Engine.EngineOK);
    EXPECT_EQ(n, -1);
    NextKey(X, n, key);
    EXPECT_EQ(key, Num(probe + 1));
  }
  for (int stored : {0, 38, 40, 1000, 3998}) {
    SCOPED_TRACE(stored);
    int32_t n = -1;
    std::string key = Num(stored);
    SearchKey(X, n, key);  // equal: that key
    EXPECT_TRUE(Engine.EngineOK);
    EXPECT_EQ(key, Num(stored));
    EXPECT_EQ(n, stored);
    key = Num(stored);
    FindKey(X, n, key);
    EXPECT_TRUE(Engine.EngineOK);
    NextKey(X, n, key);
    if (stored == 3998) {
      EXPECT_FALSE(Engine.EngineOK);
    } else {
      EXPECT_EQ(key, Num(stored + 2));
    }
  }
  // Below every key and above every key.
  int32_t n = -1;
  std::string key = "";
  SearchKey(X, n, key);
  EXPECT_EQ(key, Num(0));
  key = "z";
  SearchKey(X, n, key);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(key, "z");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(X.TrailLength, 0);
  NextKey(X, n, key);
  EXPECT_EQ(key, Num(0));
  EXPECT_EQ(Engine.CallDepth, 0);
}

// A miss between two stored keys, at every gap of a tree of three levels: the gaps inside a leaf,
// after the last key of a leaf (the next key stands in the page above) and after the last key of a
// whole subtree (the next key stands in the root). Each probe, the key just above the smaller one
// and a key that extends it, finds the next stored key: SearchKey on a unique index, and FindKey on
// a duplicate-key index holding every key twice, where it reports the miss and leaves the first of
// the next key's entries in the caller's variables (NextKey then gives its second entry).
TEST_F(Keys, EveryNearMissInAThreeLevelTreeFindsTheNextKey) {
  constexpr int Stored = 4000;  // even numbers below it
  IndexFile dup;
  MakeIndex(dup, "D.IDX", 75, true);
  for (int i = 0; i < Stored; i += 2) {
    ASSERT_TRUE(Add(Num(i), i));
    for (int32_t rec : {2 * i + 1, 2 * i}) {
      std::string k = Num(i);
      AddKey(dup, rec, k);
      ASSERT_TRUE(Engine.EngineOK);
    }
  }
  ASSERT_GE(Levels().size(), 3u);
  for (int i = 0; i + 2 < Stored; i += 2) {
    for (const std::string& probe : {Num(i + 1), Num(i) + "5"}) {
      SCOPED_TRACE(probe);
      int32_t n = -1;
      std::string key = probe;
      SearchKey(X, n, key);
      ASSERT_TRUE(Engine.EngineOK);
      ASSERT_EQ(key, Num(i + 2));
      ASSERT_EQ(n, i + 2);
      n = -1;
      key = probe;
      FindKey(dup, n, key);
      ASSERT_FALSE(Engine.EngineOK);
      ASSERT_EQ(key, Num(i + 2));
      ASSERT_EQ(n, 2 * (i + 2));
      NextKey(dup, n, key);
      ASSERT_EQ(key, Num(i + 2));
      ASSERT_EQ(n, 2 * (i + 2) + 1);
    }
  }
  EXPECT_TRUE(CheckTree(dup));
  CloseIndex(dup);
}

TEST_F(Keys, ADuplicateIsRefusedAndNothingChanges) {
  for (int i = 0; i < 500; i++) ASSERT_TRUE(Add(Num(i * 37 % 500), i + 1));
  Reopen();
  std::string before = FileBytes("B.IDX");
  All();
  int32_t n;
  std::string key = Num(123);
  FindKey(X, n, key);
  ASSERT_TRUE(Engine.EngineOK);
  EXPECT_FALSE(Add(Num(123), 999));
  EXPECT_EQ(X.TrailLength, 0) << "the position is cleared";
  for (const BufferSlot& b : PageBuffer.Slots) EXPECT_FALSE(b.Dirty);
  CloseIndex(X);
  EXPECT_EQ(FileBytes("B.IDX"), before);
}

TEST_F(Keys, KeysLongerThanTheKeyLengthAreCutInTheCallersVariable) {
  std::string stored = std::string(75, 'q') + "stored";
  AddKey(X, 5, stored);
  EXPECT_EQ(stored, std::string(75, 'q'));
  std::string probe = std::string(75, 'q') + "other";
  int32_t n = 0;
  FindKey(X, n, probe);
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(probe, std::string(75, 'q'));
  std::string search = std::string(80, 'q');
  SearchKey(X, n, search);
  EXPECT_EQ(search, std::string(75, 'q'));
}

TEST_F(Keys, TheWorkedExampleSplit) {
  // 39 keys on an empty index, in two orders: the same three pages either way.
  for (bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled);
    MakeIndex(X, "B.IDX", 75, false);
    std::vector<int> order(39);
    for (int i = 0; i < 39; i++) order[i] = i;
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (int i = 0; i < 38; i++) Add(Num(order[i]), order[i]);
    EXPECT_EQ(X.Root, 1);
    EXPECT_EQ(ItemsOf(1), 38);
    Add(Num(order[38]), order[38]);
    EXPECT_EQ(X.Root, 3);
    CloseIndex(X);
    EXPECT_EQ(X.File.RecordCount, 4);
    std::string file = FileBytes("B.IDX");
    EXPECT_EQ(file.size(), 4u * 3197);
    EXPECT_EQ(file.substr(8, 4), Le32(3)) << "TreeRoot";
    OpenIndex(X, "B.IDX", 75, false);
    EXPECT_EQ(ItemsOf(3), 1);
    const uint8_t* root = PageBuffer.Slots[FetchPage(X, 3)].Page;
    EXPECT_EQ(GetInt32(root + 1), 1);
    EXPECT_EQ(GetInt32(PageItemAt(root, 1) + ItemRightPage), 2);
    EXPECT_EQ(KeyOf(3, 1), Num(19)) << "the 20th smallest goes up";
    EXPECT_EQ(ItemsOf(1), 19);
    EXPECT_EQ(KeyOf(1, 1), Num(0));
    EXPECT_EQ(KeyOf(1, 19), Num(18));
    EXPECT_EQ(ItemsOf(2), 19);
    EXPECT_EQ(KeyOf(2, 1), Num(20));
    EXPECT_EQ(KeyOf(2, 19), Num(38));
    EXPECT_TRUE(CheckTree(X));
    CloseIndex(X);
  }
}

TEST_F(Keys, TwoKeysByteForByte) {
  Add("A", 1);
  Add("B", 2);
  CloseIndex(X);
  std::string page(3197, '\0');
  page[0] = 2;
  page.replace(5, 10, Le32(1) + Le32(0) + "\x01" "A");
  page.replace(89, 10, Le32(2) + Le32(0) + "\x01" "B");
  std::string header = Le32(-1) + Le32(0) + Le32(1) + Le16(3197) + std::string(3183, '\0');
  EXPECT_EQ(FileBytes("B.IDX"), header + page);
}

TEST_F(Keys, AscendingInsertsLeaveNineteenItemsInAllButTheLastPageOfALevel) {
  // 20,000 keys: beyond the 15,599 that three levels hold at the least, so four levels.
  for (int i = 0; i < 20000; i++) ASSERT_TRUE(Add(Num(i), i));
  auto levels = Levels();
  EXPECT_EQ(levels.size(), 4u);
  for (size_t l = 1; l < levels.size(); l++)
    for (size_t i = 0; i + 1 < levels[l].size(); i++)
      ASSERT_EQ(ItemsOf(levels[l][i]), 19) << "level " << l << " page " << i;
  std::string why;
  EXPECT_TRUE(CheckTree(X, &why)) << why;
  Reopen();
  for (int i = 0; i < 20000; i += 97) {
    int32_t n = -1;
    std::string key = Num(i);
    FindKey(X, n, key);
    ASSERT_TRUE(Engine.EngineOK);
    ASSERT_EQ(n, i);
  }
  EXPECT_EQ(All().size(), 20000u);
}

TEST_F(Keys, EqualKeysOrderedByRecordNumberWhenDuplicatesAreAllowed) {
  MakeIndex(X, "B.IDX", 75, true);
  for (auto [k, r] : std::vector<std::pair<const char*, int>>{{"A", 5}, {"B", 1}, {"A", 3}, {"A", 9}}) Add(k, r);
  EXPECT_FALSE(Add("A", 3));
  int32_t n = 0;
  std::string key = "A";
  FindKey(X, n, key);
  EXPECT_TRUE(Engine.EngineOK);
  EXPECT_EQ(n, 3) << "the first of the equal keys";
  NextKey(X, n, key);
  EXPECT_EQ(n, 5);
  NextKey(X, n, key);
  EXPECT_EQ(n, 9);
  NextKey(X, n, key);
  EXPECT_EQ(key, "B");
  key = "AA";
  FindKey(X, n, key);
  EXPECT_FALSE(Engine.EngineOK);
  EXPECT_EQ(key, "B") << "left holding the next greater key";
  EXPECT_TRUE(CheckTree(X));
}

struct ModelRun {
  uint8_t KeyLength;
  int Inserts;
};

class KeyModel : public Keys, public ::testing::WithParamInterface<ModelRun> {};

TEST_P(KeyModel, AgreesWithAMap) {
  const ModelRun run = GetParam();
  MakeIndex(X, "B.IDX", run.KeyLength, false);
  std::map<std::string, int32_t> model;
  std::vector<std::string> present;
  std::mt19937 rng(12345);
  for (int i = 1; i <= run.Inserts; i++) {
    std::string key;
    bool again = !present.empty() && rng() % 10 == 0;
    if (again) {
      key = present[rng() % present.size()];
    } else {
      key.resize(rng() % 76);
      for (char& c : key) c = static_cast<char>(rng());
    }
    std::string cut = key.substr(0, run.KeyLength);
    bool fresh = model.find(cut) == model.end();
    AddKey(X, i, key);
    ASSERT_EQ(Engine.EngineOK, fresh) << "insert " << i;
    ASSERT_EQ(key, cut);
    if (fresh) {
      model[cut] = i;
      present.push_back(cut);
    }
    if (i % 5000 == 0) {
      std::string why;
      ASSERT_TRUE(CheckTree(X, &why)) << "after " << i << ": " << why;
      ASSERT_TRUE(CheckBuffer(&why)) << why;
      const std::string& probe = present[rng() % present.size()];
      int32_t n = 0;
      std::string k = probe;
      FindKey(X, n, k);
      ASSERT_TRUE(Engine.EngineOK);
      ASSERT_EQ(n, model[probe]);
    }
  }
  Reopen(run.KeyLength);
  for (const auto& [key, rec] : model) {
    int32_t n = 0;
    std::string k = key;
    FindKey(X, n, k);
    ASSERT_TRUE(Engine.EngineOK);
    ASSERT_EQ(n, rec);
  }
  auto all = All();
  ASSERT_EQ(all.size(), model.size());
  size_t i = 0;
  for (const auto& [key, rec] : model) ASSERT_EQ(all[i++], std::make_pair(key, rec));
  EXPECT_GE(Levels().size(), run.KeyLength == 75 ? 4u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Runs, KeyModel, ::testing::Values(ModelRun{75, 200000}, ModelRun{10, 40000}),
                         [](const auto& info) { return "KeyLength" + std::to_string(info.param.KeyLength); });

}  // namespace
