// Line lists: the viewer's in-memory sequences of text lines (the index of titles, an entry's text
// and its references). A list owns its lines; only the list's owner appends to it and clears it.
// Read-only users take a copy of the header, which shares the lines and moves only its own cursor;
// a copy must never be cleared or appended to, nor used after the owner has cleared the list.
// A list is kept either as a chain of nodes (InitLineList) or packed, its texts back to back in a
// few large blocks (InitPackedLineList: the index of a million titles); both answer the same calls.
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

struct LinePack;  // the blocks, offsets and lengths of a packed list (linelist.cpp)

// For the letter jump, kept up to date as lines are appended: for each letter A to Z, the first
// line whose upper-cased initial (only a to z change) is at or after the letter in byte order, and
// that initial; Top is the highest initial appended so far (0: none yet).
struct LineInitials {
  int32_t Line[26] = {};
  uint8_t Initial[26] = {};
  uint8_t Top = 0;
};

struct LineList {
  LineNode* First = nullptr;
  LineNode* Last = nullptr;
  LineNode* Current = nullptr;  // the node last appended or fetched; null exactly when empty
  // A packed list has no nodes (First, Last and Current stay null): Pack holds its lines (null
  // until the first is appended) and At is the line last appended or fetched.
  bool Packed = false;
  LinePack* Pack = nullptr;
  int32_t At = 0;
  LineInitials Initials;
};

// How the fetches went, for tests and measurements: a step moves the cursor to a neighbour; a walk
// goes there from the nearest of First, the cursor and Last, passing Passed nodes in all. Fetches
// counts every GetLine of a line in range, Lowest and Highest the line numbers fetched (0: none).
struct LineListStats {
  int64_t Walks = 0;
  int64_t Steps = 0;
  int64_t Passed = 0;
  int64_t Fetches = 0;
  int32_t Lowest = 0;
  int32_t Highest = 0;
};
extern LineListStats LineListCounters;
// Every counter back to 0.
void ResetLineListCounters();

// Makes the list empty, kept as nodes, without freeing anything.
void InitLineList(LineList& list);
// Makes the list empty, kept packed, without freeing anything.
void InitPackedLineList(LineList& list);
// Frees every line; the list is then empty, kept as before, and may be appended to again.
void ClearLineList(LineList& list);
bool LineListEmpty(const LineList& list);
// The number of lines, without a walk: paging through a list of a million lines costs nothing.
int32_t LineCount(const LineList& list);
// Appends the text cut to its first LineTextMax characters. When no memory is left the program
// stops with a message on standard error (exit code 1); a missing node is never used.
void AppendLine(LineList& list, const std::string& text);
// The text of line n (1 .. LineCount), which becomes Current. Tries the cursor and its two
// neighbours before it walks, from the nearest of First, the cursor and Last (a packed list goes
// there at once). Outside that range (or on an empty list) text is empty and the cursor stays.
void GetLine(LineList& list, int32_t n, std::string& text);
// The letter jump's line for letter ('A' .. 'Z'): the first line whose upper-cased initial is at or
// after the letter in byte order, when that initial is the letter itself; 0 when there is no such
// line or its initial is another. Reads no line.
int32_t InitialLine(const LineList& list, uint8_t letter);

// Test seam: the n-th allocation (a node, or a block of a packed list) from now on fails (0
// switches it off).
void FailNthLineAlloc(int n);
