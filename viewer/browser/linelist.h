// Line lists: the viewer's in-memory sequences of text lines (the index of titles, an entry's text
// and its references). A list owns its nodes; only the list's owner appends to it and clears it.
// Read-only users take a copy of the header, which shares the nodes and moves only its own cursor;
// a copy must never be cleared or appended to, nor used after the owner has cleared the list.
#pragma once
#include <cstdint>
#include <string>

constexpr size_t LineTextMax = 75;

struct LineNode {
  std::string Text;          // at most LineTextMax characters
  int32_t Number = 0;        // position in its list, counted from 1
  LineNode* Prev = nullptr;  // null for the first node
  LineNode* Next = nullptr;  // null for the last node
};

struct LineList {
  LineNode* First = nullptr;
  LineNode* Last = nullptr;
  LineNode* Current = nullptr;  // the node last appended or fetched; null exactly when empty
};

// How the fetches went, for tests and measurements: a step moves the cursor to a neighbour; a walk
// goes there from the nearest of First, the cursor and Last, passing Passed nodes in all.
struct LineListStats {
  int64_t Walks = 0;
  int64_t Steps = 0;
  int64_t Passed = 0;
};
extern LineListStats LineListCounters;

// Makes the list empty without freeing anything.
void InitLineList(LineList& list);
// Frees every node; the list is then empty and may be appended to again.
void ClearLineList(LineList& list);
bool LineListEmpty(const LineList& list);
// The number of nodes, without a walk: paging through a list of a million lines costs nothing.
int32_t LineCount(const LineList& list);
// Appends the text cut to its first LineTextMax characters. When no memory is left the program
// stops with a message on standard error (exit code 1); a missing node is never used.
void AppendLine(LineList& list, const std::string& text);
// The text of line n (1 .. LineCount), which becomes Current. Tries the cursor and its two
// neighbours before it walks, from the nearest of First, the cursor and Last. Outside that range (or on an empty list) text is empty and
// the cursor stays.
void GetLine(LineList& list, int32_t n, std::string& text);

// Test seam: the n-th node allocation from now on fails (0 switches it off).
void FailNthLineAlloc(int n);
