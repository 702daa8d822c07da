// Index files and the engine-wide page buffer. An index file is a record file (datafile.h) whose
// records after the header are the pages of a B-tree of string keys; pages are read and written
// only through the 20-slot PageBuffer shared by all open indexes. The caller owns each IndexFile;
// it must stay at one address from MakeIndex/OpenIndex until CloseIndex (the buffer knows it by its
// address), must not be copied while open, and must be closed before it is destroyed.
//
// RecordSize = (KeyLength + 9) * PageItems + 5 (3197 for key length 75, 727 for 10). Record 0 is
// the FileHeader of datafile.h, TreeRoot the root page. Every other record is an IndexPage:
//
//   offset                         width          field      content
//   0                              1              ItemCount  unsigned, 1 to 38 used items
//   1                              4              LeftPage   signed page of all keys below item 1;
//                                                            0 in a leaf
//   5 + (i - 1) * (KeyLength + 9)  KeyLength + 9  item i     a PageItem, i = 1 to 38
//
// A PageItem:
//
//   offset  width          field      content
//   0       4              RecNo      signed number of the data record of the key
//   4       4              RightPage  signed page of the keys between this item and the next;
//                                     0 in a leaf
//   8       KeyLength + 1  Key        length byte (0 to KeyLength), then KeyLength bytes of text
//
// Bytes of items beyond ItemCount and key bytes beyond a key's length are undefined. In memory
// every page has the layout of key length 75 (items of 84 bytes); PackPage narrows a page to its
// file's key length before a write and UnpackPage widens it after a read.
#pragma once
#include <cstdint>
#include <string>

#include "engine/datafile.h"

constexpr int MaxKeyLen = 75;
constexpr int PageItems = 38;
constexpr int HalfPage = 19;
constexpr int BufferSlots = 20;
constexpr int TrailDepth = CursorDepth;  // the highest tree that 2^31 pages of at least 19 items can form
constexpr int ItemBytes = MaxKeyLen + 9;                    // 84, one item in memory
constexpr int PageBytes = ItemBytes * PageItems + 5;        // 3197, one page in memory
constexpr int ItemRecNo = 0, ItemRightPage = 4, ItemKey = 8;  // field offsets inside an item
constexpr int PageItemCount = 0, PageLeftPage = 1, PageFirstItem = 5;  // field offsets inside a page
// Memory the engine takes at start-up: the slots as the old engine laid them out, the recency
// list and ScratchRecord.
constexpr long EngineMemoryNeeded = 64120L + BufferSlots * 2 + ScratchRecordSize;  // 67,366

constexpr uint16_t IndexRecordSize(int keyLen) {
  return static_cast<uint16_t>((keyLen + 9) * PageItems + 5);
}

struct TrailEntry {
  int32_t Page = 0;
  int32_t Slot = 0;  // item position within the page; 0 is the place left of item 1
};

struct IndexFile {
  DataFile File;            // TreeRoot: the root as last loaded from or stored to the header
  bool Duplicates = false;  // equal keys allowed, ordered by record number
  uint8_t KeyLength = 0;
  int32_t Root = 0;         // current root page; 0 for an empty tree
  int32_t TrailLength = 0;  // valid Trail entries; 0: no current position
  TrailEntry Trail[TrailDepth] = {};  // the current position, root level first (Trail[0])
};

struct BufferSlot {
  uint8_t Page[PageBytes];  // one IndexPage in the memory layout
  IndexFile* Owner;         // null when the slot is free
  int32_t PageNo;
  bool Dirty;               // changed since read; written before the slot is reused
};

struct PageBufferState {
  BufferSlot Slots[BufferSlots];
  uint8_t Recency[BufferSlots];  // slot numbers 0..19, least recently used first
};
extern PageBufferState PageBuffer;

// The free memory the start-up check sees: the system's figure, or a forced one (tests) when
// bytes >= 0; a negative value returns to the system's figure.
void ForceFreeMemory(long bytes);
long FreeMemory();

// Creates or truncates the index and writes a fresh header; EngineOK true. A failed creation or a
// key length above 75 (ErrKeyTooLong) is fatal.
void MakeIndex(IndexFile& x, const std::string& name, uint8_t keyLen, bool duplicates);
// Opens an existing index; EngineOK false when it cannot be opened. A key length above 75
// (ErrKeyTooLong) or a header of another record size (ErrIndexRecordSize) is fatal. An index
// opened for reading only never has a changed page: the change itself is fatal 5 (MarkDirty).
void OpenIndex(IndexFile& x, const std::string& name, uint8_t keyLen, bool duplicates,
               FileAccess access = FileAccess::ReadWrite);
// Writes x's changed pages and its header (nothing for an index opened for reading only), frees
// x's slots, closes the file. EngineOK unchanged.
void CloseIndex(IndexFile& x);

// The slot (0..19) holding page pageNo of x, read from the file when it is not buffered, and now
// the most recently used. A page number outside the file or a damaged page is fatal (DosReadError).
int FetchPage(IndexFile& x, int32_t pageNo);
// A new page number for x and the slot reserved for it (most recently used); the image is not
// cleared.
int AllocPage(IndexFile& x, int32_t& pageNo);
// A page of an index opened for reading only cannot be changed: fatal 5, naming the index and the
// page, before anything could be written.
void MarkDirty(int slot);
// Frees x's slots without writing them: for a handle about to be zeroed and opened afresh, whose
// earlier file's pages must not be served for, or written into, the new one.
void ForgetPages(const IndexFile& x);
// Narrow (before a write) or widen (after a read) a page image for key length keyLen.
void PackPage(uint8_t* page, int keyLen);
void UnpackPage(uint8_t* page, int keyLen);
// Debug check of the buffer: Recency a permutation, no page buffered twice, owners' pages inside
// their files. False with the reason in *why.
bool CheckBuffer(std::string* why = nullptr);

inline uint8_t* PageItemAt(uint8_t* page, int i) { return page + PageFirstItem + (i - 1) * ItemBytes; }
inline const uint8_t* PageItemAt(const uint8_t* page, int i) { return page + PageFirstItem + (i - 1) * ItemBytes; }
// Item i of a page as the file holds it, before UnpackPage widens it: items of keyLen + 9 bytes.
inline const uint8_t* FileItemAt(const uint8_t* page, int i, int keyLen) {
  return page + PageFirstItem + (i - 1) * (keyLen + 9);
}
