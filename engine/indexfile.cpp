// Index files and the page buffer. The page and item layouts are in indexfile.h.
//
// Invariants of the page buffer (CheckBuffer tests 1-4):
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
#include "engine/indexfile.h"

#include <unistd.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/fatal.h"

PageBufferState PageBuffer;

namespace {

long ForcedFreeMemory = -1;

void Touch(int slot) {
  uint8_t* r = PageBuffer.Recency;
  int i = 0;
  while (i < BufferSlots && r[i] != slot) i++;
  for (; i < BufferSlots - 1; i++) r[i] = r[i + 1];
  r[BufferSlots - 1] = static_cast<uint8_t>(slot);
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
bool PageIsSound(const IndexFile& x, int32_t pageNo, const uint8_t* page) {
  int count = page[0];
  if (count < 1 || count > PageItems) return false;
  auto childOk = [&](int32_t p) { return p == 0 || (p >= 1 && p < x.File.RecordCount && p != pageNo); };
  int32_t left = GetInt32(page + 1);
  if (!childOk(left)) return false;
  bool leaf = left == 0;
  for (int i = 1; i <= count; i++) {
    const uint8_t* it = PageItemAt(page, i);
    if (it[ItemKey] > x.KeyLength) return false;
    int32_t right = GetInt32(it + ItemRightPage);
    if (!childOk(right) || (right == 0) != leaf) return false;
  }
  return true;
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
  Engine.OuterCall.clear();
  Engine.InnerCall.clear();
  Engine.CallDepth = 0;
  Engine.TableRecNo = 0;
  if (FreeMemory() < EngineMemoryNeeded) {
    Engine.EngineError = 1005;
    FatalError("", 0);
  }
  std::memset(&PageBuffer, 0, sizeof PageBuffer);
  for (int i = 0; i < BufferSlots; i++) {
    PageBuffer.Slots[i].Owner = nullptr;
    PageBuffer.Recency[i] = static_cast<uint8_t>(i);
  }
}

void MakeIndex(IndexFile& x, const std::string& name, uint8_t keyLen, bool duplicates) {
  EnterCall("MakeIndex");
  ForgetPages(x);
  x = IndexFile{};
  uint16_t size = IndexRecordSize(keyLen);
  Engine.EngineError = static_cast<int16_t>(DosRewrite(x.File.OsFile, name.substr(0, MaxFileNameLength), size));
  if (keyLen > MaxKeyLen) Engine.EngineError = 1002;
  CheckResult(x.File, 0);
  WriteFreshHeader(x.File, size);
  Engine.EngineOK = true;
  x.Duplicates = duplicates;
  x.KeyLength = keyLen;
  LeaveCall();
}

void OpenIndex(IndexFile& x, const std::string& name, uint8_t keyLen, bool duplicates) {
  EnterCall("OpenIndex");
  uint16_t size = IndexRecordSize(keyLen);
  ForgetPages(x);
  x = IndexFile{};
  Engine.EngineError = static_cast<int16_t>(DosReset(x.File.OsFile, name.substr(0, MaxFileNameLength), size));
  Engine.EngineOK = Engine.EngineError == 0;
  if (Engine.EngineOK) {
    if (keyLen > MaxKeyLen) {
      Engine.EngineError = 1002;
      CheckResult(x.File, 0);
    }
    LoadHeader(x.File, size, 1004);
    int32_t root = x.File.TreeRoot;
    if (root != 0 && (root < 1 || root >= x.File.RecordCount)) ReportDamage(x.File, 0);
    x.Duplicates = duplicates;
    x.KeyLength = keyLen;
    x.Root = root;
    x.TrailLength = 0;
  }
  LeaveCall();
}

void CloseIndex(IndexFile& x) {
  EnterCall("CloseIndex");
  assert(CheckBuffer());
  for (BufferSlot& b : PageBuffer.Slots) {
    if (b.Owner != &x) continue;
    b.Owner = nullptr;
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
  if (pageNo < 1 || pageNo >= x.File.RecordCount) ReportDamage(x.File, pageNo);
  for (int s = 0; s < BufferSlots; s++) {
    const BufferSlot& b = PageBuffer.Slots[s];
    if (b.Owner == &x && b.PageNo == pageNo) {
      Touch(s);
      return s;
    }
  }
  int s = PageBuffer.Recency[0];
  BufferSlot& b = PageBuffer.Slots[s];
  WriteBack(s);
  b.Owner = nullptr;
  GetRec(x.File, pageNo, b.Page);
  UnpackPage(b.Page, x.KeyLength);
  if (!PageIsSound(x, pageNo, b.Page)) ReportDamage(x.File, pageNo);
  b.Owner = &x;
  b.PageNo = pageNo;
  b.Dirty = false;
  Touch(s);
  return s;
}

int AllocPage(IndexFile& x, int32_t& pageNo) {
  int s = PageBuffer.Recency[0];
  BufferSlot& b = PageBuffer.Slots[s];
  WriteBack(s);
  b.Owner = nullptr;
  pageNo = NextFreeRecord(x.File);
  for (const BufferSlot& o : PageBuffer.Slots)  // a free-chain record that is a live page
    if (o.Owner == &x && o.PageNo == pageNo) ReportDamage(x.File, pageNo);
  b.Owner = &x;
  b.PageNo = pageNo;
  b.Dirty = false;
  Touch(s);
  return s;
}

void MarkDirty(int slot) { PageBuffer.Slots[slot].Dirty = true; }

void ForgetPages(const IndexFile& x) {
  for (BufferSlot& b : PageBuffer.Slots)
    if (b.Owner == &x) {
      b.Owner = nullptr;
      b.Dirty = false;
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
    if (b.Owner == nullptr) {
      if (b.Dirty) return fail("free slot " + std::to_string(s) + " is dirty");
      continue;
    }
    if (b.PageNo < 1 || b.PageNo >= b.Owner->File.RecordCount)
      return fail("slot " + std::to_string(s) + " holds page " + std::to_string(b.PageNo) + " outside its file");
    for (int t = s + 1; t < BufferSlots; t++)
      if (PageBuffer.Slots[t].Owner == b.Owner && PageBuffer.Slots[t].PageNo == b.PageNo)
        return fail("page " + std::to_string(b.PageNo) + " is buffered twice");
  }
  return true;
}
