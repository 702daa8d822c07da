// The search's face: find the entries of a guide by any word of their titles or text. The index
// VAGA.FTS answers when it is sound and the archive's own; otherwise a scan of VAGA.STR answers the
// same query with the same folding. GuideSearch holds one connection's index and the titles the
// scan reads; its owner calls EndGuideSearch before the archive closes. Callers include this
// header only.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "search/entries.h"
#include "search/ftsindex.h"
#include "search/query.h"

struct GuideSearch {
  SearchIndex Index;                // open when the index is used
  std::string Unused;               // why a VAGA.FTS that is there is not used; empty otherwise
  std::vector<TitleGroup> Titles;   // for the scan, read at its first use
  bool TitlesRead = false;
};

// Opens the index at ftsPath for the archive described by stamp (see OpenSearchIndex).
void BeginGuideSearch(GuideSearch& g, const std::string& ftsPath, const ArchiveStamp& stamp);
void EndGuideSearch(GuideSearch& g);
// True when the index answers searches.
bool SearchIndexed(const GuideSearch& g);
// The entries that match q, title matches first: by the index, else (also when the index fails
// under the query: Unused then says why) by a scan of the line file fd and the table's keys.
// False when the scan could not read the archive (hits as far as found).
bool SearchGuide(GuideSearch& g, Table& t, int lineFd, const SearchQuery& q, std::vector<SearchHit>& hits);
// The same, but the index leaves the titles out (Title empty) for HitTitle to read when shown.
bool SearchGuideUntitled(GuideSearch& g, Table& t, int lineFd, const SearchQuery& q, std::vector<SearchHit>& hits);
// Gives hit its title when it has none: read from the index, or, when the index fails (it is then
// closed, Unused says why), from the archive's keys. False when neither holds the entry.
bool HitTitle(GuideSearch& g, Table& t, SearchHit& hit);
// The scan alone: every entry of the archive that matches, title matches first, then file order.
bool ScanGuide(Table& t, int lineFd, std::vector<TitleGroup>& titles, bool& titlesRead, const SearchQuery& q,
               std::vector<SearchHit>& hits);
