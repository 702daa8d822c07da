// The search box and the results window. A query is answered by the guide's search (the index, or
// the scan of VAGA.STR); the results window is a selection window with the index window's place
// and keys, captioned with the count.
#include "viewer/browser/finder.h"

#include <algorithm>

#include "console/editor.h"
#include "console/window.h"
#include "ground/cp437.h"
#include "ground/program.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/places.h"
#include "viewer/browser/select.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

FinderState Finder;

void ResetFinder() { Finder = FinderState{}; }

namespace {

// The box on the title box's rectangle; true with a non-empty query (CP437), false on Esc or
// Return on an empty field.
bool AskQuery(std::string& query) {
  const WindowSpec& pw = Shell.Scheme.PromptWindow;
  OpenBox(pw.X1, pw.X2 - pw.X1, pw.Y1, pw.Y2 - pw.Y1, "Ricerca Iperonda");
  bool escaped = false;
  EditLine("", pw.Y1 + 1, pw.X1 + 2, TitleKeyLength, 0x00, 0x0F, 0x84, escaped, query);
  CloseBox();
  return !escaped && !query.empty();
}

// The entries that match, the titles of the first page read (the rest are read when shown); an
// archive whose line file cannot be read is the run-time error.
SearchResults Search(const SearchQuery& q) {
  SearchResults r;
  Table& t = *Browser.ArchiveTable;
  if (!Browser.Connected || !IndexIsOpen(t)) return r;  // an empty guide
  const WindowSpec& w = Shell.Scheme.IndexWindow;
  bool ok = SearchGuide(Browser.Search, q, r, static_cast<size_t>(std::max(0, w.Y2 - w.Y1 - 1)));
  NoteUnusedSearchIndex();  // an index found damaged by the query is named at the end
  if (!ok) RuntimeError(DosReadError, "read", GuideFileName(Browser.LineFile.Name));
  return r;
}

// The title of result i, read when first wanted; an index that fails then gives way to the
// archive's keys, named at the end.
std::string TitleOf(SearchResults& r, size_t i) {
  if (!Browser.Connected) return i < r.Hits.size() ? r.Hits[i].Title : std::string();
  const SearchHit* h = ResultAt(Browser.Search, r, i);
  NoteUnusedSearchIndex();
  return h ? h->Title : std::string();
}

void NoResult() {
  ShowAnyKeyHint();
  ShowWarning("Nessuna voce trovata.");
  ClearAnyKeyHint();
}

// The results window over hits, which reads the titles of the lines it shows only; true when one
// was chosen (Finder then holds the search).
bool ChooseResult(const SearchQuery& q, SearchResults& hits, EntryRecord& entry) {
  size_t lastRead = 0;  // Return reads the chosen line last
  LineSource results{static_cast<int32_t>(hits.Hits.size()), [&](int32_t n, std::string& text) {
                       lastRead = static_cast<size_t>(n - 1);
                       text = TitleOf(hits, lastRead).substr(0, LineTextMax);
                     },
                     nullptr};  // the letter jump reads the titles on its way
  WindowSpec spec = Shell.Scheme.IndexWindow;
  spec.Caption = ResultsCaption(hits.Hits.size());
  bool chosen = false;
  EntryRecord picked = entry;
  Finder.Pending = false;
  SelectTitleFrom(picked, results, spec, chosen);
  if (!chosen) return false;
  entry = picked;
  if (Finder.Pending) return true;  // chosen in the results of a search started from this window
  size_t i = lastRead;
  if (hits.Hits[i].Title != picked.Title) {
    i = 0;
    while (i + 1 < hits.Hits.size() && TitleOf(hits, i) != picked.Title) ++i;
  }
  Finder.Query = q;
  Finder.Hits = std::move(hits);
  Finder.Current = i;
  Finder.Pending = true;
  return true;
}

}  // namespace

std::string ResultsCaption(size_t n) {
  return n == 1 ? std::string(" Trovata 1 voce ") : " Trovate " + std::to_string(n) + " voci ";
}

bool FindEntry(EntryRecord& entry) {
  std::string query;
  for (;;) {
    if (!AskQuery(query)) return false;
    SearchQuery q = ParseQuery(Cp437AsUtf8(query));
    SearchResults hits = Search(q);
    if (!hits.Hits.empty()) return ChooseResult(q, hits, entry);
    NoResult();
  }
}

bool FindEntryFor(const std::string& utf8Query, EntryRecord& entry) {
  SearchQuery q = ParseQuery(utf8Query);
  SearchResults hits = Search(q);
  if (!hits.Hits.empty()) return ChooseResult(q, hits, entry);
  NoResult();
  return false;
}

std::string BestMatchTitle(const std::string& utf8Query) {
  SearchResults hits = Search(ParseQuery(utf8Query));
  return TitleOf(hits, 0);
}

std::string ResultTitle(size_t i) { return TitleOf(Finder.Hits, i); }

std::vector<FoundWord> FoundWords(const LineList& text) {
  LineList view = text;
  std::vector<std::string> lines;
  std::string line;
  for (int32_t n = 1, count = LineCount(view); n <= count; ++n) {
    GetLine(view, n, line);
    lines.push_back(line);
  }
  std::vector<FoundWord> words;
  for (const auto& [l, span] : MatchPlaces(Finder.Query, lines))
    words.push_back({l + 1, span.first, span.second - span.first});
  return words;
}
