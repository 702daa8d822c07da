// The scan alone, for the tests that compare it with the index: every entry of the guide that
// matches, title matches first, then the guide's order, whether or not the index is open.
#pragma once
#include "search/search.h"

bool ScanGuide(GuideSearch& g, const SearchQuery& q, SearchResults& r);
// The titles read from the index so far (each a row's data record), for the tests that count them.
extern int64_t IndexTitlesRead;
