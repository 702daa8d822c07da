// Line lists: a doubly linked chain of heap nodes numbered from 1, with a cursor that makes the
// fetch of the current line or a neighbour cost no walk, any other fetch a walk from the nearest
// of the first node, the cursor and the last, and the count kept with the last node.
#include "viewer/browser/linelist.h"

#include <algorithm>
#include <new>

#include "ground/program.h"

LineListStats LineListCounters;

namespace {

int FailAllocAt = 0;  // counts down to the allocation that fails; 0 = never

LineNode* NewNode() {
  if (FailAllocAt > 0 && --FailAllocAt == 0) return nullptr;
  return new (std::nothrow) LineNode;
}

// The program's end restores the terminal before the line is written.
[[noreturn]] void OutOfMemory() { EndWithLine(1, "vagapedia: memoria esaurita, impossibile conservare altre righe."); }

}  // namespace

void FailNthLineAlloc(int n) { FailAllocAt = n > 0 ? n : 0; }

void InitLineList(LineList& list) {
  list.First = nullptr;
  list.Last = nullptr;
  list.Current = nullptr;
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
  InitLineList(list);
}

bool LineListEmpty(const LineList& list) { return list.First == nullptr; }

// The last node's number is the count (the chain is numbered 1, 2, ... from First), so a copy of
// the header counts as its owner does and nothing is walked.
int32_t LineCount(const LineList& list) { return list.Last != nullptr ? list.Last->Number : 0; }

void AppendLine(LineList& list, const std::string& text) {
  LineNode* node = NewNode();
  if (node == nullptr) OutOfMemory();
  node->Text = text.substr(0, LineTextMax);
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

void GetLine(LineList& list, int32_t n, std::string& text) {
  if (list.First == nullptr || n < 1 || n > list.Last->Number) {
    text.clear();
    return;
  }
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
