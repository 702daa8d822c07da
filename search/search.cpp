/*
 * Answers a query with hits, from the index while it is open and otherwise by walking the entries
 * of the line file. SearchGuide tries MatchIndex first; when that or a title read fails, the index
 * is closed and the same query is scanned, as are later ones until OpenGuideSearch runs again.
 * Hits from the index start without a title, which ResultAt fills in when one is asked for. These
 * functions share the GuideSearchState that OpenGuideSearch makes; without it a search succeeds
 * with no hits. The writer functions at the end pass their work on to the writer's state.
 */
#include "search/search.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "archive/entries.h"
#include "archive/records.h"
#include "search/fold.h"
#include "search/index.h"
#include "search/query.h"
#include "search/scan.h"
#include "search/stamp.h"

SearchIndexCounters SearchCounters;

void ResetSearchCounters() { SearchCounters = SearchIndexCounters{}; }

// The table and the line descriptor are borrowed: the destructor closes the index alone.
struct GuideSearchState {
  Table* T = nullptr;
  int LineFd = -1;
  SearchIndex Index;
  std::vector<EntryTitles> Titles;  // for the scan and the titles the index cannot give
  bool TitlesRead = false;
  ~GuideSearchState() { CloseSearchIndex(Index); }
};

// Defined here because the state is a complete type only in this file; callers of the header see a
// mere declaration and could not delete it.
void GuideSearchStateDeleter::operator()(GuideSearchState* s) const { delete s; }

void SearchWriterStateDeleter::operator()(SearchWriterState* s) const { delete s; }

void SetSearchInterrupt(const volatile std::sig_atomic_t* flag) { SearchInterruptFlag = flag; }

bool SearchTokens(const std::string& cp437, std::vector<std::string>& tokens) { return Cp437Tokens(cp437, tokens); }

namespace {

// Walks every key of the table, so it runs at most once per state. TitlesRead is kept apart from
// Titles so that an archive without titles is not walked again.
void ReadTitles(GuideSearchState& s) {
  if (s.TitlesRead || !s.T || !IndexIsOpen(*s.T)) return;
  s.Titles = CollectTitles(*s.T);
  s.TitlesRead = true;
}

// FirstLine settles equal scores, so the order does not depend on how the hits arrived. Sorting
// the first page now and the rest later therefore gives the same sequence as one full sort.
bool Before(const SearchHit& a, const SearchHit& b) {
  if (a.InTitle != b.InTitle) return a.InTitle;
  if (a.Score != b.Score) return a.Score < b.Score;
  return a.FirstLine < b.FirstLine;
}

// Ranked results put in order as far as the first page and a little more, the rest left as they
// came: a common word's hundred thousand matches are sorted only if the reader goes past them.
constexpr size_t OrderedAtOnce = 100;

bool Scan(GuideSearchState& s, const SearchQuery& q, SearchResults& r) {
  ReadTitles(s);
  std::vector<std::string> titleRun, textRun, tokens;
  bool interrupted = false;
  bool ok = ForEachEntry(s.LineFd, s.Titles, [&](const ArchiveEntry& e) {
    if (SearchInterrupted()) {
      // What was found so far is only part of the answer, so it is dropped after the walk rather
      // than shown as complete.
      interrupted = true;
      return false;
    }
    titleRun.clear();
    textRun.clear();
    for (const std::string& t : *e.Titles) {
      Cp437Tokens(t, tokens);
      titleRun.insert(titleRun.end(), tokens.begin(), tokens.end());
    }
    for (const std::string& l : e.Text) {
      Cp437Tokens(l, tokens);
      textRun.insert(textRun.end(), tokens.begin(), tokens.end());
    }
    bool inTitle = false;
    if (QueryMatches(q, titleRun, textRun, inTitle)) r.Hits.push_back({e.FirstLine, e.Titles->front(), inTitle, 0});
    return true;
  });
  if (interrupted) {
    r.Hits.clear();
    r.Interrupted = true;
  }
  // The partition must be stable, because scan hits all score 0 and their order is the walk's.
  // Text hits at 10 and 30 with title hits at 20 and 40 come out as 20, 40, 10, 30.
  std::stable_partition(r.Hits.begin(), r.Hits.end(), [](const SearchHit& h) { return h.InTitle; });
  r.Ordered = r.Hits.size();
  return ok;
}

// The first title of the entry at row, from the index's rows and the data file: the record must
// hold a title of that entry.
bool IndexTitle(GuideSearchState& s, int32_t row, std::string& title, std::string& why) {
  ++SearchCounters.TitlesRead;
  int32_t record = 0;
  if (!IndexRecordOf(s.Index, row, record, why)) return false;
  uint8_t rec[EntryRecordSize];
  if (!ReadDataRecord(*s.T, record, rec)) {
    why = "a row names a record outside the data file";
    return false;
  }
  EntryRecord e;
  UnpackEntry(rec, e);
  // The record must lead back to this very row; otherwise a wrong record number would put another
  // entry's title on the hit.
  if (rec[0] < 1 || rec[0] > TitleKeyLength || e.FirstLine != row) {
    why = "a row names the record of another entry";
    return false;
  }
  title = e.Title;
  return true;
}

void GiveUpIndex(GuideSearch& g, const std::string& why) {
  CloseSearchIndex(g.State->Index);
  g.Unused = "damaged (" + why + ")";
}

bool ArchiveTitle(GuideSearchState& s, SearchHit& hit) {
  ReadTitles(s);
  auto at = std::lower_bound(s.Titles.begin(), s.Titles.end(), hit.FirstLine,
                             [](const EntryTitles& group, int32_t line) { return group.FirstLine < line; });
  if (at == s.Titles.end() || at->FirstLine != hit.FirstLine || at->Titles.empty()) return false;
  hit.Title = at->Titles.front();
  return true;
}

}  // namespace

void OpenGuideSearch(GuideSearch& g, Table& t, int lineFd, const std::string& folder) {
  CloseGuideSearch(g);
  g.State.reset(new GuideSearchState);
  g.State->T = &t;
  g.State->LineFd = lineFd;
  // The state is already set here, so a search still works by scanning when no index is found, and
  // Unused stays empty.
  if (!DataIsOpen(t) || !IndexIsOpen(t)) return;
  const std::string path = CaselessPath(folder, SearchIndexFileName);
  if (path.empty()) return;
  OpenSearchIndex(path, StampOfArchive(t, lineFd), g.State->Index, g.Unused);
}

void CloseGuideSearch(GuideSearch& g) {
  g.State.reset();
  g.Unused.clear();
}

bool SearchIndexed(const GuideSearch& g) { return g.State && g.State->Index.Db != nullptr; }

bool SearchGuide(GuideSearch& g, const SearchQuery& q, SearchResults& r, size_t titled) {
  r = SearchResults{};
  if (q.Phrases.empty() || !g.State || !g.State->T || !IndexIsOpen(*g.State->T)) return true;
  GuideSearchState& s = *g.State;
  if (SearchInterrupted()) {
    r.Interrupted = true;
    return true;
  }
  if (SearchIndexed(g)) {
    std::vector<RankedRow> rows;
    std::string why;
    if (MatchIndex(s.Index, q, rows, why)) {
      r.Hits.reserve(rows.size());
      for (const RankedRow& row : rows) r.Hits.push_back({row.Row, std::string(), row.InTitle, row.Score});
      // With 5000 matches and titled 20, 100 hits are ordered; with titled 250, 250 are; with 30
      // matches, all 30.
      r.Ordered = std::min(r.Hits.size(), std::max(titled, OrderedAtOnce));
      std::partial_sort(r.Hits.begin(), r.Hits.begin() + static_cast<long>(r.Ordered), r.Hits.end(), Before);
      bool sound = true;
      for (size_t i = 0; sound && i < titled && i < r.Hits.size(); ++i)
        sound = IndexTitle(s, r.Hits[i].FirstLine, r.Hits[i].Title, why);
      if (sound) return true;
      // Scan appends to r.Hits, so the hits ranked by the index must go first or entries would
      // appear twice.
      r = SearchResults{};
    } else if (s.Index.Bound.Interrupted) {
      r.Interrupted = true;
      return true;
    }
    GiveUpIndex(g, why);
  }
  return Scan(s, q, r);
}

const SearchHit* ResultAt(GuideSearch& g, SearchResults& r, size_t i) {
  if (i >= r.Hits.size()) return nullptr;
  // Everything in the ordered part already comes before the rest, so sorting the tail alone
  // completes the order. Pointers handed out earlier keep their hit, as only places past Ordered
  // move.
  if (i >= r.Ordered) {
    std::sort(r.Hits.begin() + static_cast<long>(r.Ordered), r.Hits.end(), Before);
    r.Ordered = r.Hits.size();
  }
  SearchHit& hit = r.Hits[i];
  if (!hit.Title.empty() || !g.State) return hit.Title.empty() ? nullptr : &hit;
  if (SearchIndexed(g)) {
    std::string why;
    if (IndexTitle(*g.State, hit.FirstLine, hit.Title, why)) return &hit;
    hit.Title.clear();
    GiveUpIndex(g, why);
  }
  // The hits keep the ranking the index gave them; only the title comes from the archive's keys.
  return ArchiveTitle(*g.State, hit) ? &hit : nullptr;
}

bool ScanGuide(GuideSearch& g, const SearchQuery& q, SearchResults& r) {
  r = SearchResults{};
  if (q.Phrases.empty() || !g.State || !g.State->T || !IndexIsOpen(*g.State->T)) return true;
  return Scan(*g.State, q, r);
}

// ---- The writer ----------------------------------------------------------------------------

void BeginSearchIndex(SearchIndexWriter& w, const std::string& ftsPath) {
  if (!w.State) w.State.reset(new SearchWriterState);
  BeginWriter(*w.State, ftsPath);
}

void AddSearchEntry(SearchIndexWriter& w, int32_t firstLine, std::vector<std::string> titles, int32_t firstRecord,
                    std::vector<std::string> lines) {
  if (w.State) AddToWriter(*w.State, firstLine, std::move(titles), firstRecord, std::move(lines));
}

bool FinishSearchIndex(SearchIndexWriter& w, const std::string& lineFile, const std::string& dataFile,
                       const std::string& indexFile, std::string& why) {
  if (!w.State) {
    why = "the index was not begun";
    return false;
  }
  // The sizes are taken at this moment, so the three files must be completely written before this
  // call, or the stamp will not match the archive later.
  ArchiveStamp sizes;
  sizes.LineFileSize = FileSizeOf(lineFile);
  sizes.DataFileSize = FileSizeOf(dataFile);
  sizes.IndexFileSize = FileSizeOf(indexFile);
  return FinishWriter(*w.State, sizes, why);
}

void AbandonSearchIndex(SearchIndexWriter& w) {
  if (w.State) AbandonWriter(*w.State);
}
