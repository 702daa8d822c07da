// The reading history of the whole run: the entries read, oldest first, each with the text line on
// the first row of the page it was left on, up to HistoryPlaces of them; one of them is the entry
// being read (or the last one read). A plain value in `History`; nothing to free. Following a
// title to a new entry drops the places after the current one, as a web browser does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FoundSet;  // viewer/browser/finder.h

constexpr size_t HistoryPlaces = 64;

// A place is an entry, or the results window of a search (Results true) that a result was opened
// from. An entry reached as result Result of a search keeps that search in Found, so that it is
// shown as found again.
struct HistoryPlace {
  std::string Title;  // the entry's title as shown (a fallback's own title when it stood in)
  int32_t First = 1;  // the text line on the page's first row
  std::shared_ptr<FoundSet> Found;
  size_t Result = 0;
  bool Results = false;
  int32_t Top = 1, Row = 1;  // the results window's first line and highlighted row
};

struct HistoryState {
  std::vector<HistoryPlace> Places;
  size_t Current = 0;  // index into Places; meaningless while Places is empty
};
extern HistoryState History;
// No place read yet.
void ResetHistory();

// A new entry read: the places after the current one go, the entry comes after it on its first
// page and becomes the current one; the oldest place goes when there are more than HistoryPlaces.
void HistoryVisit(const std::string& title);
// The same for result `result` of the search found.
void HistoryVisitResult(const std::string& title, const std::shared_ptr<FoundSet>& found, size_t result);
// The same for the results window of found, with line top + row - 1 highlighted.
void HistoryVisitResults(const std::shared_ptr<FoundSet>& found, int32_t top, int32_t row);
// The current place, when it is a results window, left at top and row.
void HistoryLeaveResults(int32_t top, int32_t row);
// The page the current entry was left on; nothing while the history is empty.
void HistoryLeave(int32_t first);
// True when there is a place before (step -1) or after (step +1) the current one.
bool HistoryCanStep(int step);
// Moves the current place by step and returns it; false (nothing moved) when there is none.
bool HistoryStep(int step, HistoryPlace& place);
