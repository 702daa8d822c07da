// The search in the viewer: the box "Ricerca Iperonda", the results window, and what the entry
// view needs to show a result (the page of its first match, the matching words highlighted, F8 to
// the next match). Finder holds the results chosen from last; the results window reads the title
// of a result from the index only when it shows it. The archive must be connected.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/records.h"
#include "search/search.h"
#include "viewer/browser/linelist.h"

struct FinderState {
  SearchQuery Query;            // the search a result was last chosen from
  SearchResults Hits;           // its results, in the order shown (a title empty until read)
  size_t Current = 0;           // the result being read
  bool Pending = false;         // a result was chosen: the next entry view shows it as found
};
extern FinderState Finder;
// No search chosen, no result pending.
void ResetFinder();

// A word of the text that matches: its line (1-based, as in the text list) and its first column
// and length (0-based byte offsets into the line).
struct FoundWord {
  int32_t Line = 0;
  int Col = 0, Len = 0;
};

// The search box over whatever the screen shows, then the search and its results window (or the
// warning "Nessuna voce trovata." and the box again, with the query). True when a result was
// chosen: entry.Title is its first title and Finder.Pending is set. False: the box closed (Esc, or
// Return on an empty field) or the results left with Esc; entry unchanged.
bool FindEntry(EntryRecord& entry);
// The same without the box, for a query given as UTF-8: the results window, or the warning.
bool FindEntryFor(const std::string& utf8Query, EntryRecord& entry);
// The title of the result the search ranks first for a query given as UTF-8, shown nowhere;
// empty when nothing matches.
std::string BestMatchTitle(const std::string& utf8Query);
// The first title of result i of Finder, read when first wanted; empty past the last.
std::string ResultTitle(size_t i);
// The caption of the results window for n results: " Trovata 1 voce ", " Trovate n voci ".
std::string ResultsCaption(size_t n);
// The words of the text (every line of the list) that the query of Finder matches.
std::vector<FoundWord> FoundWords(const LineList& text);
