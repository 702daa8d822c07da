// Line lists, kept one of two ways. As nodes: a doubly linked chain of heap nodes numbered from 1,
// with a cursor that makes the fetch of the current line or a neighbour cost no walk, any other
// fetch a walk from the nearest of the first node, the cursor and the last, and the count kept with
// the last node. Packed: the texts back to back in blocks of BlockBytes (a text never straddles two
// blocks), with a start and a length per line, so a million titles cost their bytes and five more
// each, and any line is reached at once. Both keep the letter jump's table as lines are appended.
#include "viewer/browser/linelist.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "ground/program.h"

LineListStats LineListCounters;

void ResetLineListCounters() { LineListCounters = LineListStats{}; }

constexpr uint32_t BlockBytes = uint32_t{1} << 20;
constexpr uint32_t MaxBlocks = 4096;  // starts are 32-bit: block * BlockBytes + offset

struct LinePack {
  std::vector<std::unique_ptr<char[]>> Blocks;
  uint32_t Used = 0;             // bytes used in the last block
  std::vector<uint32_t> Starts;  // line n at Starts[n - 1]
  std::vector<uint8_t> Lengths;
};

namespace {

int FailAllocAt = 0;  // counts down to the allocation that fails; 0 = never

bool AllocationFails() { return FailAllocAt > 0 && --FailAllocAt == 0; }

LineNode* NewNode() {
  if (AllocationFails()) return nullptr;
  return new (std::nothrow) LineNode;
}

// The program's end restores the terminal before the line is written.
[[noreturn]] void OutOfMemory() { EndWithLine(1, "vagapedia: memoria esaurita, impossibile conservare altre righe."); }

uint8_t UpperInitial(std::string_view text) {
  const auto ch = static_cast<uint8_t>(text[0]);
  return (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 'a' + 'A') : ch;
}

// Line n, just appended, raises the highest initial: every letter it passes gets line n.
void NoteInitial(LineInitials& t, int32_t n, std::string_view text) {
  if (text.empty()) return;
  const uint8_t up = UpperInitial(text);
  if (up <= t.Top) return;
  for (int letter = std::max<int>(t.Top + 1, 'A'); letter <= std::min<int>(up, 'Z'); ++letter) {
    t.Line[letter - 'A'] = n;
    t.Initial[letter - 'A'] = up;
  }
  t.Top = up;
}

void AppendPacked(LineList& list, std::string_view text) {
  try {
    if (list.Pack == nullptr) list.Pack = new LinePack;
    LinePack& p = *list.Pack;
    const auto size = static_cast<uint32_t>(text.size());
    if (p.Blocks.empty() || p.Used + size > BlockBytes) {
      if (p.Blocks.size() == MaxBlocks || AllocationFails()) OutOfMemory();
      p.Blocks.emplace_back(new char[BlockBytes]);
      p.Used = 0;
    }
    p.Starts.push_back(static_cast<uint32_t>(p.Blocks.size() - 1) * BlockBytes + p.Used);
    p.Lengths.push_back(static_cast<uint8_t>(size));
    text.copy(p.Blocks.back().get() + p.Used, size);
    p.Used += size;
    list.At = static_cast<int32_t>(p.Starts.size());
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void AppendNode(LineList& list, std::string_view text) {
  LineNode* node = NewNode();
  if (node == nullptr) OutOfMemory();
  node->Text.assign(text);
  node->Next = nullptr;
  if (list.First == nullptr) {
    node->Prev = nullptr;
    node->Number = 1;
    list.First = node;
  } else {
    node->Prev = list.Last;
    node->Number = list.Last->Number + 1;
    list.Last->Next = node;
  }
  list.Last = node;
  list.Current = node;
}

void GetNode(LineList& list, int32_t n, std::string& text) {
  LineNode* cur = list.Current;
  if (cur->Number == n) {
    // the cursor itself
  } else if (cur != list.First && cur->Prev->Number == n) {
    list.Current = cur->Prev;
    ++LineListCounters.Steps;
  } else if (cur != list.Last && cur->Next->Number == n) {
    list.Current = cur->Next;
    ++LineListCounters.Steps;
  } else {
    // A walk, from whichever of the first node, the cursor and the last node is nearest: the same
    // node, without going over a long list to reach a line near the cursor or the end.
    ++LineListCounters.Walks;
    int32_t fromFirst = n - 1, fromLast = list.Last->Number - n;
    int32_t fromCur = n > cur->Number ? n - cur->Number : cur->Number - n;
    if (fromFirst <= fromCur && fromFirst <= fromLast)
      cur = list.First;
    else if (fromLast <= fromCur)
      cur = list.Last;
    LineListCounters.Passed += std::min({fromFirst, fromLast, fromCur});
    while (cur->Number < n) cur = cur->Next;
    while (cur->Number > n) cur = cur->Prev;
    list.Current = cur;
  }
  text = list.Current->Text;
}

}  // namespace

void FailNthLineAlloc(int n) { FailAllocAt = n > 0 ? n : 0; }

void InitLineList(LineList& list) {
  list.First = nullptr;
  list.Last = nullptr;
  list.Current = nullptr;
  list.Packed = false;
  list.Pack = nullptr;
  list.At = 0;
  list.Initials = LineInitials{};
}

void InitPackedLineList(LineList& list) {
  InitLineList(list);
  list.Packed = true;
}

void ClearLineList(LineList& list) {
  if (list.Current != nullptr) {
    list.Current = list.First;
    while (list.Current != nullptr) {
      list.First = list.Current->Next;
      delete list.Current;
      list.Current = list.First;
    }
  }
  delete list.Pack;
  const bool packed = list.Packed;
  InitLineList(list);
  list.Packed = packed;
}

bool LineListEmpty(const LineList& list) { return LineCount(list) == 0; }

// The last node's number is the count (the chain is numbered 1, 2, ... from First), so a copy of
// the header counts as its owner does and nothing is walked.
int32_t LineCount(const LineList& list) {
  if (list.Packed) return list.Pack != nullptr ? static_cast<int32_t>(list.Pack->Starts.size()) : 0;
  return list.Last != nullptr ? list.Last->Number : 0;
}

void AppendLine(LineList& list, const std::string& text) {
  const std::string_view cut = std::string_view(text).substr(0, LineTextMax);
  if (list.Packed)
    AppendPacked(list, cut);
  else
    AppendNode(list, cut);
  NoteInitial(list.Initials, LineCount(list), cut);
}

void GetLine(LineList& list, int32_t n, std::string& text) {
  if (n < 1 || n > LineCount(list)) {
    text.clear();
    return;
  }
  LineListStats& c = LineListCounters;
  ++c.Fetches;
  c.Lowest = c.Lowest == 0 ? n : std::min(c.Lowest, n);
  c.Highest = std::max(c.Highest, n);
  if (!list.Packed) {
    GetNode(list, n, text);
    return;
  }
  const LinePack& p = *list.Pack;
  const uint32_t start = p.Starts[static_cast<size_t>(n - 1)];
  text.assign(p.Blocks[start / BlockBytes].get() + start % BlockBytes, p.Lengths[static_cast<size_t>(n - 1)]);
  list.At = n;
}

int32_t InitialLine(const LineList& list, uint8_t letter) {
  if (letter < 'A' || letter > 'Z') return 0;
  const LineInitials& t = list.Initials;
  return t.Initial[letter - 'A'] == letter ? t.Line[letter - 'A'] : 0;
}
