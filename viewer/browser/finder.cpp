// The search box and the results window. A query is answered by the guide's search (the index, or
// the scan of VAGA.STR); the results window is a selection window with the index window's place
// and keys, captioned with the count.
#include "viewer/browser/finder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "console/console.h"
#include "console/editor.h"
#include "console/keys.h"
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

constexpr size_t WarningTextMax = 75;  // the longest text a warning box holds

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
// Return on an empty field. A query held from the last search is shown selected, in a mode of the
// box's own: Return searches it again, the first character typed (or a paste) takes its place, an
// editing key (Left, Right, Home, End, Backspace, Del) keeps it for editing and acts on it; other
// keys do nothing.
bool AskQuery(std::string& query) {
  const WindowSpec& pw = Shell.Scheme.PromptWindow;
  OpenBox(pw.X1, pw.X2 - pw.X1, pw.Y1, pw.Y2 - pw.Y1, "Ricerca Iperonda");
  const int row = pw.Y1 + 1, col = pw.X1 + 2;
  bool escaped = false, decided = query.empty();
  while (!decided) {
    WriteAt(std::string(TitleKeyLength, ' '), row, col, 0x0F);
    std::string shown = query;  // control characters as the editor shows them, 64 above
    for (char& c : shown)
      if (static_cast<uint8_t>(c) < 0x20) c = static_cast<char>(c + 64);
    WriteAt(shown, row, col, MapAttr(SelectionHighlightAttr()));
    GotoInWindow(1, 2 + static_cast<int>(query.size()));
    ShowLineCursor();
    const uint16_t key = GetKeyOrPaste();
    if (key == KeyPaste) {
      query.clear();
      UnreadKey(KeyPaste);
      break;
    }
    const auto ch = static_cast<uint8_t>(key);
    if (ch == CharReturn) {
      CloseBox();
      return true;
    }
    if (ch == CharEsc) {
      escaped = true;
      break;
    }
    if (ch == 0) {
      const uint8_t scan = GetKey();
      if (scan == ScanLeft || scan == ScanRight || scan == ScanHome || scan == ScanEnd || scan == ScanDel) {
        UnreadKey(KeyCode(scan));
        decided = true;
      }
      continue;  // other extended keys do nothing
    }
    if (ch != CharBackspace) query.clear();
    UnreadKey(KeyOfChar(ch));
    decided = true;
  }
  if (!escaped) EditLine("", row, col, TitleKeyLength, 0x00, 0x0F, 0x84, escaped, query);
  CloseBox();
  return !escaped && !query.empty();
}

// The entries that match, the titles of the first page read (the rest are read when shown); an
// archive whose line file cannot be read is the run-time error.
SearchResults Search(const SearchQuery& q) {
  SearchResults r;
  Table& t = *Browser.ArchiveTable;
  if (!Browser.Connected || !IndexIsOpen(t)) return r;  // an empty guide
  LongStep step;  // a typed Ctrl-C ends even a long scan at once
  TestSearchDelay();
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

void NoResult(const std::string& text) {
  ShowAnyKeyHint();
  ShowWarning(text);
  ClearAnyKeyHint();
}

// The words and phrases of a typed query (CP437), as the query's parser splits them: apart by
// blanks, a phrase between double quotes (an unclosed one runs to the end).
std::vector<std::string> TypedPieces(const std::string& typed) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < typed.size();) {
    if (typed[i] == ' ' || typed[i] == '\t') {
      ++i;
      continue;
    }
    size_t end;
    if (typed[i] == '"') {
      end = typed.find('"', i + 1);
      if (end == std::string::npos) end = typed.size();
      pieces.push_back(typed.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      end = i;
      while (end < typed.size() && typed[end] != ' ' && typed[end] != '\t' && typed[end] != '"') ++end;
      pieces.push_back(typed.substr(i, end - i));
      i = end;
    }
  }
  return pieces;
}

// The results window over found's hits, which reads the titles of the lines it shows only, at
// place; true when one was chosen (Finder then holds the search, Finder.Current the result).
bool ChooseResultAt(const std::shared_ptr<FoundSet>& found, SelectPlace& place, EntryRecord& entry) {
  SearchResults& hits = found->Hits;
  size_t lastRead = 0;  // Return reads the chosen line last
  LineSource results{static_cast<int32_t>(hits.Hits.size()), [&](int32_t n, std::string& text) {
                       lastRead = static_cast<size_t>(n - 1);
                       text = TitleOf(hits, lastRead).substr(0, LineTextMax);
                     },
                     nullptr, /*Ranked=*/true};
  WindowSpec spec = Shell.Scheme.IndexWindow;
  spec.Caption = ResultsCaption(hits.Hits.size());
  bool chosen = false;
  EntryRecord picked = entry;
  Finder.Pending = false;
  place.Results = true;
  SelectTitleAt(picked, results, spec, place, chosen);
  if (!chosen) return false;
  entry = picked;
  if (Finder.Pending) return true;  // chosen in the results of a search started from this window
  size_t i = lastRead;
  if (hits.Hits[i].Title != picked.Title) {
    i = 0;
    while (i + 1 < hits.Hits.size() && TitleOf(hits, i) != picked.Title) ++i;
  }
  Finder.Found = found;
  Finder.Current = i;
  Finder.Pending = true;
  Finder.Open = FoundOpen::FirstMatch;
  Finder.FromWindow = true;
  Finder.Top = place.Top;
  Finder.Row = place.Row;
  return true;
}

// A new search's results window.
bool ChooseResult(const SearchQuery& q, SearchResults& hits, EntryRecord& entry) {
  auto found = std::make_shared<FoundSet>();
  found->Query = q;
  found->Hits = std::move(hits);
  SelectPlace place;
  return ChooseResultAt(found, place, entry);
}

// The search of a typed query (CP437) given as UTF-8: the results window (true when a result was
// chosen), or the warning (any false).
bool SearchFor(const std::string& typed, const std::string& utf8, EntryRecord& entry, bool& any) {
  Finder.LastQuery = typed;
  SearchQuery q = ParseQuery(utf8);
  SearchResults hits = Search(q);
  any = !hits.Hits.empty();
  if (any) return ChooseResult(q, hits, entry);
  NoResult(hits.Interrupted ? std::string("Nessuna voce trovata.") : NothingFoundText(typed, q));
  return false;
}

}  // namespace

std::string ResultsCaption(size_t n) {
  return n == 1 ? std::string(" Trovata 1 voce ") : " Trovate " + std::to_string(n) + " voci ";
}

bool FindEntry(EntryRecord& entry) {
  std::string query = Finder.LastQuery;
  for (;;) {
    if (!AskQuery(query)) return false;
    bool any = false;
    const bool chosen = SearchFor(query, Cp437AsUtf8(query), entry, any);
    if (any) return chosen;  // else the box again, with the query
    query = Finder.LastQuery;
  }
}

bool FindEntryFor(const std::string& utf8Query, EntryRecord& entry) {
  std::string typed, why;
  if (!Cp437FromUtf8(utf8Query, typed, why)) typed.clear();  // a query the box could not show
  bool any = false;
  return SearchFor(typed, utf8Query, entry, any);
}

ResultsEnd ShowResultsAgain(const std::shared_ptr<FoundSet>& found, int32_t& top, int32_t& row, bool canBack,
                            bool canForward, EntryRecord& entry) {
  SelectPlace place;
  place.Top = top;
  place.Row = row;
  place.Steps = true;
  place.CanBack = canBack;
  place.CanForward = canForward;
  const bool chosen = ChooseResultAt(found, place, entry);
  top = place.Top;
  row = place.Row;
  if (chosen) {
    // A result of these results: the window is already the history's current place.
    if (Finder.Found == found) Finder.FromWindow = false;
    return ResultsEnd::Chosen;
  }
  if (place.Step != 0) return place.Step < 0 ? ResultsEnd::Back : ResultsEnd::Forward;
  return ResultsEnd::Esc;
}

std::string NothingFoundText(const std::string& typed, const SearchQuery& q) {
  const std::string plain = "Nessuna voce trovata.";
  if (q.Phrases.empty()) return plain;
  // The typed pieces that are phrases of the query, in the same order.
  std::vector<std::string> named;
  for (const std::string& piece : TypedPieces(typed))
    if (!ParseQuery(Cp437AsUtf8(piece)).Phrases.empty()) named.push_back(piece);
  if (named.size() != q.Phrases.size()) return plain;
  size_t none = 0, which = 0;
  for (size_t p = 0; p < q.Phrases.size() && none < 2; ++p) {
    bool empty = q.Phrases.size() == 1;  // the query itself found nothing
    if (!empty) {
      SearchQuery one;
      one.Phrases.push_back(q.Phrases[p]);
      one.LastIsPrefix = q.LastIsPrefix && p + 1 == q.Phrases.size();
      empty = Search(one).Hits.empty();
    }
    if (empty) {
      ++none;
      which = p;
    }
  }
  if (none != 1) return plain;
  const std::string head = "Nessuna voce contiene \xAE", tail = "\xAF.";
  return head + named[which].substr(0, WarningTextMax - head.size() - tail.size()) + tail;
}

std::string BestMatchTitle(const std::string& utf8Query) {
  SearchResults hits = Search(ParseQuery(utf8Query));
  return TitleOf(hits, 0);
}

std::string ResultTitle(size_t i) { return Finder.Found ? TitleOf(Finder.Found->Hits, i) : std::string(); }

std::vector<FoundWord> FoundWords(const LineList& text) {
  LineList view = text;
  std::vector<std::string> lines;
  std::string line;
  for (int32_t n = 1, count = LineCount(view); n <= count; ++n) {
    GetLine(view, n, line);
    lines.push_back(line);
  }
  std::vector<FoundWord> words;
  if (!Finder.Found) return words;
  for (const auto& [l, span] : MatchPlaces(Finder.Found->Query, lines))
    words.push_back({l + 1, span.first, span.second - span.first});
  return words;
}
