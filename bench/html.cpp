/*
 * Runs the HTML export on each guide and returns its figures as Markdown. The export goes through
 * a shell; its time, memory and files are then read back from disk. When a browser is found,
 * queries picked out of the exported index are put to the search page in headless Chromium and, on
 * the smaller guides, compared with the engine's own search. Pages are driven through their URL
 * and read back as dumped DOM text, which regular expressions and string searches take apart, so
 * the exported markup and the patterns here must change together. An accessibility check on the
 * last guide's site ends the run.
 */
#include "bench/html.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

#include "archive/records.h"
#include "bench/workload.h"
#include "engine/engine.h"
#include "ground/cp437.h"
#include "search/search.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file; callers get no
// error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the output to its end before pclose, so a command with much to say never blocks on a full
// pipe. The text is handed over even when the command fails; true needs a normal exit with code 0,
// so a death by signal counts as failure.
bool Shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first name the shell can resolve wins; an empty result makes HtmlFigures leave out the
// queries and the axe run.
std::string Browser() {
  for (const char* name : {"chromium", "chromium-browser"})
    if (Shell(std::string("command -v ") + name + " > /dev/null 2>&1")) return name;
  return "";
}

// The profile folder is deleted before and after, so no run finds a browser cache left by an
// earlier one. Chromium refuses to start as root with its sandbox on, hence the extra flag. The
// exit status is not passed on: after a failure or the 900 s limit callers get whatever was
// printed, and notice by not finding their markers. Profile and url stand in single quotes in the
// command, so neither may contain one.
std::string Dom(const std::string& browser, const std::string& profile, const std::string& flags, const std::string& url) {
  std::error_code ec;
  fs::remove_all(profile, ec);
  std::string out;
  Shell("timeout 900 " + browser + " --headless --disable-gpu --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars --user-data-dir='" + profile + "'" +
            (geteuid() == 0 ? " --no-sandbox" : "") + " " + flags + " --dump-dom '" + url + "' 2>/dev/null",
        &out);
  fs::remove_all(profile, ec);
  return out;
}

// Works byte by byte, so a multi-byte UTF-8 letter becomes several escapes: "è" (C3 A8) gives
// %C3%A8, a space %20 and a double quote %22. The unsigned char matters, as a negative value would
// index before the start of hex and is not allowed in isalnum.
std::string UrlQuery(const std::string& utf8) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
    else out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

std::string Unescape(std::string t) {
  for (auto [entity, ch] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                            {"&nbsp;", "\xC2\xA0"}})
    for (size_t p; (p = t.find(entity)) != std::string::npos;) t.replace(p, entity.size(), ch);
  return t;
}

// What the search page showed: its count line's figures and its results, title matches apart.
struct WebAnswer {
  // Stays -1 when the count line is not found in the dumped page, and is printed as such in the
  // table.
  double Ms = -1;
  int64_t Bytes = 0;  // the page, its script and every file of the index it loaded
  std::string Count;
  // In page order and with repeats; InTitles holds those of them whose list item carries the
  // in-title class.
  std::vector<std::string> Titles;
  std::set<std::string> InTitles;
};

// With many at 0 the page keeps its own limit on results; any other value is passed as n in the
// URL.
WebAnswer AskPage(const std::string& browser, const std::string& site, const std::string& profile, const std::string& query,
                  size_t many) {
  WebAnswer a;
  std::string dom = Dom(browser, profile, "", "file://" + site + "/search.html?q=" + UrlQuery(query) +
                                                  (many ? "&n=" + std::to_string(many) : ""));
  std::smatch m;
  // The pattern depends on the order of the attributes: id first, then data-ms directly before
  // data-loaded, which closes the tag. data-loaded is a list of paths relative to the site, parted
  // by white space.
  if (std::regex_search(dom, m, std::regex("<p id=\"count\"[^>]*data-ms=\"([0-9]+)\" data-loaded=\"([^\"]*)\">([^<]*)<"))) {
    a.Ms = std::stod(m[1]);
    a.Count = m[3];
    std::istringstream files(m[2].str());
    // These three are added by hand; the loop below adds what data-loaded names.
    a.Bytes = FileBytes(site + "/search.html") + FileBytes(site + "/search.js") + FileBytes(site + "/search/index.js");
    for (std::string f; files >> f;) a.Bytes += FileBytes(site + "/" + f);
  }
  // Neither the link's text nor its address may hold further markup or the item is missed. The
  // first group takes part in the match only for a title match, which is what the test of matched
  // below relies on.
  std::regex item("<li( class=\"in-title\")?><a href=\"[^\"]*\">([^<]*)</a></li>");
  for (std::sregex_iterator it(dom.begin(), dom.end(), item), end; it != end; ++it) {
    std::string t = Unescape((*it)[2]);
    a.Titles.push_back(t);
    if ((*it)[1].matched) a.InTitles.insert(t);
  }
  return a;
}

// The search's own answer in the guide's folder: the titles, those found in their titles apart.
bool AskGuide(const std::string& guide, const std::string& query, std::set<std::string>& all, std::set<std::string>& inTitles) {
  std::error_code ec;
  fs::path saved = fs::current_path(ec);
  // The files below are opened without the guide's folder, and the search gets ".", so the current
  // folder decides which guide is read. It belongs to the whole process and is put back before the
  // function returns; if the change fails, nothing has been opened yet.
  fs::current_path(guide, ec);
  if (ec) return false;
  TableHandle t = NewTable();
  VXOpen(*t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  int fd = open(LineFileName, O_RDONLY | O_CLOEXEC);
  bool ok = Engine.EngineOK && fd >= 0;
  if (ok) {
    GuideSearch g;
    OpenGuideSearch(g, *t, fd, ".");
    SearchResults r;
    ok = SearchGuide(g, ParseQuery(query), r);
    for (size_t i = 0; ok && i < r.Hits.size(); ++i) {
      const SearchHit* h = ResultAt(g, r, i);
      if (!h) continue;
      // Converted to UTF-8 to be comparable with the titles AskPage reads. Being sets, both
      // results hold a title shared by several entries once.
      all.insert(Cp437AsUtf8(h->Title));
      if (h->InTitle) inTitles.insert(Cp437AsUtf8(h->Title));
    }
    // The search was opened on the table and the descriptor, so it is closed before either of
    // them.
    CloseGuideSearch(g);
    VXClose(*t);
  }
  if (fd >= 0) close(fd);
  fs::current_path(saved, ec);
  return ok;
}

// The queries: two tokens of at least four letters or digits from one entry's titles (rare words),
// and, quoted so that it is no prefix, the token held by the number of entries nearest to 12%.
std::pair<std::string, std::string> PickQueries(const std::string& site, size_t entries) {
  std::string rare;
  // Looks at chunks 0, 7, 14 and so on, stopping at the first that does not exist or once a pair
  // is found. With no pair the rare query stays empty.
  for (int chunk = 0; rare.empty() && fs::exists(site + "/search/t/" + std::to_string(chunk) + ".js"); chunk += 7) {
    std::string text = Slurp(site + "/search/t/" + std::to_string(chunk) + ".js");
    // Takes the first string of each array that begins a new line. From "zorn citta di mare" the
    // loop below drops "di" as too short and returns "zorn citta"; words with capitals or
    // punctuation are dropped too.
    std::regex run("\\n\\[\"([^\"]*)\",");
    for (std::sregex_iterator it(text.begin(), text.end(), run), end; rare.empty() && it != end; ++it) {
      std::istringstream words((*it)[1].str());
      std::vector<std::string> good;
      for (std::string w; words >> w;)
        if (w.size() >= 4 && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)); }))
          good.push_back(w);
      if (good.size() >= 2) rare = good[0] + " " + good[1];
    }
  }
  // Counts from the fragments: a number ends at each digit of the last alphabet.
  std::string common;
  // Larger than any real gap, so the first token read is always taken as the best so far.
  double bestGap = 1e18;
  const std::string last = "0123456789abcdefghijklmnopqrstuv";
  for (const auto& e : fs::directory_iterator(site + "/search/f")) {
    std::string name = e.path().filename().string();
    // Files beginning with p are the parts of long number lists; they are read below, when a
    // token's line points to them.
    if (name[0] == 'p') continue;
    std::ifstream in(e.path());
    // Each token a line: "token":[n,"numbers",...] or "token":[n,[first part,parts],...].
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] != '"') continue;
      size_t close = line.find("\":[");
      if (close == std::string::npos) continue;
      std::string token = line.substr(1, close - 1);
      // Points at the second element of the array, a quoted string or a nested array. In
      // "mare":[2,"XK3Z7"] the token's closing quote is at 5, the search for the comma starts at
      // 8, and at becomes 10, the opening quote of the numbers.
      size_t at = line.find(',', close + 3) + 1;
      std::string numbers;
      if (line[at] == '"') {
        numbers = line.substr(at + 1, line.find('"', at + 1) - at - 1);
      } else {
        // Here at is the inner bracket: [4,2] gives first 4 and parts 2, so p4.js and p5.js are
        // read and the text between the outermost quotes of each is joined in that order.
        int first = std::atoi(line.c_str() + at + 1), parts = std::atoi(line.c_str() + line.find(',', at) + 1);
        for (int p = first; p < first + parts; p++) {
          std::string part = Slurp(site + "/search/f/p" + std::to_string(p) + ".js");
          size_t q = part.find('"');
          numbers += part.substr(q + 1, part.rfind('"') - q - 1);
        }
      }
      // One closing digit per number makes this a count of numbers without decoding them: "XK3Z7"
      // holds 3 and 7, so it counts as 2.
      size_t count = std::count_if(numbers.begin(), numbers.end(), [&](char c) { return last.find(c) != std::string::npos; });
      // For 1,000 entries the target is 120: a token with 130 (gap 10) beats one with 100 (gap
      // 20). On a tie the token met first stays, and the order of the folder's files is not
      // specified.
      double gap = std::abs(static_cast<double>(count) - 0.12 * static_cast<double>(entries));
      if (gap < bestGap) bestGap = gap, common = token;
    }
  }
  return {rare, "\"" + common + "\""};
}

// axe-core on a sample of pages, in one browser through a frame of the runner page; the
// violations, one a line.
std::string AxeSample(const std::string& browser, const std::string& site, const std::string& axe, const std::string& work) {
  std::vector<std::string> pages = {"index.html", "search.html?q=pianeta"}, entries, index;
  for (const auto& e : fs::recursive_directory_iterator(site + "/pages"))
    if (e.is_regular_file()) entries.push_back(fs::relative(e.path(), site).string());
  for (const auto& e : fs::directory_iterator(site + "/index")) index.push_back(fs::relative(e.path(), site).string());
  // A fixed seed repeats the same shuffle for the same list, but the lists come in the folder's
  // order, which may differ between file systems.
  std::mt19937 rng(42);
  std::shuffle(entries.begin(), entries.end(), rng);
  std::shuffle(index.begin(), index.end(), rng);
  for (size_t i = 0; i < 48 && i < index.size(); i++) pages.push_back(index[i]);
  // The two fixed pages and up to 48 index pages come first, and entry pages fill the rest: 450 of
  // them on a large site, more when there are fewer index pages. A small site gives fewer than 500
  // in all.
  for (size_t i = 0; pages.size() < 500 && i < entries.size(); i++) pages.push_back(entries[i]);
  std::string list;
  for (const std::string& p : pages) list += (list.empty() ? "\"" : ",\"") + ("file://" + site + "/" + p) + "\"";
  // The runner loads the pages one after another into a frame 390 px wide, notes a page wider than
  // the frame, then injects axe and collects its violations. An exception ends the whole run and
  // replaces the list with an error text. The stream is a temporary, so the file is closed and
  // complete before the browser is started below.
  std::ofstream(work + "/axe-runner.html") << R"(<!DOCTYPE html><html><body><iframe id="f" width="390" height="800"></iframe>
<pre id="out">running</pre><script>
var pages = [)" << list << "], axeSrc = \"file://" << axe << R"(", found = [];
function load(f, url) { return new Promise(function (r) { f.onload = function () { r(); }; f.src = url; }); }
function inject(doc) { return new Promise(function (res, rej) {
  var s = doc.createElement("script"); s.src = axeSrc; s.onload = res; s.onerror = rej; doc.head.appendChild(s); }); }
(async function () {
  var f = document.getElementById("f");
  for (var p of pages) {
    await load(f, p);
    var d = f.contentDocument.documentElement;
    if (d.scrollWidth > d.clientWidth) found.push(p + " is " + d.scrollWidth + " px wide at 390 px");
    await inject(f.contentDocument);
    var r = await f.contentWindow.axe.run(f.contentDocument);
    for (var v of r.violations) found.push(p + ": " + v.id);
  }
  document.getElementById("out").textContent = "checked " + pages.length + "\n" + found.join("\n");
})().catch(function (e) { document.getElementById("out").textContent = "error " + e; });
</script></body></html>
)";
  // Without the file access flag the runner could not reach into the framed pages, as Chromium
  // treats file URLs as separate origins. The virtual time budget, in milliseconds, gives the
  // asynchronous loop an hour of page time before the DOM is dumped.
  std::string dom = Dom(browser, work + "/profile-axe", "--allow-file-access-from-files --virtual-time-budget=3600000",
                        "file://" + work + "/axe-runner.html");
  // 14 is the length of the opening tag searched for. If that tag is missing, from is npos, the
  // second search fails as well and the message is returned. A run cut short still shows
  // "running".
  size_t from = dom.find("<pre id=\"out\">"), to = dom.find("</pre>", from);
  return to == std::string::npos ? "no answer from the runner" : Unescape(dom.substr(from + 14, to - from - 14));
}

}  // namespace

std::string HtmlFigures(const std::vector<std::pair<size_t, std::string>>& guides, const std::string& bin,
                        const std::string& tools) {
  std::string out = "\n### Web export: archive-dump html\n\n"
                    "| entries | wall | peak RSS | files | size | largest index page | fullest folder |\n"
                    "|---|---|---|---|---|---|---|\n";
  // Rows are collected apart while the guides are worked through, because each Markdown table has
  // to be written in one piece after the export table.
  std::string queries, equal, axeText;
  std::string browser = Browser();
  for (const auto& [n, guide] : guides) {
    std::string site = guide + "/site";
    std::error_code ec;
    // Files left by an earlier export would otherwise be counted in the figures.
    fs::remove_all(site, ec);
    // The format writes peak resident kilobytes first and elapsed seconds second, the order in
    // which they are read back below.
    std::string cmd = "/usr/bin/time -f '%M %e' -o '" + guide + "/html.time' '" + bin + "/archive-dump' -g '" + guide +
                      "' html '" + site + "' > '" + guide + "/html.out' 2> '" + guide + "/html.err' < /dev/null";
    int status = std::system(cmd.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      out += "| " + std::to_string(n) + " | the export failed (see " + guide + "/html.err) |||||\n";
      continue;
    }
    long peakKb = 0;
    double wall = 0;
    std::istringstream(Slurp(guide + "/html.time")) >> peakKb >> wall;
    int64_t files = 0, bytes = 0, biggestIndex = 0;
    size_t fullest = 0;
    std::string fullestName;
    for (const auto& e : fs::recursive_directory_iterator(site, ec)) {
      if (e.is_directory()) {
        // Counts direct children, subfolders included. The walk does not visit the site's top
        // folder itself, so that one is never the fullest.
        size_t count = static_cast<size_t>(std::distance(fs::directory_iterator(e.path()), fs::directory_iterator()));
        if (count > fullest) fullest = count, fullestName = fs::relative(e.path(), site).string();
      } else if (e.is_regular_file()) {
        files++;
        bytes += static_cast<int64_t>(e.file_size());
        if (e.path().parent_path().filename() == "index" || e.path().filename() == "index.html")
          biggestIndex = std::max<int64_t>(biggestIndex, static_cast<int64_t>(e.file_size()));
      }
    }
    char row[512];
    std::snprintf(row, sizeof row, "| %zu | %.1f s | %.1f MB | %lld | %.0f MB | %.0f KB | %zu (%s) |\n", n, wall,
                  static_cast<double>(peakKb) / 1024.0, static_cast<long long>(files), static_cast<double>(bytes) / 1e6,
                  static_cast<double>(biggestIndex) / 1e3, fullest, fullestName.c_str());
    out += row;
    if (browser.empty()) continue;
    auto [rare, common] = PickQueries(site, n);
    // At most 100,000 entries also a word of the text that is the start of a few titles' tokens,
    // so that the title-first split has both parts.
    std::vector<std::string> asked = {rare, common};
    if (n <= 100000) asked.push_back("topo");
    for (const std::string& q : asked) {
      // The first run reads the files from the disk, the others from the system's cache.
      std::vector<double> ms;
      WebAnswer a;
      for (int i = 0; i < 3; i++) {
        // Each run replaces a, so the count and the bytes in the row are the third run's, while
        // the times of all three are kept.
        a = AskPage(browser, site, guide + "/profile-q", q, 0);
        ms.push_back(a.Ms);
      }
      std::snprintf(row, sizeof row, "| %zu | `%s` | %s | %.0f / %.0f / %.0f ms | %.0f KB |\n", n, q.c_str(),
                    a.Count.c_str(), ms[0], ms[1], ms[2], static_cast<double>(a.Bytes) / 1e3);
      queries += row;
      if (n > 100000) continue;
      // A million is above the number of entries allowed here, so the page's limit on results does
      // not cut the list before the comparison.
      WebAnswer all = AskPage(browser, site, guide + "/profile-q", q, 1000000);
      std::set<std::string> byGuide, byGuideInTitles;
      bool answered = AskGuide(guide, q, byGuide, byGuideInTitles);
      std::set<std::string> byPage(all.Titles.begin(), all.Titles.end());
      // Compares distinct titles, not numbers of hits. A guide search that failed is reported as
      // different, even if both sets are empty.
      bool same = answered && byPage == byGuide && all.InTitles == byGuideInTitles;
      std::snprintf(row, sizeof row, "| %zu | `%s` | %zu (%zu in titles) | %zu (%zu in titles) | %s |\n", n, q.c_str(),
                    byPage.size(), all.InTitles.size(), byGuide.size(), byGuideInTitles.size(), same ? "equal" : "DIFFERENT");
      equal += row;
    }
  }
  if (!browser.empty() && !guides.empty()) {
    std::string axe = tools + "/node_modules/axe-core/axe.min.js";
    // npm runs only when the script is missing. Its exit status is ignored; the second look for
    // the file decides whether the check can run.
    if (!fs::exists(axe)) {
      fs::create_directories(tools);
      Shell("cd '" + tools + "' && timeout 300 npm install --no-audit --no-fund --silent axe-core > /dev/null 2>&1");
    }
    axeText = fs::exists(axe) ? AxeSample(browser, guides.back().second + "/site", axe, guides.back().second)
                              : "axe-core could not be installed with npm";
  }
  out += "\n" + std::string(browser.empty() ? "No Chromium: the queries were not run.\n" : "") +
         "\nThe search in headless Chromium from the disk (time from the page's start to its first results shown, "
         "three runs; bytes of the page, its script and the index files it loaded):\n\n"
         "| entries | query | count | first results | loaded |\n|---|---|---|---|---|\n" + queries +
         "\nThe same sets as the search's own answer (the archive's VAGA.FTS, title matches apart):\n\n"
         "| entries | query | the page | the search | |\n|---|---|---|---|---|\n" + equal +
         "\naxe-core on 500 pages sampled from the largest export (index, search, entry pages), at 390 px:\n\n    " +
         axeText + "\n";
  return out;
}
