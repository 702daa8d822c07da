// The reading history: a vector of at most HistoryPlaces places and the index of the current one.
#include "viewer/browser/history.h"

// Visits share one helper that changes the list, while a step only moves the index and hands back
// a copy of the place. Leaving writes into whichever place is current, so it must come before the
// visit or step that changes Current.
HistoryState History;

void ResetHistory() { History = HistoryState{}; }

namespace {

void Visit(HistoryPlace place) {
  std::vector<HistoryPlace>& p = History.Places;
  // With Current 1 of four places, indexes 2 and 3 go. An empty vector is skipped, since begin() +
  // 1 would lie past its end.
  if (!p.empty()) p.erase(p.begin() + static_cast<std::ptrdiff_t>(History.Current) + 1, p.end());
  p.push_back(std::move(place));
  // A 65th place drops the oldest and shifts the rest down, so Current is set afterwards, to 63.
  if (p.size() > HistoryPlaces) p.erase(p.begin());
  History.Current = p.size() - 1;
}

}  // namespace

void HistoryVisit(const std::string& title) {
  HistoryPlace place;
  place.Title = title;
  Visit(std::move(place));
}

void HistoryVisitResult(const std::string& title, const std::shared_ptr<FoundSet>& found, size_t result) {
  HistoryPlace place;
  place.Title = title;
  place.Found = found;
  place.Result = result;
  Visit(std::move(place));
}

void HistoryVisitResults(const std::shared_ptr<FoundSet>& found, int32_t top, int32_t row) {
  HistoryPlace place;
  place.Found = found;
  place.Results = true;
  place.Top = top;
  place.Row = row;
  Visit(std::move(place));
}

void HistoryLeaveResults(int32_t top, int32_t row) {
  if (History.Places.empty() || !History.Places[History.Current].Results) return;
  History.Places[History.Current].Top = top;
  History.Places[History.Current].Row = row;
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
  // The check above keeps the unsigned index from wrapping below 0.
  History.Current = step < 0 ? History.Current - 1 : History.Current + 1;
  place = History.Places[History.Current];
  return true;
}
