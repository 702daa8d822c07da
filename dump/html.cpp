#include "dump/html.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "archive/records.h"
#include "dump/dump.h"
#include "engine/engine.h"
#include "ground/cp437.h"
#include "ground/dosfile.h"
#include "search/fold.h"

namespace {

// The files of an export, beside the marker; the pages lie in PagesFolder and end in ".html".
constexpr const char* PagesFolder = "pages";
constexpr const char* SiteFiles[] = {"index.html", "search.html", "search.js", "search-index.js", "style.css"};
constexpr const char* MarkerText = "vagapedia-dump html: this folder holds an export and is rewritten by the next one\n";

std::string Errno() { return std::strerror(errno); }

// ---- The folder -------------------------------------------------------------------------------

enum class EntryKind { Plain, Folder, Other };

// The names in the folder fd (without "." and ".."), each with its kind, links never followed.
bool ListFolder(int fd, std::vector<std::pair<std::string, EntryKind>>& names, std::string& why) {
  names.clear();
  int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = copy < 0 ? nullptr : fdopendir(copy);
  if (!d) {
    why = "cannot be read: " + Errno();
    if (copy >= 0) close(copy);
    return false;
  }
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    EntryKind kind = EntryKind::Other;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      kind = S_ISREG(st.st_mode) ? EntryKind::Plain : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
    names.emplace_back(name, kind);
  }
  closedir(d);
  return true;
}

bool IsSiteFile(const std::string& name) {
  for (const char* f : SiteFiles)
    if (name == f) return true;
  return name == HtmlMarkerName;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The pages folder of an earlier export, opened without following a link; -1 when there is none
// (why empty) or when it is not a plain folder of pages (why set).
int OpenPages(int fd, std::string& why) {
  int pages = openat(fd, PagesFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (pages < 0) {
    if (errno != ENOENT) why = std::string(PagesFolder) + " cannot be opened as a folder: " + Errno();
    return -1;
  }
  std::vector<std::pair<std::string, EntryKind>> names;
  if (!ListFolder(pages, names, why)) {
    close(pages);
    return -1;
  }
  for (const auto& [name, kind] : names)
    if (kind != EntryKind::Plain || !EndsWith(name, ".html")) {
      why = "holds " + std::string(PagesFolder) + "/" + name + ", which an export does not write";
      close(pages);
      return -1;
    }
  return pages;
}

// True when the folder is empty or holds only an earlier export; why says what else it holds.
bool HoldsOnlyAnExport(int fd, std::string& why) {
  std::vector<std::pair<std::string, EntryKind>> names;
  if (!ListFolder(fd, names, why)) return false;
  if (names.empty()) return true;
  bool marked = false;
  for (const auto& [name, kind] : names) {
    if (name == HtmlMarkerName && kind == EntryKind::Plain) marked = true;
    bool known = (IsSiteFile(name) && kind == EntryKind::Plain) || (name == PagesFolder && kind == EntryKind::Folder);
    if (!known) {
      why = "holds " + name + (kind == EntryKind::Other ? " (a link or a special file)" : "") +
            ", which an export does not write";
      return false;
    }
  }
  if (!marked) {
    why = "is not empty and holds no earlier export (no " + std::string(HtmlMarkerName) + ")";
    return false;
  }
  int pages = OpenPages(fd, why);
  if (pages >= 0) close(pages);
  return why.empty();
}

// Removes the earlier export's files (never following a link); the marker stays.
bool RemoveEarlierExport(int fd, std::string& why) {
  std::string bad;
  int pages = OpenPages(fd, bad);
  if (!bad.empty()) {
    why = "the folder " + bad;
    return false;
  }
  if (pages >= 0) {
    std::vector<std::pair<std::string, EntryKind>> names;
    bool ok = ListFolder(pages, names, why);
    for (size_t i = 0; ok && i < names.size(); i++)
      if (unlinkat(pages, names[i].first.c_str(), 0) != 0) {
        why = "cannot remove " + std::string(PagesFolder) + "/" + names[i].first + ": " + Errno();
        ok = false;
      }
    close(pages);
    if (!ok) return false;
  } else if (mkdirat(fd, PagesFolder, 0755) != 0) {
    why = "cannot make " + std::string(PagesFolder) + ": " + Errno();
    return false;
  }
  for (const char* f : SiteFiles)
    if (unlinkat(fd, f, 0) != 0 && errno != ENOENT) {
      why = std::string("cannot remove ") + f + ": " + Errno();
      return false;
    }
  return true;
}

// A file written in pieces: created new (O_EXCL, O_NOFOLLOW: a name that appeared meanwhile, a
// link planted say, is refused rather than followed or replaced), its bytes gathered and written
// in blocks. CloseStream reports the first failure.
struct StreamFile {
  int Fd = -1;
  std::string Name, Buffer, Why;
  int64_t Bytes = 0;
};

// shown: the name in messages (the file's path in the export, "pages/zorn.html").
bool OpenStream(StreamFile& f, int dirFd, const std::string& name, const std::string& shown) {
  f.Name = shown;
  f.Fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (f.Fd < 0) f.Why = "cannot create " + shown + ": " + Errno();
  return f.Fd >= 0;
}

void FlushStream(StreamFile& f) {
  size_t done = 0;
  while (f.Why.empty() && done < f.Buffer.size()) {
    ssize_t n = write(f.Fd, f.Buffer.data() + done, f.Buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) f.Why = "cannot write " + f.Name + ": " + (n < 0 ? Errno() : std::string("nothing written"));
    else done += static_cast<size_t>(n);
  }
  f.Bytes += static_cast<int64_t>(done);
  f.Buffer.clear();
}

void Put(StreamFile& f, const std::string& bytes) {
  f.Buffer += bytes;
  if (f.Buffer.size() >= (1u << 20)) FlushStream(f);
}

bool CloseStream(StreamFile& f, HtmlResult& result, std::string& why) {
  FlushStream(f);
  if (f.Fd >= 0 && close(f.Fd) != 0 && f.Why.empty()) f.Why = "cannot write " + f.Name + ": " + Errno();
  f.Fd = -1;
  result.Bytes += f.Bytes;
  if (!f.Why.empty() && why.empty()) why = f.Why;
  return f.Why.empty();
}

// Writes a new file name in the folder fd; a name that appeared meanwhile (a link planted, say) is
// refused rather than followed or replaced.
bool WriteFileAt(int fd, const std::string& name, const std::string& bytes, HtmlResult& result, std::string& why,
                 const std::string& folder = "") {
  StreamFile f;
  if (!OpenStream(f, fd, name, folder + name)) {
    why = f.Why;
    return false;
  }
  f.Buffer = bytes;
  return CloseStream(f, result, why);
}

// ---- The archive ------------------------------------------------------------------------------

struct Entry {
  int32_t FirstLine = 0;
  std::vector<std::pair<int32_t, std::string>> Titles;  // (data record, title), by record
  std::string Stem;                                    // page name without ".html"
};

struct Guide {
  std::vector<std::pair<std::string, size_t>> Keys;  // every title in key order, with its entry
  std::vector<Entry> Entries;                        // by FirstLine
  std::map<std::string, size_t> ByTitle;
};

// Every key with its record's FirstLine, grouped into entries. False when the table cannot be opened.
bool ReadTitles(Guide& g, std::string& why) {
  TableHandle t = NewTable();
  VXOpen(*t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  if (!Engine.EngineOK) {
    why = "the engine cannot open the archive";
    return false;
  }
  struct Keyed {
    std::string Title;
    int32_t RecNo, FirstLine;
  };
  std::vector<Keyed> keys;
  uint8_t rec[EntryRecordSize];
  KeyCursor c;
  for (bool on = CursorFirst(c, *t); on; on = CursorNext(c)) {
    CursorRecord(c, rec);
    EntryRecord e;
    UnpackEntry(rec, e);
    keys.push_back({c.Key, c.RecNo, e.FirstLine});
  }
  VXClose(*t);
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return keys[a].FirstLine != keys[b].FirstLine ? keys[a].FirstLine < keys[b].FirstLine : keys[a].RecNo < keys[b].RecNo;
  });
  std::vector<size_t> entryOf(keys.size());
  for (size_t i : order) {
    if (g.Entries.empty() || g.Entries.back().FirstLine != keys[i].FirstLine) g.Entries.push_back({keys[i].FirstLine, {}, {}});
    g.Entries.back().Titles.emplace_back(keys[i].RecNo, keys[i].Title);
    entryOf[i] = g.Entries.size() - 1;
  }
  for (size_t i = 0; i < keys.size(); i++) {
    g.Keys.emplace_back(keys[i].Title, entryOf[i]);
    g.ByTitle[keys[i].Title] = entryOf[i];
  }
  return true;
}

// The page names: the first titles' stems, numbered in the key order of those titles.
void NamePages(Guide& g) {
  std::vector<size_t> order(g.Entries.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return g.Entries[a].Titles.front().second < g.Entries[b].Titles.front().second; });
  std::map<std::string, int> seen;
  for (size_t i : order) {
    std::string stem = HtmlPageStem(g.Entries[i].Titles.front().second);
    int n = ++seen[stem];
    g.Entries[i].Stem = n == 1 ? stem : stem + "_" + std::to_string(n);
  }
}

// ---- HTML -------------------------------------------------------------------------------------

// CP437 text as HTML text or attribute value in UTF-8.
std::string Html(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: AppendUtf8(out, Cp437Glyph(static_cast<uint8_t>(c)));
    }
  }
  return out;
}

// UTF-8 text as a JavaScript string literal.
std::string JsUtf8(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out + "\"";
}

// CP437 text as a JavaScript string literal in UTF-8.
std::string Js(const std::string& cp437) { return JsUtf8(Cp437AsUtf8(cp437)); }

std::string Head(const std::string& titleHtml, const std::string& up) {
  return "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         titleHtml + "</title>\n<link rel=\"stylesheet\" href=\"" + up + "style.css\">\n</head>\n<body>\n" +
         "<nav class=\"bar\"><a href=\"" + up + "index.html\">Indice</a> <a href=\"" + up +
         "search.html\">Cerca</a></nav>\n";
}

constexpr const char* Foot = "</body>\n</html>\n";

// The search's tokens of a CP437 text (folded as the search index folds them, UTF-8) appended to
// run, each followed by a blank. False when the tokenizer cannot be started.
bool AppendTokens(std::string& run, const std::string& cp437) {
  std::vector<std::string> tokens;
  if (!Cp437Tokens(cp437, tokens)) return false;
  for (const std::string& t : tokens) run += t + " ";
  return true;
}

struct Site {
  Guide G;
  std::string Fallback;   // the first fallback title the guide holds, empty when none
  StreamFile SearchIndex;  // search-index.js, written entry by entry
  int PagesFd = -1;
  HtmlResult* R = nullptr;
};

std::string PageHref(const Site& s, size_t entry) { return s.G.Entries[entry].Stem + ".html"; }

std::string ReferenceItem(const Site& s, const std::string& title) {
  auto it = s.G.ByTitle.find(title);
  if (it != s.G.ByTitle.end()) return "<li><a href=\"" + PageHref(s, it->second) + "\">" + Html(title) + "</a></li>\n";
  if (s.Fallback.empty())
    return "<li><span class=\"missing\" title=\"Voce assente dalla guida\">" + Html(title) + "</span></li>\n";
  return "<li><a class=\"missing\" href=\"" + PageHref(s, s.G.ByTitle.at(s.Fallback)) +
         "\" title=\"Voce assente dalla guida: al suo posto " + Html(s.Fallback) + "\">" + Html(title) + "</a></li>\n";
}

bool WritePage(Site& s, size_t entry, const std::vector<std::string>& text, const std::vector<std::string>& refs,
               std::string& why) {
  const Entry& e = s.G.Entries[entry];
  std::string page = Head(Html(e.Titles.front().second) + " \xE2\x80\x93 Vagapedia", "../");
  page += "<main>\n<h1>" + Html(e.Titles.front().second) + "</h1>\n";
  if (e.Titles.size() > 1) {
    page += "<ul class=\"titles\">\n";
    for (size_t i = 1; i < e.Titles.size(); i++) page += "<li>" + Html(e.Titles[i].second) + "</li>\n";
    page += "</ul>\n";
  }
  // The first line feed after <pre> is dropped by every reader, so the text starts on the next one.
  page += "<pre class=\"text\">\n";
  for (const std::string& l : text) page += Html(l) + "\n";
  page += "</pre>\n";
  if (!refs.empty()) {
    page += "<section class=\"refs\">\n<h2>Riferimenti</h2>\n<ul>\n";
    for (const std::string& r : refs) page += ReferenceItem(s, r);
    page += "</ul>\n</section>\n";
  }
  page += "</main>\n";
  page += Foot;
  if (!WriteFileAt(s.PagesFd, PageHref(s, entry), page, *s.R, why, std::string(PagesFolder) + "/")) return false;
  // The search's entry: the first title as shown, the page, then the other titles' tokens and the
  // text's tokens, so that the script has only the query to fold.
  std::string titles, words;
  bool ok = true;
  for (size_t i = 1; i < e.Titles.size(); i++) ok = AppendTokens(titles, e.Titles[i].second) && ok;
  for (const std::string& l : text) ok = AppendTokens(words, l) && ok;
  if (!ok) {
    why = "the search's tokenizer (SQLite) cannot be started";
    return false;
  }
  if (!titles.empty()) titles.pop_back();
  if (!words.empty()) words.pop_back();
  Put(s.SearchIndex, "[" + Js(e.Titles.front().second) + "," + JsUtf8(e.Stem) + "," + JsUtf8(titles) + "," +
                         JsUtf8(words) + "],\n");
  s.R->Entries++;
  return true;
}

// Reads VAGA.STR in blocks and writes the page of every entry that has titles, in file order.
bool WritePages(Site& s, std::string& why) {
  DosFile f;
  if (int code = DosReset(f, LineFileName, LineRecordSize, true)) {
    why = std::string("cannot open ") + LineFileName + ": " + DosReason(code);
    return false;
  }
  int fd = f.Fd;
  std::vector<uint8_t> buf(LineRecordSize * 4096);
  size_t have = 0, at = 0;
  off_t offset = 0;
  int32_t record = 0;
  size_t next = 0;  // the next entry, by FirstLine
  bool inEntry = false, wanted = false, ok = true;
  std::vector<std::string> text, refs;
  while (ok && next < s.G.Entries.size()) {
    if (have - at < LineRecordSize) {
      std::copy(buf.begin() + static_cast<long>(at), buf.begin() + static_cast<long>(have), buf.begin());
      have -= at;
      at = 0;
      ssize_t n;
      do n = pread(fd, buf.data() + have, buf.size() - have, offset);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        why = std::string("cannot read ") + LineFileName + ": " + Errno();
        ok = false;
      }
      if (n <= 0) break;
      have += static_cast<size_t>(n);
      offset += n;
      continue;
    }
    std::string line = UnpackLine(buf.data() + at);
    at += LineRecordSize;
    if (!inEntry) {
      inEntry = true;
      wanted = s.G.Entries[next].FirstLine == record;
      text.clear();
      refs.clear();
    }
    record++;
    if (IsTerminatorLine(line)) {
      if (wanted) ok = WritePage(s, next++, text, refs, why);
      inEntry = false;
    } else if (wanted) {
      (IsReferenceLine(line) ? refs : text).push_back(IsReferenceLine(line) ? line.substr(1) : line);
    }
  }
  DosClose(f);
  if (ok && next < s.G.Entries.size()) {
    why = std::string(LineFileName) + " ends before the entry at record " + std::to_string(s.G.Entries[next].FirstLine);
    ok = false;
  }
  return ok;
}

// The initial the index window's letter search sees: the first byte, a to z upper-cased.
uint8_t Initial(const std::string& title) {
  uint8_t c = title.empty() ? 0 : static_cast<uint8_t>(title[0]);
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

std::string InitialId(uint8_t c) {
  const char* hex = "0123456789ABCDEF";
  return std::string("i") + hex[c >> 4] + hex[c & 15];
}

std::string InitialLabel(uint8_t c) { return c == ' ' || c == 0 || c == 0xFF ? "(spazio)" : Html(std::string(1, static_cast<char>(c))); }

std::string IndexPage(const Site& s) {
  std::string page = Head("Vagapedia \xE2\x80\x93 Indice", "");
  page += "<main>\n<h1>Indice</h1>\n";
  std::set<uint8_t> seen;
  std::string nav = "<nav class=\"initials\">\n", list;
  bool open = false;
  for (size_t k = 0; k < s.G.Keys.size(); k++) {
    const auto& [title, entry] = s.G.Keys[k];
    uint8_t c = Initial(title);
    if (k == 0 || c != Initial(s.G.Keys[k - 1].first)) {
      if (open) list += "</ul>\n";
      bool first = seen.insert(c).second;
      if (first) nav += "<a href=\"#" + InitialId(c) + "\">" + InitialLabel(c) + "</a>\n";
      list += std::string("<h2") + (first ? " id=\"" + InitialId(c) + "\"" : "") + ">" + InitialLabel(c) + "</h2>\n<ul>\n";
      open = true;
    }
    list += "<li><a href=\"pages/" + PageHref(s, entry) + "\">" + Html(title) + "</a></li>\n";
  }
  if (open) list += "</ul>\n";
  page += nav + "</nav>\n" + list + "</main>\n" + Foot;
  return page;
}

constexpr const char* SearchPage = R"(<main>
<h1>Cerca</h1>
<form class="search" action="search.html" method="get">
<input type="search" name="q" id="q" aria-label="Parole da cercare">
<button type="submit">Cerca</button>
</form>
<p id="count"></p>
<ol id="results"></ol>
</main>
<script src="search-index.js"></script>
<script src="search.js"></script>
)";

// The search, as the viewer's: the words (or "..." phrases) of the query must each occur in the
// entry's titles or in its text, letters folded as the search index's tokenizer folds them (lower
// case, accents off), the last word also as the start of a token; entries found in their titles
// first, then in the order of the guide.
constexpr const char* SearchScript = R"JS("use strict";
(function () {
  var Kept = {"\u00b5": "\u03bc", "\u017f": "s", "\u03c2": "\u03c3", "\u03d0": "\u03b2", "\u03d1": "\u03b8",
    "\u03d5": "\u03c6", "\u03d6": "\u03c0", "\u03f0": "\u03ba", "\u03f1": "\u03c1", "\u03f5": "\u03b5",
    "\u01e0": "\u01e1", "\u01e1": "\u01e1", "\u01e2": "\u01e3", "\u01e3": "\u01e3", "\u01ee": "\u01ef",
    "\u01ef": "\u01ef", "\u01fc": "\u01fd", "\u01fd": "\u01fd", "\u01fe": "\u01ff", "\u01ff": "\u01ff"};
  var Mark = /^\p{Mn}$/u, Word = /^[\p{L}\p{N}\p{Co}]$/u, Marks = /\p{Mn}/gu;

  // A character's folded form; null for a separator.
  function Fold(c) {
    if (Kept.hasOwnProperty(c)) return Kept[c];
    if (Mark.test(c)) return "";
    if (!Word.test(c)) return null;
    var l = c.toLowerCase();
    return c.codePointAt(0) < 0x370 ? l.normalize("NFD").replace(Marks, "") : l;
  }

  function Tokens(text) {
    var out = [], cur = "", inside = false;
    for (var c of text) {
      var f = Fold(c);
      if (f === null) {
        if (inside) out.push(cur);
        cur = "";
        inside = false;
      } else {
        cur += f;
        inside = true;
      }
    }
    if (inside) out.push(cur);
    return out;
  }

  function Parse(q) {
    var phrases = [], lastWord = false, i = 0, blank = /[ \t\n\r\f\v]/;
    while (i < q.length) {
      if (blank.test(q[i])) { i++; continue; }
      var chunk, quoted = q[i] === '"';
      if (quoted) {
        var end = q.indexOf('"', i + 1);
        if (end < 0) end = q.length;
        chunk = q.substring(i + 1, end);
        i = end + 1;
      } else {
        var j = i;
        while (j < q.length && !blank.test(q[j]) && q[j] !== '"') j++;
        chunk = q.substring(i, j);
        i = j;
      }
      var t = Tokens(chunk);
      if (t.length === 0) continue;
      phrases.push(t);
      lastWord = !quoted;
    }
    return {phrases: phrases, prefix: lastWord};
  }

  function PhraseIn(q, p, run) {
    var ph = q.phrases[p], lastPhrase = q.prefix && p === q.phrases.length - 1;
    for (var i = 0; i + ph.length <= run.length; i++) {
      var k = 0;
      for (; k < ph.length; k++) {
        var tok = run[i + k];
        var hit = lastPhrase && k === ph.length - 1 ? tok.startsWith(ph[k]) : tok === ph[k];
        if (!hit) break;
      }
      if (k === ph.length) return true;
    }
    return false;
  }

  function Search(query) {
    var q = Parse(query), inTitles = [], inText = [];
    if (q.phrases.length === 0) return null;
    for (var e of VagaIndex) {
      var titles = Tokens(e[0] + " " + e[2]), text = null, all = true, anyTitle = false;
      for (var p = 0; p < q.phrases.length && all; p++) {
        if (PhraseIn(q, p, titles)) { anyTitle = true; continue; }
        if (text === null) text = Tokens(e[3]);
        if (!PhraseIn(q, p, text)) all = false;
      }
      if (all) (anyTitle ? inTitles : inText).push(e);
    }
    return inTitles.concat(inText);
  }

  var query = new URLSearchParams(window.location.search).get("q") || "";
  document.getElementById("q").value = query;
  var hits = Search(query), list = document.getElementById("results"), count = document.getElementById("count");
  if (hits === null) {
    count.textContent = "Scrivere una o più parole.";
    return;
  }
  count.textContent = hits.length === 0 ? "Nessuna voce trovata." : hits.length === 1 ? "Una voce trovata." :
    hits.length + " voci trovate.";
  for (var h of hits) {
    var li = document.createElement("li"), a = document.createElement("a");
    a.href = "pages/" + encodeURIComponent(h[1]) + ".html";
    a.textContent = h[0];
    li.appendChild(a);
    list.appendChild(li);
  }
})();
)JS";

// The viewer's colours in the 25-row colour layout, in the VGA palette: the text window's body
// 00 (black), its frame 0E (yellow) and its caption 02 (green); its lines 0F (bright white); the
// selection windows' highlight 1F (bright white on blue) for the link under the pointer.
constexpr const char* StyleSheet = R"CSS(html { background: #000000; color: #FFFFFF; }
body { margin: 0 auto; max-width: 60rem; padding: 1rem; font-family: "DejaVu Sans Mono", "Noto Sans Mono", monospace;
  background: #000000; color: #FFFFFF; }
h1, h2 { color: #00AA00; font-weight: bold; }
a { color: #FFFF55; }
a:hover, a:focus { color: #FFFFFF; background: #0000AA; }
a.missing { font-style: italic; }
nav.bar { border-bottom: 2px solid #FFFF55; padding-bottom: 0.5rem; }
nav.bar a { margin-right: 1.5rem; }
nav.initials a { display: inline-block; margin: 0 0.4rem 0.4rem 0; }
ul.titles { color: #00AA00; list-style: none; padding: 0; }
pre.text { border: 4px double #FFFF55; padding: 0.5rem 1ch; background: #000000; color: #FFFFFF;
  font-family: "DejaVu Sans Mono", "Noto Sans Mono", monospace; font-size: 16px; line-height: 1.2;
  overflow-x: auto; white-space: pre; }
input, button { font: inherit; background: #000000; color: #FFFFFF; border: 2px solid #FFFF55; }
#count { color: #00AA00; }
)CSS";

bool WriteSite(Site& s, int fd, std::string& why) {
  for (const char* f : FallbackTitles)
    if (s.G.ByTitle.count(f)) {
      s.Fallback = f;
      break;
    }
  s.PagesFd = openat(fd, PagesFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (s.PagesFd < 0) {
    why = std::string("cannot open ") + PagesFolder + ": " + Errno();
    return false;
  }
  bool ok = OpenStream(s.SearchIndex, fd, "search-index.js", "search-index.js");
  Put(s.SearchIndex, "var VagaIndex = [\n");
  ok = ok && WritePages(s, why);
  close(s.PagesFd);
  Put(s.SearchIndex, "];\n");
  ok = CloseStream(s.SearchIndex, *s.R, why) && ok;
  ok = ok && WriteFileAt(fd, "style.css", StyleSheet, *s.R, why);
  ok = ok && WriteFileAt(fd, "search.js", SearchScript, *s.R, why);
  ok = ok && WriteFileAt(fd, "search.html", Head("Vagapedia \xE2\x80\x93 Cerca", "") + SearchPage + Foot, *s.R, why);
  ok = ok && WriteFileAt(fd, "index.html", IndexPage(s), *s.R, why);
  return ok;
}

}  // namespace

std::string HtmlPageStem(const std::string& cp437Title) {
  // The ASCII letters of CP437 0x80-0xFF ("" for none): accents off, ligatures spelt out.
  static const char* const High[128] = {
      "c", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "a", "a",     // 80
      "e", "ae", "ae", "o", "o", "o", "u", "u", "y", "o", "u", "", "", "", "", "f",       // 90
      "a", "i", "o", "u", "n", "n", "a", "o", "", "", "", "", "", "", "", "",             // A0
      "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                     // B0
      "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                     // C0
      "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                     // D0
      "a", "ss", "g", "p", "s", "s", "m", "t", "f", "th", "o", "d", "", "f", "e", "",      // E0
      "", "", "", "", "", "", "", "", "", "", "", "", "n", "2", "", ""};                  // F0
  std::string stem;
  bool gap = false;
  for (char ch : cp437Title) {
    uint8_t c = static_cast<uint8_t>(ch);
    std::string part;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) part = std::string(1, ch);
    else if (c >= 'A' && c <= 'Z') part = std::string(1, static_cast<char>(c - 'A' + 'a'));
    else if (c >= 0x80) part = High[c - 0x80];
    if (part.empty()) {
      gap = true;
      continue;
    }
    if (gap && !stem.empty()) stem += '-';
    gap = false;
    stem += part;
  }
  if (stem.size() > 60) stem.resize(60);
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem.empty() ? "voce" : stem;
}

namespace {

// The export's folder, made when missing, or an existing one that is empty or holds only an earlier
// export; -1 with why set otherwise (a link in the place of the folder is refused). Nothing removed.
int OpenHtmlFolder(int baseFd, const std::string& path, std::string& why) {
  if (path.empty()) {
    why = "an empty folder name";
    return -1;
  }
  bool made = mkdirat(baseFd, path.c_str(), 0755) == 0;
  if (!made && errno != EEXIST) {
    why = "cannot make " + path + ": " + Errno();
    return -1;
  }
  int fd = openat(baseFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = path + (errno == ELOOP || errno == ENOTDIR ? " is not a folder (a link or a file)" : " cannot be opened: " + Errno());
    return -1;
  }
  std::string what;
  if (!made && !HoldsOnlyAnExport(fd, what)) {
    why = path + " " + what + ": refused";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool ExportHtml(int baseFd, const std::string& outDir, HtmlResult& result, std::string& why) {
  result = HtmlResult{};
  // The engine is let in only on an archive whose files read sound (its damage report would write
  // VORBEX.ERR into the guide's folder); a reference to a missing title is no damage here.
  DumpResult check = DumpArchive(false);
  if (check.Problems.size() > check.Warnings.size()) {
    for (const std::string& p : check.Problems)
      if (std::find(check.Warnings.begin(), check.Warnings.end(), p) == check.Warnings.end()) {
        why = "the archive is damaged: " + Cp437AsUtf8(p);
        break;
      }
    return false;
  }
  InitEngine();
  Site s;
  s.R = &result;
  if (!ReadTitles(s.G, why)) return false;
  NamePages(s.G);
  result.Titles = static_cast<int64_t>(s.G.Keys.size());
  int dirFd = OpenHtmlFolder(baseFd, outDir, why);
  if (dirFd < 0) return false;
  bool ok = RemoveEarlierExport(dirFd, why);
  if (ok && unlinkat(dirFd, HtmlMarkerName, 0) != 0 && errno != ENOENT) {
    why = std::string("cannot remove ") + HtmlMarkerName + ": " + Errno();
    ok = false;
  }
  ok = ok && WriteFileAt(dirFd, HtmlMarkerName, MarkerText, result, why) && WriteSite(s, dirFd, why);
  close(dirFd);
  if (!ok && why.rfind(outDir, 0) != 0) why = outDir + ": " + why;
  return ok;
}
