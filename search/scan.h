// The scan alone, for the tests that compare it with the index: every entry of the guide that
// matches, title matches first, then the guide's order, whether or not the index is open.
#pragma once
#include "search/search.h"

bool ScanGuide(GuideSearch& g, const SearchQuery& q, SearchResults& r);
// What the search has done, for the tests that count it.
struct SearchIndexCounters {
  int64_t TitlesRead = 0;  // the titles read from the index so far (each a row's data record)
};
extern SearchIndexCounters SearchCounters;
// Every counter back to 0.
void ResetSearchCounters();
