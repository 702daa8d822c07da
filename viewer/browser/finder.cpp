// The search box and the results window. A query is answered by the guide's search (the index, or
// the scan of VAGA.STR); the results window is a selection window with the index window's place
// and keys, captioned with the count.
#include "viewer/browser/finder.h"

#include <chrono>
#include <cstdlib>

#include "console/console.h"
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

namespace {

// Tests only: VAGAPEDIA_TEST_SEARCH_MS=n makes each search spin n milliseconds first, without a
// call that could look at a signal, as a search of a huge guide would.
void TestSearchDelay() {
  const char* ms = std::getenv("VAGAPEDIA_TEST_SEARCH_MS");
  if (!ms) return;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(ms));
  volatile unsigned long spins = 0;
  while (std::chrono::steady_clock::now() < end) spins = spins + 1;
}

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
std::vector<SearchHit> Search(const SearchQuery& q) {
  std::vector<SearchHit> hits;
  Table& t = *Browser.ArchiveTable;
  if (!Browser.Connected || !IndexIsOpen(t)) return hits;  // an empty guide
  LongStep step;  // a typed Ctrl-C ends even a long scan at once
  TestSearchDelay();
  GuideSearch& g = Browser.Search;
  const bool indexed = SearchIndexed(g);
  bool ok = SearchGuideUntitled(g, t, Browser.LineFile.Fd, q, hits);
  if (ok && indexed) {
    const WindowSpec& w = Shell.Scheme.IndexWindow;
    for (size_t i = 0; i < hits.size() && i < static_cast<size_t>(w.Y2 - w.Y1 - 1) && SearchIndexed(g); ++i)
      HitTitle(g, t, hits[i]);
    // An index that fails under its first titles is not trusted with the rest: the scan answers.
    if (!SearchIndexed(g)) ok = SearchGuide(g, t, Browser.LineFile.Fd, q, hits);
  }
  NoteUnusedSearchIndex();  // an index found damaged by the query is named at the end
  if (!ok) RuntimeError(DosReadError, "read", GuideFileName(Browser.LineFile.Name));
  return hits;
}

// The title of a result, read when first wanted; an index that fails then gives way to the
// archive's keys, named at the end.
const std::string& TitleOf(SearchHit& h) {
  if (h.Title.empty() && Browser.Connected) {
    HitTitle(Browser.Search, *Browser.ArchiveTable, h);
    NoteUnusedSearchIndex();
  }
  return h.Title;
}

void NoResult() {
  ShowAnyKeyHint();
  ShowWarning("Nessuna voce trovata.");
  ClearAnyKeyHint();
}

// The results window over hits, which reads the titles of the lines it shows only; true when one
// was chosen (Finder then holds the search).
bool ChooseResult(const SearchQuery& q, std::vector<SearchHit>& hits, EntryRecord& entry) {
  size_t lastRead = 0;  // Return reads the chosen line last
  LineSource results{static_cast<int32_t>(hits.size()), [&](int32_t n, std::string& text) {
                       lastRead = static_cast<size_t>(n - 1);
                       text = TitleOf(hits[lastRead]).substr(0, LineTextMax);
                     },
                     nullptr};  // the letter jump reads the titles on its way
  WindowSpec spec = Shell.Scheme.IndexWindow;
  spec.Caption = ResultsCaption(hits.size());
  bool chosen = false;
  EntryRecord picked = entry;
  Finder.Pending = false;
  SelectTitleFrom(picked, results, spec, chosen);
  if (!chosen) return false;
  entry = picked;
  if (Finder.Pending) return true;  // chosen in the results of a search started from this window
  size_t i = lastRead;
  if (hits[i].Title != picked.Title) {
    i = 0;
    while (i + 1 < hits.size() && TitleOf(hits[i]) != picked.Title) ++i;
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
    std::vector<SearchHit> hits = Search(q);
    if (!hits.empty()) return ChooseResult(q, hits, entry);
    NoResult();
  }
}

bool FindEntryFor(const std::string& utf8Query, EntryRecord& entry) {
  SearchQuery q = ParseQuery(utf8Query);
  std::vector<SearchHit> hits = Search(q);
  if (!hits.empty()) return ChooseResult(q, hits, entry);
  NoResult();
  return false;
}

std::string BestMatchTitle(const std::string& utf8Query) {
  std::vector<SearchHit> hits = Search(ParseQuery(utf8Query));
  return hits.empty() ? std::string() : TitleOf(hits.front());
}

std::string ResultTitle(size_t i) { return i < Finder.Hits.size() ? TitleOf(Finder.Hits[i]) : std::string(); }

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
