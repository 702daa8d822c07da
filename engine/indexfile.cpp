// Index files and the page buffer. The page and item layouts are in indexfile.h.
//
// Invariants of the page buffer (CheckBuffer tests 1-4, 7 and 8):
//  1. Recency holds each slot number 0..19 exactly once, least recently used first; the victim of
//     a replacement is always Recency[0], and a slot handed out is moved to the end.
//  2. No two owned slots hold the same page of the same index.
//  3. An owned slot's PageNo lies inside its owner's file (1 .. RecordCount - 1).
//  4. A free slot (no Owner) is never dirty.
//  5. An owned slot holds its page in the memory layout (items of 84 bytes), already checked:
//     ItemCount 1..38, every key length within the index's KeyLength, every child page 0 or inside
//     the file, and either all children 0 (a leaf) or none. Only a write-back narrows an image, and
//     the slot is refilled at once.
//  6. A dirty slot's page reaches its file only when the slot is taken for another page or its
//     index is closed; the slot handed out by FetchPage/AllocPage cannot be taken by the next 19.
//  7. Directory mirrors the slots: for each slot its owner and, when owned, its PageNo (0 when
//     free). Every change of a slot's Owner or PageNo goes through SetSlot.
//  8. A slot owned by an index opened for reading only is never dirty (MarkDirty refuses), so no
//     write-back or close ever writes to that file.
#include "engine/indexfile.h"

#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/fatal.h"

PageBufferState PageBuffer;

namespace {

long ForcedFreeMemory = -1;

// Which page each slot holds, packed beside the slots (which lie 3 KB apart), so that finding a
// page compares 20 numbers in a row.
struct SlotDirectory {
  int32_t PageNo[BufferSlots];  // 0 for a free slot; page numbers start at 1
  const IndexFile* Owner[BufferSlots];
};
SlotDirectory Directory;

void SetSlot(int slot, IndexFile* owner, int32_t pageNo) {
  PageBuffer.Slots[slot].Owner = owner;
  PageBuffer.Slots[slot].PageNo = pageNo;
  Directory.Owner[slot] = owner;
  Directory.PageNo[slot] = owner ? pageNo : 0;
}

void FreeSlot(int slot) {
  PageBuffer.Slots[slot].Owner = nullptr;
  Directory.Owner[slot] = nullptr;
  Directory.PageNo[slot] = 0;
}

// The lowest slot holding page pageNo (at least 1) of x, or -1. The page numbers are compared
// four at a time; only slots holding that number are asked for their owner.
int FindSlot(const IndexFile& x, int32_t pageNo) {
  uint32_t hits = 0;
#if defined(__SSE2__)
  static_assert(BufferSlots % 4 == 0);
  __m128i wanted = _mm_set1_epi32(pageNo);
  for (int s = 0; s < BufferSlots; s += 4) {
    __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Directory.PageNo + s));
    hits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)))) << s;
  }
#else
  for (int s = 0; s < BufferSlots; s++) hits |= static_cast<uint32_t>(Directory.PageNo[s] == pageNo) << s;
#endif
  for (; hits != 0; hits &= hits - 1) {
    int s = __builtin_ctz(hits);
    if (Directory.Owner[s] == &x) return s;
  }
  return -1;
}

// Moves slot to the end of Recency. The search starts at the recent end, where a page used on
// the way down a tree usually is; a victim (Recency[0]) is known to its caller, see TouchFirst.
void Touch(int slot) {
  uint8_t* r = PageBuffer.Recency;
  int i = BufferSlots - 1;
  while (i > 0 && r[i] != slot) i--;
  if (r[i] != slot) i = BufferSlots - 1;  // not listed (never so while invariant 1 holds)
  for (; i < BufferSlots - 1; i++) r[i] = r[i + 1];
  r[BufferSlots - 1] = static_cast<uint8_t>(slot);
}

// Touch of the slot named first in Recency: the list moves one place as a block.
void TouchFirst() {
  uint8_t* r = PageBuffer.Recency;
  uint8_t moved[BufferSlots];
  std::memcpy(moved, r + 1, BufferSlots - 1);
  moved[BufferSlots - 1] = r[0];
  std::memcpy(r, moved, BufferSlots);
}

// Gives the victim slot (Recency[0], written back and freed) to page pageNo of x: owned, clean,
// and now the most recent slot.
void TakeVictim(int slot, IndexFile& x, int32_t pageNo) {
  SetSlot(slot, &x, pageNo);
  PageBuffer.Slots[slot].Dirty = false;
  if (PageBuffer.Recency[0] == slot)
    TouchFirst();
  else
    Touch(slot);
}

// Writes a dirty slot to its owner's file; the image is narrowed and must be refilled.
void WriteBack(int slot) {
  BufferSlot& b = PageBuffer.Slots[slot];
  if (!b.Dirty || b.Owner == nullptr) return;
  PackPage(b.Page, b.Owner->KeyLength);
  PutRec(b.Owner->File, b.PageNo, b.Page);
  b.Dirty = false;
}

// A page just read: the checks of invariant 5.
// The items are gathered without a branch each: the longest key, and for the children either
// their union (a leaf's must all be 0) or the largest of child - 1 taken unsigned (an inner page's
// must all lie in 1 .. RecordCount - 1) and whether one is the page itself.
bool PageIsSound(const IndexFile& x, int32_t pageNo, const uint8_t* page) {
  int count = page[0];
  if (count < 1 || count > PageItems) return false;
  uint32_t left = static_cast<uint32_t>(GetInt32(page + 1));
  uint8_t longest = 0;
  const uint8_t* it = PageItemAt(page, 1);
  if (left == 0) {
    uint32_t children = 0;
    for (int i = 0; i < count; i++, it += ItemBytes) {
      longest = std::max(longest, it[ItemKey]);
      children |= static_cast<uint32_t>(GetInt32(it + ItemRightPage));
    }
    return longest <= x.KeyLength && children == 0;
  }
  uint32_t self = static_cast<uint32_t>(pageNo);
  uint32_t span = static_cast<uint32_t>(x.File.RecordCount) - 1;  // children 1 .. RecordCount - 1
  uint32_t highest = left - 1;  // child 0 wraps to the largest value
  bool loop = left == self;
  int i = 0;
#if defined(__SSE2__)
  // Four children at a time: child - 1 compared unsigned (both sides with the sign bit flipped)
  // with span - 1, and with the page itself.
  const __m128i one = _mm_set1_epi32(1), flip = _mm_set1_epi32(INT32_MIN);
  const __m128i top = _mm_set1_epi32(static_cast<int32_t>((span - 1) ^ 0x80000000u));
  const __m128i selfs = _mm_set1_epi32(pageNo);
  __m128i bad = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4, it += 4 * ItemBytes) {
    __m128i four = _mm_set_epi32(GetInt32(it + 3 * ItemBytes + ItemRightPage), GetInt32(it + 2 * ItemBytes + ItemRightPage),
                                 GetInt32(it + ItemBytes + ItemRightPage), GetInt32(it + ItemRightPage));
    __m128i below = _mm_xor_si128(_mm_sub_epi32(four, one), flip);
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(below, top), _mm_cmpeq_epi32(four, selfs)));
    longest = std::max({longest, it[ItemKey], it[ItemBytes + ItemKey], it[2 * ItemBytes + ItemKey],
                        it[3 * ItemBytes + ItemKey]});
  }
  loop |= _mm_movemask_epi8(bad) != 0;
#endif
  for (; i < count; i++, it += ItemBytes) {
    uint32_t child = static_cast<uint32_t>(GetInt32(it + ItemRightPage));
    longest = std::max(longest, it[ItemKey]);
    highest = std::max(highest, child - 1);
    loop |= child == self;
  }
  return longest <= x.KeyLength && highest < span && !loop;
}

// A page that PageIsSound refused, looked at again item by item for the first check it fails.
[[noreturn, gnu::noinline]] void ReportPageDamage(const IndexFile& x, int32_t pageNo, int slot) {
  const uint8_t* page = PageBuffer.Slots[slot].Page;
  int count = page[0];
  if (count < 1 || count > PageItems) ReportDamage(x.File, pageNo, DamageSite::PageItemCount, count);
  bool leaf = GetInt32(page + 1) == 0;
  for (int i = 0; i <= count; i++) {
    const uint8_t* it = i == 0 ? nullptr : PageItemAt(page, i);
    if (it && it[ItemKey] > x.KeyLength) ReportDamage(x.File, pageNo, DamageSite::PageKeyLength, it[ItemKey], i);
    int32_t child = it ? GetInt32(it + ItemRightPage) : GetInt32(page + 1);
    if ((child == 0) != leaf) ReportDamage(x.File, pageNo, DamageSite::PageMixedChildren, 0, i);
    if (child == pageNo) ReportDamage(x.File, pageNo, DamageSite::PageChildIsItself, 0, i);
    if (child != 0 && (child < 1 || child >= x.File.RecordCount))
      ReportDamage(x.File, pageNo, DamageSite::PageChildOutOfRange, child, i);
  }
  ReportDamage(x.File, pageNo, DamageSite::PageItemCount, count);  // not reached: a check above failed
}

long SystemFreeMemory() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %ld kB", &kb) == 1) break;
    std::fclose(f);
    if (kb >= 0) return kb > LONG_MAX / 1024 ? LONG_MAX : kb * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && size > 0) return pages > LONG_MAX / size ? LONG_MAX : pages * size;
  return LONG_MAX;
}

}  // namespace

void ForceFreeMemory(long bytes) { ForcedFreeMemory = bytes; }

long FreeMemory() { return ForcedFreeMemory >= 0 ? ForcedFreeMemory : SystemFreeMemory(); }

void InitEngine() {
  Engine.EngineOK = true;
  Engine.EngineError = 0;
  Engine.OuterCall = {};
  Engine.InnerCall = {};
  Engine.CallDepth = 0;
  Engine.TableRecNo = 0;
  if (FreeMemory() < EngineMemoryNeeded) {
    Engine.EngineError = ErrPageStackMemory;
    FatalError("", 0);
  }
  std::memset(&PageBuffer, 0, sizeof PageBuffer);
  for (int i = 0; i < BufferSlots; i++) {
    FreeSlot(i);
    PageBuffer.Recency[i] = static_cast<uint8_t>(i);
  }
}

void MakeIndex(IndexFile& x, const std::string& name, uint8_t keyLen, bool duplicates) {
  EnterEngineCall("MakeIndex");
  ForgetPages(x);
  x = IndexFile{};
  uint16_t size = IndexRecordSize(keyLen);
  Engine.EngineError = static_cast<int16_t>(DosRewrite(x.File.OsFile, name.substr(0, MaxFileNameLength), size));
  if (keyLen > MaxKeyLen) Engine.EngineError = ErrKeyTooLong;
  CheckResult(x.File, 0);
  WriteFreshHeader(x.File, size);
  Engine.EngineOK = true;
  x.Duplicates = duplicates;
  x.KeyLength = keyLen;
  LeaveCall();
}

void OpenIndex(IndexFile& x, const std::string& name, uint8_t keyLen, bool duplicates, FileAccess access) {
  EnterEngineCall("OpenIndex");
  uint16_t size = IndexRecordSize(keyLen);
  ForgetPages(x);
  x = IndexFile{};
  Engine.EngineError = static_cast<int16_t>(
      DosReset(x.File.OsFile, name.substr(0, MaxFileNameLength), size, access == FileAccess::ReadOnly));
  Engine.EngineOK = Engine.EngineError == DosOk;
  if (Engine.EngineOK) {
    if (keyLen > MaxKeyLen) {
      Engine.EngineError = ErrKeyTooLong;
      CheckResult(x.File, 0);
    }
    LoadHeader(x.File, size, ErrIndexRecordSize);
    int32_t root = x.File.TreeRoot;
    if (root != 0 && (root < 1 || root >= x.File.RecordCount))
      ReportDamage(x.File, 0, DamageSite::RootOutOfRange, root);
    x.Duplicates = duplicates;
    x.KeyLength = keyLen;
    x.Root = root;
    x.TrailLength = 0;
  }
  LeaveCall();
}

void CloseIndex(IndexFile& x) {
  EnterEngineCall("CloseIndex");
  assert(CheckBuffer());
  for (int s = 0; s < BufferSlots; s++) {
    BufferSlot& b = PageBuffer.Slots[s];
    if (b.Owner != &x) continue;
    FreeSlot(s);
    if (b.Dirty) {
      PackPage(b.Page, x.KeyLength);
      PutRec(x.File, b.PageNo, b.Page);
      b.Dirty = false;
    }
  }
  x.File.TreeRoot = x.Root;
  CloseFile(x.File);
  LeaveCall();
}

int FetchPage(IndexFile& x, int32_t pageNo) {
  if (pageNo < 1 || pageNo >= x.File.RecordCount) ReportDamage(x.File, pageNo, DamageSite::PageOutOfRange);
  int s = FindSlot(x, pageNo);
  if (s >= 0) {
    Touch(s);
    return s;
  }
  s = PageBuffer.Recency[0];
  BufferSlot& b = PageBuffer.Slots[s];
  WriteBack(s);
  FreeSlot(s);
  GetRec(x.File, pageNo, b.Page);
  UnpackPage(b.Page, x.KeyLength);
  if (!PageIsSound(x, pageNo, b.Page)) ReportPageDamage(x, pageNo, s);
  TakeVictim(s, x, pageNo);
  return s;
}

int AllocPage(IndexFile& x, int32_t& pageNo) {
  int s = PageBuffer.Recency[0];
  WriteBack(s);
  FreeSlot(s);
  pageNo = NextFreeRecord(x.File);
  if (FindSlot(x, pageNo) >= 0) ReportDamage(x.File, pageNo, DamageSite::FreePageInUse);
  TakeVictim(s, x, pageNo);
  return s;
}

void MarkDirty(int slot) {
  BufferSlot& b = PageBuffer.Slots[slot];
  if (b.Owner != nullptr && b.Owner->File.OsFile.ReadOnly) {
    Engine.EngineError = 5;
    CheckResult(b.Owner->File, b.PageNo);
  }
  b.Dirty = true;
}

void ForgetPages(const IndexFile& x) {
  for (int s = 0; s < BufferSlots; s++)
    if (PageBuffer.Slots[s].Owner == &x) {
      FreeSlot(s);
      PageBuffer.Slots[s].Dirty = false;
    }
}

// Source and destination overlap: narrowing moves items front to back, widening back to front.
void PackPage(uint8_t* page, int keyLen) {
  if (keyLen == MaxKeyLen) return;
  int width = keyLen + 9;
  for (int i = 1; i <= PageItems; i++) std::memmove(page + 5 + (i - 1) * width, PageItemAt(page, i), width);
}

void UnpackPage(uint8_t* page, int keyLen) {
  if (keyLen == MaxKeyLen) return;
  int width = keyLen + 9;
  for (int i = PageItems; i >= 1; i--) std::memmove(PageItemAt(page, i), page + 5 + (i - 1) * width, width);
}

bool CheckBuffer(std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  bool seen[BufferSlots] = {};
  for (int i = 0; i < BufferSlots; i++) {
    int s = PageBuffer.Recency[i];
    if (s >= BufferSlots || seen[s]) return fail("Recency is not a permutation of the slots");
    seen[s] = true;
  }
  for (int s = 0; s < BufferSlots; s++) {
    const BufferSlot& b = PageBuffer.Slots[s];
    if (Directory.Owner[s] != b.Owner || Directory.PageNo[s] != (b.Owner ? b.PageNo : 0))
      return fail("the directory differs from slot " + std::to_string(s));
    if (b.Owner == nullptr) {
      if (b.Dirty) return fail("free slot " + std::to_string(s) + " is dirty");
      continue;
    }
    if (b.Dirty && b.Owner->File.OsFile.ReadOnly)
      return fail("slot " + std::to_string(s) + " of an index opened for reading only is dirty");
    if (b.PageNo < 1 || b.PageNo >= b.Owner->File.RecordCount)
      return fail("slot " + std::to_string(s) + " holds page " + std::to_string(b.PageNo) + " outside its file");
    for (int t = s + 1; t < BufferSlots; t++)
      if (PageBuffer.Slots[t].Owner == b.Owner && PageBuffer.Slots[t].PageNo == b.PageNo)
        return fail("page " + std::to_string(b.PageNo) + " is buffered twice");
  }
  return true;
}
