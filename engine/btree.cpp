// Key search and insertion over the page buffer.
//
// Invariants of the tree (CheckTree tests 1-6):
//  1. Items 1..ItemCount of a page ascend by CompareKeys; in-order, keys ascend across the tree.
//  2. The subtree under LeftPage holds only keys below item 1, the one under item i's RightPage
//     only keys between item i and item i + 1.
//  3. Every key occurs once (with duplicates allowed: every key and record number pair).
//  4. All leaves are on one level; a leaf has every child 0, an inner page none.
//  5. Every page but the root holds 19 to 38 items; the root 1 to 38, or the tree is empty.
//  6. Every page number is inside the file and no page is reached twice; the height is at most
//     TrailDepth (a tree of at least 19 items a page needs more than 2^31 pages for a ninth level).
// The position: when TrailLength > 0, Trail[0..TrailLength-1] is the path from the root, and the
// current key is item Trail[TrailLength-1].Slot (at least 1) of the last page on it.
#include "engine/btree.h"

#include <cstring>
#include <vector>

#include "engine/fatal.h"
#include "engine/table.h"

namespace {

uint64_t BigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// The first n bytes of a and b compared as unsigned bytes, eight at a time: read most significant
// byte first, two words order as their bytes do.
int CompareBytes(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = BigEndian64(a + i), y = BigEndian64(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  for (; i < n; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int CompareRaw(const uint8_t* a, int aLen, int32_t aRec, const uint8_t* b, int bLen, int32_t bRec, bool dup) {
  int n = aLen < bLen ? aLen : bLen;
  if (int c = CompareBytes(a, b, n)) return c;
  if (aLen != bLen) return aLen - bLen;
  if (!dup || aRec == bRec) return 0;
  return aRec < bRec ? -1 : 1;
}

void CutKey(const IndexFile& x, std::string& key) {
  if (key.size() > x.KeyLength) key.resize(x.KeyLength);
}

int ItemCountOf(const uint8_t* page) { return page[0]; }
int32_t LeftPageOf(const uint8_t* page) { return GetInt32(page + 1); }
int32_t RightPageOf(const uint8_t* page, int i) { return GetInt32(PageItemAt(page, i) + ItemRightPage); }
int32_t ChildOf(const uint8_t* page, int r) { return r == 0 ? LeftPageOf(page) : RightPageOf(page, r); }

// The key a search or insertion compares with the items of the pages on its way down: its text
// with eight zero bytes behind it, so that its first eight bytes can be read as one number.
struct ProbeKey {
  uint8_t Text[MaxKeyLen + 8];
  int Len;
  uint64_t Head;  // Text[0..7], most significant byte first
  int32_t RecNo;
  bool Dup;
};

void MakeSearchKey(ProbeKey& k, const std::string& key, int32_t recNo, bool dup) {
  k.Len = static_cast<int>(key.size());  // already cut to the key length, at most 75
  std::memcpy(k.Text, key.data(), key.size());
  std::memset(k.Text + k.Len, 0, 8);
  k.Head = BigEndian64(k.Text);
  k.RecNo = recNo;
  k.Dup = dup;
}

// CompareRaw of the search key with an item of a page in the memory layout, whose 75 key bytes
// can all be read: the first eight bytes of both at once, masked to the shorter length.
[[gnu::always_inline]] inline int CompareToItem(const ProbeKey& k, const uint8_t* item) {
  int itemLen = item[ItemKey];
  const uint8_t* b = item + ItemKey + 1;
  int n = k.Len < itemLen ? k.Len : itemLen;
  uint64_t x = k.Head, y = BigEndian64(b);
  if (n < 8) {
    uint64_t keep = n == 0 ? 0 : ~uint64_t{0} << (64 - 8 * n);
    x &= keep;
    y &= keep;
    if (x != y) return x < y ? -1 : 1;
  } else {
    if (x != y) return x < y ? -1 : 1;
    if (int c = CompareBytes(k.Text + 8, b + 8, n - 8)) return c;
  }
  if (k.Len != itemLen) return k.Len - itemLen;
  if (!k.Dup) return 0;
  int32_t itemRec = GetInt32(item + ItemRecNo);
  return k.RecNo == itemRec ? 0 : k.RecNo < itemRec ? -1 : 1;
}

// Bisection over the items of a page, in place: R is the number of items below the key; found
// when an item equals it (its position is then M, and R is set to M).
struct Probe {
  int R;
  int M;
  bool Found;
};
// (The classic loop moves both ends on an equal item, which ends it at once; so does this one.)
// Most items differ from the key within its first eight bytes; when both are that long, those
// decide at once, else CompareToItem does the whole comparison.
Probe Bisect(const uint8_t* page, const ProbeKey& k) {
  // Unsigned: l is at least 1 and r at least 0 throughout; a checked page holds an item.
  unsigned l = 1, r = ItemCountOf(page), m = 0;
  const uint8_t* first = PageItemAt(page, 1);
  bool longKey = k.Len >= 8;
  while (l <= r) {
    m = (l + r) / 2;
    const uint8_t* it = first + (m - 1) * ItemBytes;
    uint64_t y = BigEndian64(it + ItemKey + 1);
    int c;
    if (longKey && k.Head != y && it[ItemKey] >= 8)
      c = k.Head < y ? -1 : 1;
    else
      c = CompareToItem(k, it);
    if (c < 0)
      r = m - 1;
    else if (c > 0)
      l = m + 1;
    else
      return {static_cast<int>(m), static_cast<int>(m), true};
  }
  return {static_cast<int>(r), static_cast<int>(m), false};
}

void CopyKeyOut(const uint8_t* item, std::string& key) {
  key.assign(reinterpret_cast<const char*>(item + ItemKey + 1), item[ItemKey]);
}

// The last search by LocateKey that did not find its key, in an index without duplicates: the
// index and its root then, the key, and on each level the page with its slot and the number of
// its items below the key. VXInsert's AddKeyAfterFind inserts along it instead of searching the
// same pages again.
struct MissedSearch {
  const IndexFile* X = nullptr;
  int32_t Root = 0;
  int Depth = 0;
  TrailEntry Path[TrailDepth];  // Page, and in Slot the items below the key
  int Slot[TrailDepth];         // the buffer slot the page was in
  ProbeKey Key;
};
MissedSearch LastMiss;

// The path's pages are still the most recently used ones, in the order of the descent, so that
// fetching them again on the way down (as AddKey does) would change nothing in the buffer.
bool PathIsRecent(const IndexFile& x, const MissedSearch& m) {
  for (int i = 0; i < m.Depth; i++) {
    int s = m.Slot[i];
    const BufferSlot& b = PageBuffer.Slots[s];
    if (PageBuffer.Recency[BufferSlots - m.Depth + i] != s || b.Owner != &x || b.PageNo != m.Path[i].Page)
      return false;
  }
  return true;
}

// Shared by FindKey and SearchKey: EngineOK true when the key is present (recNo set); the
// position at the key, else on the greatest key below it, else cleared.
void LocateKey(IndexFile& x, int32_t& recNo, std::string& key) {
  CutKey(x, key);
  Engine.EngineOK = false;
  x.TrailLength = 0;
  LastMiss.X = nullptr;
  ProbeKey& k = LastMiss.Key;  // built in place: it is kept there when the search misses
  MakeSearchKey(k, key, 0, x.Duplicates);
  int32_t p = x.Root;
  while (p != 0 && !Engine.EngineOK) {
    if (x.TrailLength == TrailDepth) ReportDamage(x.File, p, DamageSite::SearchTooDeep);
    TrailEntry& level = x.Trail[x.TrailLength++];
    level.Page = p;
    int slot = FetchPage(x, p);
    const uint8_t* page = PageBuffer.Slots[slot].Page;
    Probe probe = Bisect(page, k);
    if (probe.Found) {
      recNo = GetInt32(PageItemAt(page, probe.M) + ItemRecNo);
      Engine.EngineOK = true;
    }
    p = ChildOf(page, probe.R);
    level.Slot = probe.R;
    LastMiss.Slot[x.TrailLength - 1] = slot;
  }
  if (!Engine.EngineOK && !x.Duplicates) {
    MissedSearch& m = LastMiss;
    m.X = &x;
    m.Root = x.Root;
    m.Depth = x.TrailLength;
    for (int i = 0; i < m.Depth; i++) m.Path[i] = x.Trail[i];
  }
  if (!Engine.EngineOK && x.TrailLength > 0) {
    while (x.TrailLength > 1 && x.Trail[x.TrailLength - 1].Slot == 0) x.TrailLength--;
    if (x.Trail[x.TrailLength - 1].Slot == 0) x.TrailLength = 0;
  }
}

void MakeLeafItem(uint8_t* item, const ProbeKey& key, int32_t recNo) {
  std::memset(item, 0, ItemBytes);
  PutInt32(item + ItemRecNo, recNo);
  PutInt32(item + ItemRightPage, 0);
  item[ItemKey] = static_cast<uint8_t>(key.Len);
  std::memcpy(item + ItemKey + 1, key.Text, static_cast<size_t>(key.Len));
}

bool InsertIntoPage(IndexFile& x, int32_t p, int r, uint8_t* up);

// Inserts (recNo, key) below page p at the given depth. Returns true when an item must go into
// the level above; it is then in `up`.
bool InsertBelow(IndexFile& x, int32_t p, const ProbeKey& key, uint8_t* up, int depth) {
  if (p == 0) {
    MakeLeafItem(up, key, key.RecNo);
    return true;
  }
  if (depth == TrailDepth) ReportDamage(x.File, p, DamageSite::InsertTooDeep);
  int s = FetchPage(x, p);
  Probe probe = Bisect(PageBuffer.Slots[s].Page, key);
  if (probe.Found) {
    Engine.EngineOK = false;
    return false;
  }
  int r = probe.R;
  if (!InsertBelow(x, ChildOf(PageBuffer.Slots[s].Page, r), key, up, depth + 1)) return false;
  return InsertIntoPage(x, p, r, up);
}

// Puts the item `up` after item r of page p, splitting p when it is full. Returns true when an
// item must go into the level above; it is then in `up`.
bool InsertIntoPage(IndexFile& x, int32_t p, int r, uint8_t* up) {
  int s = FetchPage(x, p);  // the descent may have taken p's slot
  uint8_t* page = PageBuffer.Slots[s].Page;
  int count = ItemCountOf(page);
  if (count < PageItems) {
    std::memmove(PageItemAt(page, r + 2), PageItemAt(page, r + 1), static_cast<size_t>(count - r) * ItemBytes);
    std::memcpy(PageItemAt(page, r + 1), up, ItemBytes);
    page[0] = static_cast<uint8_t>(count + 1);
    MarkDirty(s);
    return false;
  }

  // Split: of the 39 items in order the 19 smallest stay in p, the 20th goes up, the 19 largest
  // go to the new page q. Items of p beyond its new count keep their old bytes.
  int32_t q;
  int qs = AllocPage(x, q);  // p's slot was just used: it is not the one taken
  uint8_t* qpage = PageBuffer.Slots[qs].Page;
  static uint8_t all[(PageItems + 1) * ItemBytes];
  std::memcpy(all, PageItemAt(page, 1), static_cast<size_t>(r) * ItemBytes);
  std::memcpy(all + r * ItemBytes, up, ItemBytes);
  std::memcpy(all + (r + 1) * ItemBytes, PageItemAt(page, r + 1), static_cast<size_t>(PageItems - r) * ItemBytes);
  std::memcpy(PageItemAt(page, 1), all, HalfPage * ItemBytes);
  std::memcpy(PageItemAt(qpage, 1), all + (HalfPage + 1) * ItemBytes, HalfPage * ItemBytes);
  std::memcpy(up, all + HalfPage * ItemBytes, ItemBytes);
  page[0] = HalfPage;
  qpage[0] = HalfPage;
  PutInt32(qpage + 1, GetInt32(up + ItemRightPage));
  PutInt32(up + ItemRightPage, q);
  MarkDirty(qs);
  MarkDirty(s);
  return true;
}

struct TreeWalk {
  IndexFile& X;
  std::string* Why;
  std::vector<bool> Seen;
  int LeafDepth = -1;
  bool HavePrev = false;
  uint8_t Prev[ItemBytes];

  bool Fail(const std::string& reason) {
    if (Why) *Why = reason;
    return false;
  }

  bool Walk(int32_t p, int depth) {
    std::string where = "page " + std::to_string(p);
    if (p < 1 || p >= X.File.RecordCount) return Fail(where + " is outside the file");
    if (Seen[static_cast<size_t>(p)]) return Fail(where + " is reached twice");
    Seen[static_cast<size_t>(p)] = true;
    if (depth > TrailDepth) return Fail(where + " lies deeper than the trail reaches");
    uint8_t page[PageBytes];
    std::memcpy(page, PageBuffer.Slots[FetchPage(X, p)].Page, PageBytes);
    int count = ItemCountOf(page);
    int least = depth == 1 ? 1 : HalfPage;
    if (count < least || count > PageItems) return Fail(where + " holds " + std::to_string(count) + " items");
    bool leaf = LeftPageOf(page) == 0;
    if (leaf) {
      if (LeafDepth < 0) LeafDepth = depth;
      if (LeafDepth != depth) return Fail(where + " is a leaf on level " + std::to_string(depth));
    }
    for (int i = 0; i <= count; i++) {
      if (i > 0) {
        const uint8_t* it = PageItemAt(page, i);
        if (it[ItemKey] > X.KeyLength) return Fail(where + " item " + std::to_string(i) + " key too long");
        if (HavePrev && CompareRaw(Prev + ItemKey + 1, Prev[ItemKey], GetInt32(Prev + ItemRecNo), it + ItemKey + 1,
                                   it[ItemKey], GetInt32(it + ItemRecNo), X.Duplicates) >= 0)
          return Fail(where + " item " + std::to_string(i) + " is out of order");
        std::memcpy(Prev, it, ItemBytes);
        HavePrev = true;
      }
      int32_t child = ChildOf(page, i);
      if ((child == 0) != leaf) return Fail(where + " mixes leaf and inner children");
      if (child != 0 && !Walk(child, depth + 1)) return false;
    }
    return true;
  }
};

}  // namespace

int CompareKeys(const std::string& a, int32_t aRec, const std::string& b, int32_t bRec, bool duplicates) {
  return CompareRaw(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()), aRec,
                    reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), bRec, duplicates);
}

void FindKey(IndexFile& x, int32_t& recNo, std::string& key) {
  EnterEngineCall("FindKey");
  LocateKey(x, recNo, key);
  if (!Engine.EngineOK && x.Duplicates) {
    static std::string wanted;  // kept, so that no call allocates once it has grown
    wanted = key;
    NextKey(x, recNo, key);
    Engine.EngineOK = Engine.EngineOK && key == wanted;
  }
  LeaveCall();
}

void SearchKey(IndexFile& x, int32_t& recNo, std::string& key) {
  EnterEngineCall("SearchKey");
  LocateKey(x, recNo, key);
  if (!Engine.EngineOK) NextKey(x, recNo, key);
  LeaveCall();
}

namespace {

// A damaged index whose pages share a subtree (or repeat one under a deeper page) would give its
// keys again and again, in numbers that grow with the power of the tree's height: so the key
// stepped to must lie above the current one, else the index is damaged. In a sound tree the
// in-order keys ascend (invariant 1), and a page seen again repeats its keys, so a step never
// yields more keys than the pages hold.
void CheckStepUp(IndexFile& x, const uint8_t* current, const uint8_t* next, int32_t pageNo) {
  if (CompareRaw(current + ItemKey + 1, current[ItemKey], GetInt32(current + ItemRecNo), next + ItemKey + 1,
                 next[ItemKey], GetInt32(next + ItemRecNo), x.Duplicates) >= 0)
    ReportDamage(x.File, pageNo, DamageSite::KeyNotAbove);
}

// One step of the in-order walk along path[0..len-1] (TrailEntry or KeyCursor::Level): true with
// the next key; false at the end (variables unchanged, len 0). leafSlot, when given, gets the
// buffer slot of the page the walk stopped on.
template <typename Level>
bool StepPath(IndexFile& x, Level* path, int32_t& len, int32_t& recNo, std::string& key, int* leafSlot) {
  int32_t p;
  int s = -1;
  // The current item, read in its slot: the fetches below (at most one per level down and one per
  // level up, fewer than BufferSlots - 1) cannot take the slot of the page fetched first.
  const uint8_t* current = nullptr;
  static_assert(2 * TrailDepth - 1 < BufferSlots - 1);
  if (len == 0) {
    p = x.Root;
  } else {
    const Level& at = path[len - 1];
    s = FetchPage(x, at.Page);
    const uint8_t* page = PageBuffer.Slots[s].Page;
    if (at.Slot >= 1 && at.Slot <= ItemCountOf(page)) current = PageItemAt(page, at.Slot);
    p = ChildOf(page, at.Slot);
  }
  while (p != 0) {  // down the left edge of that subtree
    if (len == TrailDepth) ReportDamage(x.File, p, DamageSite::WalkTooDeep);
    path[len++] = {p, 0};
    s = FetchPage(x, p);
    p = LeftPageOf(PageBuffer.Slots[s].Page);
  }
  if (len != 0) {
    const uint8_t* page = PageBuffer.Slots[s].Page;
    while (len > 1 && path[len - 1].Slot >= ItemCountOf(page)) {
      len--;
      s = FetchPage(x, path[len - 1].Page);
      page = PageBuffer.Slots[s].Page;
    }
    Level& at = path[len - 1];
    if (at.Slot < ItemCountOf(page)) {
      at.Slot++;
      const uint8_t* it = PageItemAt(page, at.Slot);
      if (current) CheckStepUp(x, current, it, at.Page);
      CopyKeyOut(it, key);
      recNo = GetInt32(it + ItemRecNo);
      if (leafSlot) *leafSlot = s;
    } else {
      len = 0;  // the end of the index
    }
  }
  return len != 0;
}

}  // namespace

void NextKey(IndexFile& x, int32_t& recNo, std::string& key) {
  EnterEngineCall("NextKey");
  Engine.EngineOK = StepPath(x, x.Trail, x.TrailLength, recNo, key, nullptr);
  LeaveCall();
}

void ResetPosition(IndexFile& x) { x.TrailLength = 0; }

namespace {

// A new root over the old one and the item passed up from it.
void GrowRoot(IndexFile& x, const uint8_t* up) {
  int32_t root;
  int s = AllocPage(x, root);
  uint8_t* page = PageBuffer.Slots[s].Page;
  page[0] = 1;
  PutInt32(page + 1, x.Root);
  std::memcpy(PageItemAt(page, 1), up, ItemBytes);
  MarkDirty(s);
  x.Root = root;
}

void AddKeyFromRoot(IndexFile& x, int32_t recNo, const std::string& key) {
  uint8_t up[ItemBytes];
  ProbeKey k;
  MakeSearchKey(k, key, recNo, x.Duplicates);
  if (InsertBelow(x, x.Root, k, up, 0)) GrowRoot(x, up);  // the tree was empty, or the root split
}

}  // namespace

void AddKey(IndexFile& x, int32_t recNo, std::string& key) {
  EnterEngineCall("AddKey");
  CutKey(x, key);
  LastMiss.X = nullptr;
  Engine.EngineOK = true;
  AddKeyFromRoot(x, recNo, key);
  x.TrailLength = 0;
  LeaveCall();
}

void AddKeyAfterFind(IndexFile& x, int32_t recNo, std::string& key) {
  EnterEngineCall("AddKey");
  CutKey(x, key);
  const MissedSearch& m = LastMiss;
  bool along = m.X == &x && !x.Duplicates && m.Root == x.Root && m.Key.Len == static_cast<int>(key.size()) &&
               std::memcmp(m.Key.Text, key.data(), key.size()) == 0 && PathIsRecent(x, m);
  Engine.EngineOK = true;
  if (along) {
    uint8_t up[ItemBytes];
    MakeLeafItem(up, m.Key, recNo);
    bool passUp = true;
    for (int i = m.Depth - 1; i >= 0 && passUp; i--) passUp = InsertIntoPage(x, m.Path[i].Page, m.Path[i].Slot, up);
    if (passUp) GrowRoot(x, up);
  } else {
    AddKeyFromRoot(x, recNo, key);
  }
  LastMiss.X = nullptr;
  x.TrailLength = 0;
  LeaveCall();
}

bool CheckTree(IndexFile& x, std::string* why) {
  if (x.Root == 0) return true;
  if (x.File.RecordCount < 1) {
    if (why) *why = "the file has no records";
    return false;
  }
  TreeWalk walk{x, why, std::vector<bool>(static_cast<size_t>(x.File.RecordCount)), -1, false, {}};
  return walk.Walk(x.Root, 1);
}

// The cursor takes the names of the calls it stands for (NextKey, SearchKey), so that a report of
// damage found by a walk reads as it would for the index's own position.
bool CursorNext(KeyCursor& c) {
  EnterEngineCall("NextKey");
  IndexFile& x = c.On->Index;
  if (c.Depth > 0) {  // the next item of the same leaf, where the leaf still lies in its slot
    KeyCursor::Level& at = c.Path[c.Depth - 1];
    int s = c.LeafSlot;
    if (s >= 0 && s < BufferSlots && PageBuffer.Slots[s].Owner == &x && PageBuffer.Slots[s].PageNo == at.Page) {
      const uint8_t* page = PageBuffer.Slots[s].Page;
      if (LeftPageOf(page) == 0 && at.Slot >= 1 && at.Slot < ItemCountOf(page)) {
        const uint8_t* it = PageItemAt(page, at.Slot + 1);
        CheckStepUp(x, PageItemAt(page, at.Slot), it, at.Page);
        at.Slot++;
        CopyKeyOut(it, c.Key);
        c.RecNo = GetInt32(it + ItemRecNo);
        Engine.EngineOK = true;
        LeaveCall();
        return true;
      }
    }
  }
  Engine.EngineOK = StepPath(x, c.Path, c.Depth, c.RecNo, c.Key, &c.LeafSlot);
  // The pages on the path, root first, made the most recent ones again (they are buffered: no
  // read), so that the leaves met below them never push them out of the buffer: a walk reads each
  // page once.
  for (int i = 0; i < c.Depth; i++) c.LeafSlot = FetchPage(x, c.Path[i].Page);
  LeaveCall();
  return Engine.EngineOK;
}

bool CursorFirst(KeyCursor& c, Table& t) {
  c.On = &t;
  c.Depth = 0;
  c.LeafSlot = -1;
  return CursorNext(c);
}

bool CursorLast(KeyCursor& c, Table& t) {
  EnterEngineCall("NextKey");
  IndexFile& x = t.Index;
  c.On = &t;
  c.Depth = 0;
  c.LeafSlot = -1;
  // Down the right edge: the last item of each page, its right page, up to a leaf.
  for (int32_t p = x.Root; p != 0;) {
    if (c.Depth == CursorDepth) ReportDamage(x.File, p, DamageSite::WalkTooDeep);
    int s = FetchPage(x, p);
    const uint8_t* page = PageBuffer.Slots[s].Page;
    const int count = ItemCountOf(page);
    c.Path[c.Depth++] = {p, count};
    const uint8_t* it = PageItemAt(page, count);
    int32_t right = GetInt32(it + ItemRightPage);
    if (right == 0) {
      CopyKeyOut(it, c.Key);
      c.RecNo = GetInt32(it + ItemRecNo);
      c.LeafSlot = s;
    }
    p = right;
  }
  Engine.EngineOK = c.Depth > 0;
  LeaveCall();
  return Engine.EngineOK;
}

bool CursorSeek(KeyCursor& c, Table& t, const std::string& key) {
  IndexFile& x = t.Index;
  c.On = &t;
  c.LeafSlot = -1;
  std::string found = key;
  int32_t recNo = 0;
  SearchKey(x, recNo, found);
  c.Depth = Engine.EngineOK ? x.TrailLength : 0;
  for (int i = 0; i < c.Depth; i++) c.Path[i] = {x.Trail[i].Page, x.Trail[i].Slot};
  if (Engine.EngineOK) {
    c.Key = found;
    c.RecNo = recNo;
  }
  return Engine.EngineOK;
}

void CursorRecord(const KeyCursor& c, void* record) {
  EnterEngineCall("CursorRecord");
  if (c.RecNo < 1) ReportDamage(c.On->Data, c.RecNo, DamageSite::CursorRecordNumber, c.RecNo);  // a header is no entry
  GetRec(c.On->Data, c.RecNo, record);
  LeaveCall();
}
