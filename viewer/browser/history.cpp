// The reading history: a vector of at most HistoryPlaces places and the index of the current one.
#include "viewer/browser/history.h"

HistoryState History;

void ResetHistory() { History = HistoryState{}; }

void HistoryVisit(const std::string& title) {
  std::vector<HistoryPlace>& p = History.Places;
  if (!p.empty()) p.erase(p.begin() + static_cast<std::ptrdiff_t>(History.Current) + 1, p.end());
  p.push_back({title, 1});
  if (p.size() > HistoryPlaces) p.erase(p.begin());
  History.Current = p.size() - 1;
}

void HistoryLeave(int32_t first) {
  if (!History.Places.empty()) History.Places[History.Current].First = first;
}

bool HistoryCanStep(int step) {
  if (History.Places.empty()) return false;
  if (step < 0) return History.Current > 0;
  return History.Current + 1 < History.Places.size();
}

bool HistoryStep(int step, HistoryPlace& place) {
  if (!HistoryCanStep(step)) return false;
  History.Current = step < 0 ? History.Current - 1 : History.Current + 1;
  place = History.Places[History.Current];
  return true;
}
