// The search in the viewer: the box "Ricerca Iperonda", the results window, and what the entry
// view needs to show a result (the page of its first match, the matching words highlighted, F8 to
// the next match). Finder holds the results chosen from last; the results window reads the title
// of a result from the index only when it shows it. The archive must be connected.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/records.h"
#include "search/search.h"
#include "viewer/browser/linelist.h"

// A search and its results, in the order shown (a title empty until read); shared by the finder
// and the places of the history that show them.
struct FoundSet {
  SearchQuery Query;
  SearchResults Hits;
};

// Where the entry view opens a result: at its first match, at its last (Shift-F8 from the result
// after it), or on the page the caller gives (a step through the history).
enum class FoundOpen : uint8_t { FirstMatch, LastMatch, Kept };

struct FinderState {
  std::shared_ptr<FoundSet> Found;  // the search a result was last chosen from; null before one
  size_t Current = 0;               // the result being read
  bool Pending = false;             // a result was chosen: the next entry view shows it as found
  FoundOpen Open = FoundOpen::FirstMatch;  // and where it opens
  // The pending result was chosen in the results window, whose first line and highlighted row
  // were then Top and Row: the history keeps the window as a place of its own.
  bool FromWindow = false;
  int32_t Top = 1, Row = 1;
  std::string LastQuery;  // the query last searched (CP437), offered by the next search box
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
// How a results window shown again from the history ended.
enum class ResultsEnd : uint8_t { Esc, Chosen, Back, Forward };
// The results of found shown again with line top + row - 1 highlighted (top and row then hold
// where the window was left). Return: a result chosen as in FindEntry (entry.Title, Finder
// pending, FromWindow false); Left and Right end it as Back and Forward when canBack and
// canForward, else beep; F7 searches anew over it (Chosen with FromWindow set when a result was
// chosen there); Esc ends it.
ResultsEnd ShowResultsAgain(const std::shared_ptr<FoundSet>& found, int32_t& top, int32_t& row, bool canBack,
                            bool canForward, EntryRecord& entry);
// The warning of a search that found nothing, for the query as typed (CP437): the one word of it
// that no entry holds, when exactly one is such ("Nessuna voce contiene «w»." cut to 75
// characters), else "Nessuna voce trovata.".
std::string NothingFoundText(const std::string& typed, const SearchQuery& q);
// The title of the result the search ranks first for a query given as UTF-8, shown nowhere;
// empty when nothing matches.
std::string BestMatchTitle(const std::string& utf8Query);
// The first title of result i of Finder's search, read when first wanted; empty past the last.
std::string ResultTitle(size_t i);
// The caption of the results window for n results: " Trovata 1 voce ", " Trovate n voci ".
std::string ResultsCaption(size_t n);
// The words of the text (every line of the list) that the query of Finder's search matches.
std::vector<FoundWord> FoundWords(const LineList& text);
