// Fuzz harness: a planted VAGA.FTS beside a small sound guide, searched and checked. The input:
//   byte 0        bit 7 clear: the rest after the query is the whole VAGA.FTS; set: the rest is
//                 patches of the builder's own index of the guide, three bytes each (a 16-bit
//                 little-endian offset into it, the byte written there); bits 0-5 the query's
//                 length n
//   bytes 1..n    the query (UTF-8 or not)
// The search opens the index or refuses it, never hangs (libFuzzer's timeout) and never crashes;
// every result it gives, read with its title, is an entry of the guide; and when the dump's check
// calls the index sound, the index's answer is the scan's: the same entries.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/records.h"
#include "builder/convert.h"
#include "builder/output.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "search/search.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const Source =
    "Il pianeta Zorn, grigio e freddo.\r\n#Ondessa\r\n@Zorn\r\n@Pianeta grigio\r\n\r\n"
    "Ondessa, citt\x85 di mare; caff\x8A e pianeti.\r\n@Ondessa\r\n\r\n"
    "Spazzolino: \"42\" volte al giorno.\r\n@Spazzolino da denti\r\n\r\n"
    "Niente qui.\r\n@Vuota\r\n@Altra vuota\r\n\r\n";

std::string BuiltIndex;            // the builder's VAGA.FTS of the guide
std::set<int32_t> GuideEntries;    // the FirstLines of its entries

// The set of entries an answer names (the first `n` read with ResultAt).
std::set<int32_t> Entries(GuideSearch& g, SearchResults& r, size_t n) {
  std::set<int32_t> found;
  for (size_t i = 0; i < r.Hits.size() && i < n; i++) {
    const SearchHit* h = ResultAt(g, r, i);
    if (!h) continue;
    if (!GuideEntries.count(h->FirstLine)) Finding("a result that is no entry of the guide: " + std::to_string(h->FirstLine));
    found.insert(h->FirstLine);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    EnterScratchDirectory("fts");
    BeginRun();
    WriteFileBytes("VAGA.TXT", Source, std::char_traits<char>::length(Source));
    std::string console, errors;
    BuilderOutput.Capture = &console;
    BuilderOutput.ErrorCapture = &errors;
    FuzzOutcome built = RunUntilEnd([] { RunBuilder(); });
    BuilderOutput = BuilderOutputState{};
    BeginRun();
    if (built.Ended) Finding("the harness's guide does not build: " + errors);
    BuiltIndex = FileBytes(SearchIndexFileName);
    if (BuiltIndex.empty()) Finding("the harness's guide has no VAGA.FTS");
    std::filesystem::create_directory("noindex");
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  BeginRun();
  size_t n = std::min<size_t>(data[0] & 0x3F, size - 1);
  std::string query(reinterpret_cast<const char*>(data + 1), n);
  const uint8_t* rest = data + 1 + n;
  size_t left = size - 1 - n;
  std::string fts;
  if (data[0] & 0x80) {
    fts = BuiltIndex;
    for (size_t i = 0; i + 3 <= left; i += 3) {
      size_t at = (rest[i] | rest[i + 1] << 8) % fts.size();
      fts[at] = static_cast<char>(rest[i + 2]);
    }
  } else {
    fts.assign(reinterpret_cast<const char*>(rest), left);
  }
  WriteFileBytes(SearchIndexFileName, fts.data(), fts.size());

  FuzzOutcome end = RunUntilEnd([&] {
    TableHandle table = NewTable();
    Table& t = *table;
    VXOpen(t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
    if (!Engine.EngineOK) Finding("the guide's table does not open");
    DosFile lines;
    if (DosReset(lines, LineFileName, LineRecordSize, true) != 0) Finding("the guide's line file does not open");
    if (GuideEntries.empty()) {
      GuideSearch scan;
      OpenGuideSearch(scan, t, lines.Fd, "noindex");
      SearchResults all;
      // Every entry holds a letter "e" or "a" somewhere: the union of two scans is the guide.
      for (const char* w : {"e", "a", "i", "o"}) {
        SearchQuery q = ParseQuery(std::string(w) + "*");
        SearchResults r;
        SearchGuide(scan, q, r, 0);
        for (const SearchHit& h : r.Hits) GuideEntries.insert(h.FirstLine);
      }
      CloseGuideSearch(scan);
    }
    SearchQuery q = ParseQuery(query);
    GuideSearch g;
    OpenGuideSearch(g, t, lines.Fd, ".");
    SearchResults r;
    SearchGuide(g, q, r, 5);
    std::set<int32_t> indexed = Entries(g, r, 64);
    bool used = SearchIndexed(g);
    CloseGuideSearch(g);

    SearchIndexCheck check = CheckSearchIndex(t, lines.Fd, ".");
    if (check.Present && check.Problems.empty() && used && !q.Phrases.empty()) {
      GuideSearch scan;
      OpenGuideSearch(scan, t, lines.Fd, "noindex");
      SearchResults s;
      SearchGuide(scan, q, s, 0);
      std::set<int32_t> scanned = Entries(scan, s, 64);
      CloseGuideSearch(scan);
      if (indexed != scanned) Finding("an index the check calls sound answers otherwise than the scan");
    }
    DosClose(lines);
    VXClose(t);
  });
  if (end.Ended) Finding("the search or the check ended the program with code " + std::to_string(end.Code));
  if (FileExists(ErrorFileName)) Finding("a fatal error report");
  BeginRun();
  return 0;
}
