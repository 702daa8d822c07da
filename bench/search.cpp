/*
 * Prepares a seeded guide, builds its archive and reports search timings, sizes and memory as a
 * Markdown table with limits. SearchFigures drives the run: WriteSources writes the guide and its
 * UTF-8 twin, the builder runs first without and then with the index, and the archive left by the
 * second run is opened in-process. TimeQuery times three queries of rising frequency and checks
 * their order against PlainOrder, which asks SQLite directly. The archive is closed before the
 * outside programs, archive-dump and rg, are timed. Each step needs the files of the one before,
 * so a missing source, archive or index ends the section early with a message.
 */
#include "bench/search.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "archive/records.h"
#include "ground/cp437.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "search/query.h"
#include "search/search.h"

#include <sqlite3.h>

namespace {

constexpr const char* RareQuery = "zaffiro cometa";
// Holds both words of RareQuery, but in the other order and with a word between them.
constexpr const char* RareLine = "una cometa color zaffiro";
constexpr size_t RareEvery = 40000;  // one body line in so many becomes RareLine
constexpr const char* CommonQuery = "nebulosa";  // added to one body line in CommonEvery
constexpr size_t CommonEvery = 15;               // more than one entry in ten holds it
constexpr const char* CommonestQuery = "galassia";  // one of the generator's sixteen words
constexpr const char* AbsentQuery = "xylofonquark";  // in no entry
constexpr int Tries = 5;                         // the best of so many runs counts

// The monotonic clock has no fixed zero, so only differences between two calls mean anything;
// setting the system time does not disturb them.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A file that cannot be examined gives -1, which keeps it apart from an empty file's 0.
long long Size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The format must take exactly one double; a result beyond 63 characters is cut.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The guide with RareLine in place of every RareEvery-th body line and CommonQuery after every
// CommonEvery-th, and its text in UTF-8.
bool WriteSources(const std::string& from, const std::string& dir) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(dir + "/VAGA.TXT", std::ios::binary), text(dir + "/guide.txt", std::ios::binary);
  if (!in || !out || !text) return false;
  std::string line;
  size_t body = 0;
  while (std::getline(in, line)) {
    bool cr = !line.empty() && line.back() == '\r';
    // The carriage return comes off so that an added word lands before it; it is put back for
    // VAGA.TXT only.
    if (cr) line.pop_back();
    // Empty lines and those starting with @, # or { pass through unchanged and are not counted.
    if (!line.empty() && line[0] != '@' && line[0] != '#' && line[0] != '{') {
      ++body;
      if (body % RareEvery == 0) {
        line = RareLine;
      } else if (body % CommonEvery == 0 && line.size() + 1 + std::string(CommonQuery).size() <= MaxLineLength) {
        // The blank and the word take 9 bytes, so a line longer than MaxLineLength - 9 is left as
        // it was, and no later line makes up for it.
        line += std::string(" ") + CommonQuery;
      }
    }
    out << line << (cr ? "\r\n" : "\n");
    text << Cp437AsUtf8(line) << '\n';
  }
  return true;
}

// The defaults stand for a query that failed: negative times and an order that does not count as
// the same.
struct QueryTime {
  double Seconds = -1;
  size_t Results = 0;
  bool SameOrder = false;  // the order of the title pass and FTS5's own ORDER BY rank
  double RestSeconds = -1;  // the rest of the order, put in place when asked for
};

constexpr size_t PageRows = 50;  // more titles than a results page of any layout shows

// The order the results window shows, from FTS5 as it is: title matches first, then its bm25.
std::vector<int64_t> PlainOrder(const std::string& ftsPath, const SearchQuery& q) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(ftsPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  auto rows = [&](const std::string& sql, const std::string& expr) {
    std::vector<int64_t> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    sqlite3_bind_text(s, 1, expr.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s, 0));
    // Finalized before the connection closes, since sqlite3_close refuses while a statement is
    // still open.
    sqlite3_finalize(s);
    return out;
  };
  std::vector<int64_t> inTitles = rows("SELECT rowid FROM entries WHERE entries MATCH ?", TitleMatchExpression(q));
  // FTS5's bm25 gives better matches smaller numbers, so ascending order puts the best first.
  std::vector<int64_t> ranked =
      rows("SELECT rowid FROM entries WHERE entries MATCH ? ORDER BY bm25(entries)", MatchExpression(q));
  sqlite3_close(db);
  // Sorted by rowid for the binary search below; the order of this list carries no rank.
  std::sort(inTitles.begin(), inTitles.end());
  // The partition must be stable to keep the bm25 order inside both groups: ranked 7, 3, 9, 4 with
  // title matches 3 and 4 becomes 3, 4, 7, 9.
  std::stable_partition(ranked.begin(), ranked.end(),
                        [&](int64_t r) { return std::binary_search(inTitles.begin(), inTitles.end(), r); });
  return ranked;
}

// The query to its first results page as the results window shows it: parsed, ranked and
// counted by the index, and the titles of the first page read; then the whole order (as a move
// past the first page asks for it), timed apart, and compared with FTS5's own.
QueryTime TimeQuery(GuideSearch& g, const std::string& ftsPath, const char* query) {
  QueryTime best;
  SearchResults r;
  for (int i = 0; i < Tries; ++i) {
    double t0 = Now();
    // One failed search, or one after which the index is not in use, discards the earlier tries
    // too, so a time never comes from a search without the index.
    if (!SearchGuide(g, ParseQuery(query), r, PageRows) || !SearchIndexed(g)) return QueryTime{};
    double s = Now() - t0;
    if (best.Seconds < 0 || s < best.Seconds) best = {s, r.Hits.size(), false, -1};
  }
  double t0 = Now();
  // Asking for the last hit forces the whole order into place. It is timed once, on the last try's
  // results, because afterwards the order is already there.
  if (!r.Hits.empty()) ResultAt(g, r, r.Hits.size() - 1);
  best.RestSeconds = Now() - t0;
  std::vector<int64_t> plain = PlainOrder(ftsPath, ParseQuery(query));
  best.SameOrder = plain.size() == r.Hits.size();
  // The index's rowid is compared with the entry's first line. The equal sizes checked before keep
  // plain[k] in range, and the loop stops at the first difference.
  for (size_t k = 0; best.SameOrder && k < r.Hits.size(); ++k) best.SameOrder = plain[k] == r.Hits[k].FirstLine;
  return best;
}

// Failed runs are passed over: 0.30, -1 and 0.28 give 0.28, and -1 comes back only when all three
// fail.
double BestOf(TimedProgram run, const std::vector<std::string>& argv, const std::string& dir) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    double s = run(argv, dir);
    if (s >= 0 && (best < 0 || s < best)) best = s;
  }
  return best;
}

// Looks in fixed places because the run function needs an absolute path; an empty result makes the
// caller skip the rg runs.
std::string Rg() {
  for (const char* p : {"/usr/bin/rg", "/usr/local/bin/rg"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

}  // namespace

std::string SearchFigures(const std::string& sourceDir, size_t n, const std::string& work, const std::string& bin,
                          TimedProgram run, MeasuredProgram measured) {
  std::ostringstream out;
  out << "\n### Search (N = " << n << ")\n\n";
  std::string dir = work + "/search-" + std::to_string(n);
  // A folder left by an earlier run will do, as the sources are written over; one that cannot be
  // made shows when WriteSources fails to open its files.
  mkdir(dir.c_str(), 0755);
  if (!WriteSources(sourceDir + "/VAGA.TXT", dir)) return out.str() + "the generated source is missing\n";
  double plain = run({bin + "/builder", "--no-search-index"}, dir);
  // Must be the second build: the index it writes is what the sizes and queries below use.
  MeasuredRun built = measured({bin + "/builder"}, dir);
  double indexed = built.Exit == 0 ? built.Seconds : -1;
  long long fts = Size(dir + "/" + SearchIndexFileName), str = Size(dir + "/" + LineFileName),
            txt = Size(dir + "/" + SourceFileName);
  TableHandle table = NewTable();
  VXOpen(*table, dir + "/" + DataFileName, EntryRecordSize, dir + "/" + IndexFileName, TitleKeyLength,
         FileAccess::ReadOnly);
  DosFile lines;
  // The table's result is tested first, so the line file is opened only once the table is.
  if (!Engine.EngineOK || DosReset(lines, dir + "/" + LineFileName, LineRecordSize, true) != 0)
    return out.str() + "the archive cannot be opened\n";
  GuideSearch g;
  OpenGuideSearch(g, *table, lines.Fd, dir);
  if (!SearchIndexed(g)) return out.str() + "no index: " + g.Unused + "\n";
  const std::string ftsPath = dir + "/" + SearchIndexFileName;
  QueryTime rare = TimeQuery(g, ftsPath, RareQuery), common = TimeQuery(g, ftsPath, CommonQuery),
            commonest = TimeQuery(g, ftsPath, CommonestQuery);
  // The search was given the table and the line file's descriptor, so it is closed before them.
  CloseGuideSearch(g);
  VXClose(*table);
  DosClose(lines);
  // The dump's search for a word no entry holds, best of three.
  MeasuredRun absent;
  for (int i = 0; i < 3; ++i) {
    MeasuredRun m = measured({bin + "/archive-dump", "search", AbsentQuery}, dir);
    // Only exit code 1 counts here, not 0. The whole run is kept, so the peak memory shown belongs
    // to the fastest run, not to the smallest.
    if (m.Exit == 1 && (absent.Seconds < 0 || m.Seconds < absent.Seconds)) absent = m;
  }
  std::string rg = Rg();
  // Looks for one of the query's two words; -c counts matching lines, not entries.
  double rgRare = rg.empty() ? -1 : BestOf(run, {rg, "-i", "-c", "zaffiro", dir + "/guide.txt"}, dir);
  double rgCommon = rg.empty() ? -1 : BestOf(run, {rg, "-i", "-c", CommonQuery, dir + "/guide.txt"}, dir);
  double rgCommonest = rg.empty() ? -1 : BestOf(run, {rg, "-i", "-c", CommonestQuery, dir + "/guide.txt"}, dir);
  auto ms = [](double s) { return s < 0 ? std::string("-") : Fmt("%.1f ms", s * 1000); };
  // Peak memory comes in units of 1024 bytes and is shown in millions: 50000 becomes 51.2 MB.
  auto kb = [](long k) { return k < 0 ? std::string("-") : Fmt("%.1f MB", static_cast<double>(k) * 1024 / 1e6); };
  auto mb = [](long long b) { return b < 0 ? std::string("-") : Fmt("%.1f MB", static_cast<double>(b) / 1e6); };
  out << "| figure | value | limit | met |\n|---|---|---|---|\n";
  out << "| builder, --no-search-index | " << Fmt("%.2f s", plain) << " | | |\n";
  out << "| builder, with VAGA.FTS | " << Fmt("%.2f s", indexed) << " (" << Fmt("%.2fx", indexed / plain)
      << ") | 2.00x | " << (plain > 0 && indexed <= 2 * plain ? "yes" : "NO") << " |\n";
  // The limit is decimal and strict: 62500 kB is exactly 64,000,000 bytes and fails, 62499 passes.
  out << "| builder with VAGA.FTS, peak memory | " << kb(built.PeakKb) << " | 64 MB | "
      << (built.PeakKb >= 0 && built.PeakKb * 1024 < 64LL * 1000 * 1000 ? "yes" : "NO") << " |\n";
  out << "| VAGA.FTS beside VAGA.TXT (and VAGA.STR) | " << mb(fts) << " / " << mb(txt) << " (" << mb(str)
      << ") | the source's | " << (fts >= 0 && txt > 0 && fts <= txt ? "yes" : "NO") << " |\n";
  out << "| \"" << RareQuery << "\", first page (" << rare.Results << " results) | " << ms(rare.Seconds)
      << " | 20 ms | " << (rare.Seconds >= 0 && rare.Seconds <= 0.020 ? "yes" : "NO") << " |\n";
  // A query of 2 ms needs rg to take at least 20 ms.
  out << "| rg -i -c zaffiro, the text in UTF-8 | " << ms(rgRare) << " (" << Fmt("%.0fx", rgRare / rare.Seconds)
      << " the query) | 10x | " << (rgRare >= 10 * rare.Seconds && rare.Seconds > 0 ? "yes" : "NO") << " |\n";
  out << "| \"" << CommonQuery << "\", ranked and counted, first page (" << common.Results << " results) | "
      << ms(common.Seconds) << " | 100 ms | " << (common.Seconds >= 0 && common.Seconds <= 0.100 ? "yes" : "NO")
      << " |\n";
  out << "| rg -i -c " << CommonQuery << " | " << ms(rgCommon) << " | | |\n";
  out << "| \"" << CommonestQuery << "\", ranked and counted, first page (" << commonest.Results << " results) | "
      << ms(commonest.Seconds) << " | 250 ms | " << (commonest.Seconds >= 0 && commonest.Seconds <= 0.250 ? "yes" : "NO")
      << " |\n";
  out << "| rg -i -c " << CommonestQuery << " | " << ms(rgCommonest) << " | | |\n";
  out << "| the rest of the order when asked for: \"" << CommonQuery << "\", \"" << CommonestQuery << "\" | "
      << ms(common.RestSeconds) << ", " << ms(commonest.RestSeconds) << " | | |\n";
  // Both limits must hold, each inclusive; 19531 kB is the largest peak within 20,000,000 bytes.
  out << "| archive-dump search " << AbsentQuery << " (no entry) | " << ms(absent.Seconds) << ", " << kb(absent.PeakKb)
      << " | 50 ms, 20 MB | "
      << (absent.Seconds >= 0 && absent.Seconds <= 0.050 && absent.PeakKb >= 0 && absent.PeakKb * 1024 <= 20LL * 1000 * 1000
              ? "yes"
              : "NO")
      << " |\n";
  out << "| the three queries' order is FTS5's own (title matches, then ORDER BY rank) | "
      << (rare.SameOrder && common.SameOrder && commonest.SameOrder ? "yes" : "NO") << " | same | "
      << (rare.SameOrder && common.SameOrder && commonest.SameOrder ? "yes" : "NO") << " |\n";
  return out.str();
}
