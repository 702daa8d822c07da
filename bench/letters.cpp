/*
 * Checks the results window's letter jump by driving the real window with a scripted keyboard and
 * working out the expected landings separately. The backend keeps the last screen presented and,
 * at each key request, records the first results row, whether it is highlighted, and the time
 * since the previous key was handed over. LetterJumpFigures connects the archive, copies the
 * titles of the results in order, queues the keys and lets FindEntryFor consume them. It then
 * replays the rule over the copied titles and compares each step with the recorded row one place
 * later, because a key's effect is visible only at the next read.
 */
#include "bench/letters.h"

#include <time.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "archive/records.h"
#include "console/backend_headless.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/select.h"
#include "viewer/shell/layout.h"

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Changes ASCII a to z only, so a title that starts with a digit, a sign or an accented byte
// counts for no letter.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// The script's backend, which notes at each read the highlighted line of the results window's first
// row and the time since the read before.
struct JumpBackend : HeadlessBackend {
  const TextScreen* Shown = nullptr;
  int Row = 4;
  double LastMs = 0;
  std::vector<std::string> RowText;
  std::vector<bool> RowHighlighted;
  std::vector<double> Ms;
  uint8_t Highlight = 0x1F;
  void Present(const TextScreen& s) override {
    Shown = &s;
    HeadlessBackend::Present(s);
  }
  uint16_t ReadKey() override {
    const double now = NowMs();
    // Reads made before anything was presented leave no sample, so the three lists stay the same
    // length and share one index.
    if (Shown) {
      std::string text;
      for (int c = 3; c <= 79; ++c) text += static_cast<char>(ScreenCell(*Shown, Row, c).Ch);
      // A blank row gives npos, and npos + 1 is 0, so the text becomes empty.
      text.erase(text.find_last_not_of(' ') + 1);
      RowText.push_back(text);
      RowHighlighted.push_back(ScreenCell(*Shown, Row, 3).Attr == Highlight);
      Ms.push_back(now - LastMs);
    }
    const uint16_t k = HeadlessBackend::ReadKey();
    // Taken after the key is fetched, so a sample covers the viewer's work and not this recording.
    LastMs = NowMs();
    return k;
  }
};

}  // namespace

std::string LetterJumpFigures(const std::string& dir, const std::string& query) {
  std::ostringstream out;
  out << "\n### The letter jump in the results (\"" << query << "\")\n\n";
  JumpBackend b;
  InitConsole(&b);
  SetColourLayout();
  b.Highlight = SelectionHighlightAttr();
  b.Row = Shell.Scheme.IndexWindow.Y1 + 1;
  // The base is global state of the viewer, so it is put back once the archive is connected.
  const std::string base = Browser.ArchiveBase;
  Browser.ArchiveBase = dir + "/" + ArchiveBaseName;
  ConnectArchive();
  Browser.ArchiveBase = base;
  if (!SearchIndexed(Browser.Search)) return out.str() + "no search index in " + dir + "\n";
  SearchResults found;
  const double s0 = NowMs();
  if (!SearchGuide(Browser.Search, ParseQuery(query), found) || found.Hits.empty())
    return out.str() + "the query finds nothing\n";
  const double searchMs = NowMs() - s0;
  std::vector<SearchHit> hits;  // the whole order, each with its title
  for (size_t i = 0; i < found.Hits.size(); ++i) {
    const SearchHit* h = ResultAt(Browser.Search, found, i);
    hits.push_back(h ? *h : SearchHit{});  // an entry no title leads to: an empty line
  }
  // The script: the 26 letters, then Esc; the first read is that of 'A' on the first page.
  for (char c = 'A'; c <= 'Z'; ++c) b.Keys.push_back(KeyOfChar(static_cast<uint8_t>(c)));
  b.Keys.push_back(KeyEsc);
  EntryRecord entry;
  FindEntryFor(query, entry);  // Esc ends it; a script read dry would end the bench
  out << "| letter | results with it | lands on result | as the rule says | ms |\n|---|---|---|---|---|\n";
  size_t at = 0, right = 0, letters = 0;
  int beepsWanted = 0, beeps = 0;
  for (const ToneEvent& t : b.Tones) beeps += t.Hz == 440;
  for (int n = 0; n < 26 && n + 1 < static_cast<int>(b.RowText.size()); ++n) {
    const uint8_t letter = static_cast<uint8_t>('A' + n);
    size_t with = 0;
    for (const SearchHit& h : hits) with += !h.Title.empty() && Upper(static_cast<uint8_t>(h.Title[0])) == letter;
    bool found = false;
    // Counting up to hits.size() brings the search back to the highlighted result last, so a sole
    // match lands on itself without a beep: with 5 results and at = 3 the order is 4, 0, 1, 2, 3.
    for (size_t i = 1; i <= hits.size() && with > 0; ++i) {
      const size_t k = (at + i) % hits.size();
      if (!hits[k].Title.empty() && Upper(static_cast<uint8_t>(hits[k].Title[0])) == letter) {
        at = k;
        found = true;
        break;
      }
    }
    beepsWanted += !found;
    letters += with > 0;
    // After a beep at is unchanged, so the same title is expected again. It is cut and stripped as
    // the captured row is.
    const std::string want = hits[at].Title.substr(0, LineTextMax);
    const std::string& got = b.RowText[static_cast<size_t>(n) + 1];
    const bool ok = got == want.substr(0, want.find_last_not_of(' ') + 1) && b.RowHighlighted[static_cast<size_t>(n) + 1];
    right += ok;
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", b.Ms[static_cast<size_t>(n) + 1]);
    out << "| " << static_cast<char>(letter) << " | " << with << " | " << (found ? std::to_string(at + 1) : "beep") << " | "
        << (ok ? "yes" : "NO") << " | " << ms << " |\n";
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "\n%zu results (the first page in %.0f ms); %zu letters begin some result; %zu of 26 keys as the rule "
                "says; beeps %d (wanted %d).\n",
                hits.size(), searchMs, letters, right, beeps, beepsWanted);
  out << line;
  CloseArchive();
  ClearLineList(Browser.IndexList);
  Browser.Connected = false;
  return out.str();
}
