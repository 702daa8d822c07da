#include "dump/html.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "archive/entries.h"
#include "archive/records.h"
#include "dump/dump.h"
#include "engine/engine.h"
#include "ground/cp437.h"
#include "ground/dosfile.h"
#include "search/search.h"

namespace {

// The fixed files of an export beside the marker, and its folders.
constexpr const char* SiteFiles[] = {"index.html", "search.html", "search.js", "style.css"};
constexpr const char* SiteFolders[] = {"pages", "index", "search", "search/f", "search/e", "search/t"};
constexpr const char* MarkerHead = "vagapedia-dump html: the files of this export, one a line; the next export replaces them\n";
// The marker of the exports before the list: its files were the fixed ones and pages/*.html.
constexpr const char* OldMarkerText = "vagapedia-dump html: this folder holds an export and is rewritten by the next one\n";
constexpr const char* OldSiteFiles[] = {"index.html", "search.html", "search.js", "search-index.js", "style.css"};

constexpr size_t IndexPageTitles = 1000;  // titles on one page of an initial's index
constexpr size_t ResultsShown = 50;       // results carried inline by a token's list, and shown at once
constexpr size_t EntryChunk = 1000;       // entries per file of search/e (first titles and pages)
constexpr size_t TokenChunk = 256;        // entries per file of search/t (token runs, for phrases)
constexpr size_t FragmentBytes = 80000;   // a fragment of the search index, at most (about)

std::string Errno() { return std::strerror(errno); }

uint64_t Fnv(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

// ---- Text ---------------------------------------------------------------------------------------

// CP437 text as HTML text or attribute value in UTF-8.
std::string Html(std::string_view cp437) {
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

// A title as shown: its glyphs, between « » when none of them is visible (a title of blanks), so
// that a link or a heading of it is never empty.
bool Invisible(std::string_view cp437) {
  for (char c : cp437)
    if (c != ' ' && c != 0 && static_cast<uint8_t>(c) != 0xFF) return false;
  return true;
}
std::string ShownTitle(std::string_view cp437) {
  return Invisible(cp437) ? "\xC2\xAB" + Html(cp437) + "\xC2\xBB" : Html(cp437);
}

// UTF-8 text as a JavaScript string literal.
std::string JsUtf8(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '<') out += "\\u003c";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

// CP437 text as a JavaScript string literal in UTF-8.
std::string Js(std::string_view cp437) { return JsUtf8(Cp437AsUtf8(std::string(cp437))); }

// The search's tokens of a CP437 text (UTF-8, folded as the search folds them). False when the
// search's folding cannot be started.
bool FoldTokens(const std::string& cp437, std::vector<std::string>& tokens) { return SearchTokens(cp437, tokens); }

// Numbers as text for the search's script: each number in base 32, most significant digit first,
// every digit but the last from the second alphabet.
constexpr char LastDigit[] = "0123456789abcdefghijklmnopqrstuv";
constexpr char MoreDigit[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ()*+,-";
void PutNumber(std::string& out, uint32_t v) {
  char d[8];
  int n = 0;
  do {
    d[n++] = static_cast<char>(v & 31);
    v >>= 5;
  } while (v);
  while (n-- > 1) out += MoreDigit[static_cast<int>(d[n])];
  out += LastDigit[static_cast<int>(d[0])];
}

// ---- Paths in the export's folder ---------------------------------------------------------------

// A name as the marker lists it: relative, its parts neither empty nor "." nor "..".
bool SafeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
  size_t at = 0;
  for (;;) {
    size_t slash = name.find('/', at);
    std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part.empty() ? slash != std::string::npos || at == 0 : part == "." || part == "..") return false;
    if (slash == std::string::npos || slash + 1 == name.size()) return true;
    at = slash + 1;
  }
}

// The folder of a name, opened part by part without following a link; -1 (errno set) when a part
// is missing or no folder. leaf: the last part.
int OpenParent(int dirFd, const std::string& name, std::string& leaf) {
  int fd = dup(dirFd);
  size_t at = 0;
  for (size_t slash; fd >= 0 && (slash = name.find('/', at)) != std::string::npos && slash + 1 < name.size(); at = slash + 1) {
    int next = openat(fd, name.substr(at, slash - at).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    close(fd);
    errno = saved;
    fd = next;
  }
  leaf = name.substr(at);
  if (!leaf.empty() && leaf.back() == '/') leaf.pop_back();
  return fd;
}

enum class Kind { None, Plain, Folder, Other };

Kind KindAt(int dirFd, const std::string& name) {
  std::string leaf;
  int fd = OpenParent(dirFd, name, leaf);
  if (fd < 0) return errno == ENOENT ? Kind::None : Kind::Other;  // a part a link or a file
  struct stat st;
  Kind k = fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? (errno == ENOENT ? Kind::None : Kind::Other)
           : S_ISREG(st.st_mode)                                    ? Kind::Plain
           : S_ISDIR(st.st_mode)                                    ? Kind::Folder
                                                                    : Kind::Other;
  close(fd);
  return k;
}

// A file created new (O_EXCL, O_NOFOLLOW: a name that appeared meanwhile, a link planted say, is
// refused rather than followed or replaced), its bytes gathered and written in blocks. Close
// reports the first failure, the file named plainly.
struct OutFile {
  int Fd = -1;
  std::string Name, Buffer, Why;
  int64_t Bytes = 0;
};

bool Open(OutFile& f, int dirFd, const std::string& name) {
  f = OutFile{};
  f.Name = name;
  std::string leaf;
  int parent = OpenParent(dirFd, name, leaf);
  if (parent >= 0) {
    f.Fd = openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    int saved = errno;
    close(parent);
    errno = saved;
  }
  if (f.Fd < 0) f.Why = name + ": " + Errno();
  return f.Fd >= 0;
}

void Flush(OutFile& f) {
  size_t done = 0;
  while (f.Why.empty() && done < f.Buffer.size()) {
    ssize_t n = write(f.Fd, f.Buffer.data() + done, f.Buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) f.Why = f.Name + ": " + (n < 0 ? Errno() : std::string("nothing written"));
    else done += static_cast<size_t>(n);
  }
  f.Bytes += static_cast<int64_t>(done);
  f.Buffer.clear();
}

void Put(OutFile& f, std::string_view bytes) {
  f.Buffer += bytes;
  if (f.Buffer.size() >= (1u << 18)) Flush(f);
}

bool Close(OutFile& f, HtmlResult& result, std::string& why) {
  Flush(f);
  if (f.Fd >= 0 && close(f.Fd) != 0 && f.Why.empty()) f.Why = f.Name + ": " + Errno();
  f.Fd = -1;
  result.Bytes += f.Bytes;
  if (!f.Why.empty() && why.empty()) why = f.Why;
  return f.Why.empty();
}

bool WriteFile(int dirFd, const std::string& name, std::string_view bytes, HtmlResult& result, std::string& why) {
  OutFile f;
  if (!Open(f, dirFd, name)) {
    if (why.empty()) why = f.Why;
    return false;
  }
  f.Buffer = bytes;
  return Close(f, result, why);
}

// A temporary file of the export's own, gone when closed; -1 when none can be made.
int TemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  int fd = open(base.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = base + "/vagapedia-html-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// ---- The archive --------------------------------------------------------------------------------

// Every title and entry in a few flat arrays, so that a million entries fit in a few tens of MB.
struct Guide {
  std::string Arena;               // every title (CP437), in key order, back to back
  std::vector<uint32_t> At;        // title k is Arena[At[k], At[k + 1])
  std::vector<uint32_t> EntryOfKey;
  std::vector<int32_t> FirstLine;  // by entry, ascending
  std::vector<uint32_t> KeysAt;    // the titles of entry e: Keys[KeysAt[e] .. KeysAt[e + 1]), by record
  std::vector<uint32_t> Keys;
  std::vector<uint32_t> Number;    // by entry: its place in the key order of the first titles
  std::vector<uint32_t> ByNumber;
  std::vector<uint16_t> UpPage;    // by entry: the page of its initial's index that lists its first title

  size_t Entries() const { return FirstLine.size(); }
  std::string_view Title(size_t key) const { return std::string_view(Arena).substr(At[key], At[key + 1] - At[key]); }
  std::string_view FirstTitle(size_t entry) const { return Title(Keys[KeysAt[entry]]); }
  // The key of a title, or -1.
  int64_t Find(std::string_view title) const {
    size_t lo = 0, hi = At.size() - 1;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (Title(mid) < title) lo = mid + 1;
      else hi = mid;
    }
    return lo < At.size() - 1 && Title(lo) == title ? static_cast<int64_t>(lo) : -1;
  }
};

// Every key with its record's FirstLine, read through the engine in key order and grouped into
// entries. False when the table cannot be opened.
bool ReadTitles(Guide& g, int64_t titleBytes, std::string& why) {
  TableHandle t = NewTable();
  VXOpen(*t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  if (!Engine.EngineOK) {
    why = "the engine cannot open the archive";
    return false;
  }
  struct Keyed {
    int32_t FirstLine, RecNo;
    uint32_t Key;
  };
  std::vector<Keyed> keys;
  // Reserved to the byte where the check counted them, so that no array doubles past its need.
  struct stat st;
  int64_t records = stat(DataFileName, &st) == 0 ? st.st_size / EntryRecordSize : 1;
  keys.reserve(static_cast<size_t>(std::max<int64_t>(records, 1)));
  g.At.reserve(static_cast<size_t>(std::max<int64_t>(records, 1)) + 1);
  g.Arena.reserve(static_cast<size_t>(titleBytes));
  uint8_t rec[EntryRecordSize];
  KeyCursor c;
  g.At.push_back(0);
  for (bool on = CursorFirst(c, *t); on; on = CursorNext(c)) {
    CursorRecord(c, rec);
    EntryRecord e;
    UnpackEntry(rec, e);
    keys.push_back({e.FirstLine, c.RecNo, static_cast<uint32_t>(keys.size())});
    g.Arena += c.Key;
    g.At.push_back(static_cast<uint32_t>(g.Arena.size()));
  }
  VXClose(*t);
  g.Arena.shrink_to_fit();
  std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    return a.FirstLine != b.FirstLine ? a.FirstLine < b.FirstLine : a.RecNo < b.RecNo;
  });
  g.EntryOfKey.resize(keys.size());
  for (const Keyed& k : keys) {
    if (g.FirstLine.empty() || g.FirstLine.back() != k.FirstLine) {
      g.FirstLine.push_back(k.FirstLine);
      g.KeysAt.push_back(static_cast<uint32_t>(g.Keys.size()));
    }
    g.Keys.push_back(k.Key);
    g.EntryOfKey[k.Key] = static_cast<uint32_t>(g.FirstLine.size() - 1);
  }
  g.KeysAt.push_back(static_cast<uint32_t>(g.Keys.size()));
  std::vector<Keyed>().swap(keys);
  g.ByNumber.resize(g.Entries());
  for (size_t e = 0; e < g.Entries(); e++) g.ByNumber[e] = static_cast<uint32_t>(e);
  std::sort(g.ByNumber.begin(), g.ByNumber.end(),
            [&](uint32_t a, uint32_t b) { return g.Keys[g.KeysAt[a]] < g.Keys[g.KeysAt[b]]; });
  g.Number.resize(g.Entries());
  for (size_t n = 0; n < g.ByNumber.size(); n++) g.Number[g.ByNumber[n]] = static_cast<uint32_t>(n);
  return true;
}

// An entry as the reader reads it: its text lines and its references (with their records), up to
// the terminator.
struct EntryLines {
  std::vector<std::string> Text;
  std::vector<std::pair<int32_t, std::string>> Refs;
};

// Reads VAGA.STR through the archive's walk and calls each for every entry that has titles, in
// file order. False with why when the file cannot be read or each said stop.
template <typename Each>
bool WalkEntries(const Guide& g, Each each, std::string& why) {
  DosFile f;
  if (int code = DosReset(f, LineFileName, LineRecordSize, true)) {
    why = std::string("cannot open ") + LineFileName + ": " + DosReason(code);
    return false;
  }
  bool ok = true;
  size_t missing = 0;
  int readErrno = 0;
  EntryLines lines;
  bool read = ForEachEntryAt(f.Fd, g.FirstLine, [&](const ArchiveEntry& e) {
    lines.Text = e.Text;
    lines.Refs.clear();
    for (size_t i = 0; i < e.References.size(); ++i) lines.Refs.emplace_back(e.ReferenceRecords[i], e.References[i]);
    ok = each(e.Group, lines);
    return ok;
  }, &missing, &readErrno);
  DosClose(f);
  if (ok && !read) {
    why = std::string("cannot read ") + LineFileName + ": " + std::strerror(readErrno);
    ok = false;
  }
  if (ok && missing < g.Entries()) {
    why = std::string(LineFileName) + " ends before the entry at record " + std::to_string(g.FirstLine[missing]);
    ok = false;
  }
  return ok;
}

// ---- Initials -----------------------------------------------------------------------------------

constexpr int Groups = 27;  // a to z, then digits and every other first character
int GroupOf(std::string_view title) {
  static int table[256];
  static bool made = false;
  if (!made) {
    std::vector<std::string> tokens;
    for (int c = 0; c < 256; c++) {
      table[c] = Groups - 1;
      if (FoldTokens(std::string(1, static_cast<char>(c)), tokens) && tokens.size() == 1 && tokens[0].size() == 1 &&
          tokens[0][0] >= 'a' && tokens[0][0] <= 'z')
        table[c] = tokens[0][0] - 'a';
    }
    made = true;
  }
  return title.empty() ? Groups - 1 : table[static_cast<uint8_t>(title[0])];
}
std::string GroupName(int g) { return g == Groups - 1 ? "0-9" : std::string(1, static_cast<char>('a' + g)); }
std::string GroupLabel(int g) { return g == Groups - 1 ? "0-9 e simboli" : std::string(1, static_cast<char>('A' + g)); }
std::string IndexPageName(int g, size_t page) {
  return "index/" + GroupName(g) + (page == 0 ? "" : "-" + std::to_string(page + 1)) + ".html";
}

// ---- The search's index, gathered through an external sort -------------------------------------

// Postings (token, entry number, in its titles or not) as records [length][token][number][0 title
// | 1 text], sorted in runs of about RunBytes in memory and written to a temporary file, then
// merged: every token's entries come out with those that hold it in their titles first, each
// part in number order.
constexpr size_t RunBytes = 8u << 20;

struct Postings {
  int Fd = -1;
  std::string Run;
  std::vector<std::pair<off_t, off_t>> Runs;  // where each sorted run lies in the file
  off_t End = 0;
  bool Failed = false;
};

std::string_view RecordToken(const char* p) { return std::string_view(p + 1, static_cast<uint8_t>(p[0])); }
uint32_t RecordNumber(const char* p) {
  uint32_t v;
  std::memcpy(&v, p + 1 + static_cast<uint8_t>(p[0]), 4);
  return v;
}
uint8_t RecordFlag(const char* p) { return static_cast<uint8_t>(p[1 + static_cast<uint8_t>(p[0]) + 4]); }
size_t RecordSize(const char* p) { return 1 + static_cast<uint8_t>(p[0]) + 5; }
bool RecordLess(const char* a, const char* b) {
  int c = RecordToken(a).compare(RecordToken(b));
  if (c != 0) return c < 0;
  if (RecordFlag(a) != RecordFlag(b)) return RecordFlag(a) < RecordFlag(b);
  return RecordNumber(a) < RecordNumber(b);
}

void SortRun(Postings& p) {
  if (p.Run.empty()) return;
  std::vector<uint32_t> at;
  for (size_t i = 0; i < p.Run.size(); i += RecordSize(p.Run.data() + i)) at.push_back(static_cast<uint32_t>(i));
  const char* base = p.Run.data();
  std::sort(at.begin(), at.end(), [&](uint32_t a, uint32_t b) { return RecordLess(base + a, base + b); });
  std::string block;
  for (size_t j = 0; j <= at.size(); j++) {
    if (j == at.size() || block.size() >= (1u << 16)) {
      if (p.Fd < 0 || !WriteAll(p.Fd, block.data(), block.size())) p.Failed = true;
      block.clear();
    }
    if (j < at.size()) block.append(base + at[j], RecordSize(base + at[j]));
  }
  p.Runs.emplace_back(p.End, p.End + static_cast<off_t>(p.Run.size()));
  p.End += static_cast<off_t>(p.Run.size());
  p.Run.clear();
}

void AddPosting(Postings& p, const std::string& token, uint32_t number, bool inTitle) {
  if (p.Run.capacity() < RunBytes + 512) p.Run.reserve(RunBytes + 512);
  std::string_view t = std::string_view(token).substr(0, 255);
  p.Run += static_cast<char>(t.size());
  p.Run += t;
  p.Run.append(reinterpret_cast<const char*>(&number), 4);
  p.Run += static_cast<char>(inTitle ? 0 : 1);
  if (p.Run.size() >= RunBytes) SortRun(p);
}

// One sorted run read back through a buffer.
struct RunReader {
  int Fd;
  off_t At, End;
  std::string Buf;
  size_t Pos = 0;
  bool Failed = false;
  // The record at the front, or null at the run's end.
  const char* Front() {
    if (Pos < Buf.size() && Pos + 1 <= Buf.size() && Pos + RecordSize(Buf.data() + Pos) <= Buf.size()) return Buf.data() + Pos;
    Buf.erase(0, Pos);
    Pos = 0;
    while (At < End) {
      size_t want = static_cast<size_t>(std::min<off_t>(End - At, 1 << 16));
      size_t had = Buf.size();
      Buf.resize(had + want);
      ssize_t n = pread(Fd, Buf.data() + had, want, At);
      if (n < 0 && errno == EINTR) {
        Buf.resize(had);
        continue;
      }
      if (n <= 0) {
        Failed = true;
        Buf.resize(had);
        return nullptr;
      }
      Buf.resize(had + static_cast<size_t>(n));
      At += n;
      if (!Buf.empty() && RecordSize(Buf.data()) <= Buf.size()) break;
    }
    return !Buf.empty() && RecordSize(Buf.data()) <= Buf.size() ? Buf.data() : nullptr;
  }
  void Pop() { Pos += RecordSize(Buf.data() + Pos); }
};

// Calls each(token, titleEntries, textEntries) for every token in order. False when the
// temporary file failed.
template <typename Each>
bool MergePostings(Postings& p, Each each) {
  SortRun(p);
  std::string().swap(p.Run);
  if (p.Failed) return false;
  std::vector<RunReader> runs;
  for (auto [from, to] : p.Runs) runs.push_back({p.Fd, from, to, {}, 0, false});
  auto later = [&](size_t a, size_t b) { return RecordLess(runs[b].Front(), runs[a].Front()); };
  std::vector<size_t> heap;
  for (size_t i = 0; i < runs.size(); i++)
    if (runs[i].Front()) heap.push_back(i);
  std::make_heap(heap.begin(), heap.end(), later);
  std::string token;
  std::vector<uint32_t> inTitles, inText;
  bool ok = true;
  while (!heap.empty() && ok) {
    std::pop_heap(heap.begin(), heap.end(), later);
    RunReader& r = runs[heap.back()];
    const char* rec = r.Front();
    if (RecordToken(rec) != token) {
      if (!token.empty() || !inTitles.empty() || !inText.empty()) ok = each(token, inTitles, inText);
      token = RecordToken(rec);
      inTitles.clear();
      inText.clear();
    }
    (RecordFlag(rec) == 0 ? inTitles : inText).push_back(RecordNumber(rec));
    r.Pop();
    if (r.Front()) std::push_heap(heap.begin(), heap.end(), later);
    else heap.pop_back();
  }
  if (ok && (!inTitles.empty() || !inText.empty())) ok = each(token, inTitles, inText);
  for (const RunReader& r : runs) ok = ok && !r.Failed;
  return ok;
}

// ---- The site -----------------------------------------------------------------------------------

struct Site {
  Guide G;
  std::string Name;       // the site's name as HTML
  int64_t Fallback = -1;  // the key of the first fallback title the guide holds
  int Dir = -1;
  HtmlResult* R = nullptr;
  OutFile Marker;         // appended as the search's files are made
  Postings Index;
  std::string TokenRuns;  // search/t: the current chunk's runs
  size_t TokenRunsHeld = 0;
  std::vector<std::string> FragmentFirst;  // the first token of every fragment
  std::string Fragment;                     // the current fragment's tokens
  size_t Parts = 0;                         // files of search/f holding the numbers of a long list
  std::vector<size_t> GroupTitles = std::vector<size_t>(Groups, 0);
};

std::string Stem(const Site& s, size_t entry) { return HtmlPageStem(std::string(s.G.FirstTitle(entry))); }

// The href of an entry's page from a page of the export whose way back to the top is up.
std::string PageHref(const Site& s, size_t entry, const std::string& up) { return up + HtmlPagePath(Stem(s, entry)); }

std::string Head(const Site& s, const std::string& titleHtml, const std::string& up, const std::string& links) {
  return "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         titleHtml + "</title>\n<link rel=\"stylesheet\" href=\"" + up + "style.css\">\n" + links +
         "<link rel=\"index\" href=\"" + up + "index.html\">\n<link rel=\"search\" href=\"" + up + "search.html\">\n" +
         "</head>\n<body>\n<header>\n<p class=\"site\"><a href=\"" + up + "index.html\">" + s.Name + "</a></p>\n";
}

// The bar of links of a page: (label, href, rel) with an empty href for one that leads nowhere.
std::string Bar(const std::vector<std::array<std::string, 3>>& links) {
  std::string bar = "<nav class=\"bar\" aria-label=\"Navigazione\">\n";
  for (const auto& [label, href, rel] : links)
    bar += href.empty() ? "<span class=\"off\">" + label + "</span>\n"
                        : "<a href=\"" + href + "\"" + (rel.empty() ? "" : " rel=\"" + rel + "\"") + ">" + label + "</a>\n";
  return bar + "</nav>\n</header>\n";
}

std::string LinkRel(const std::string& rel, const std::string& href) {
  return href.empty() ? "" : "<link rel=\"" + rel + "\" href=\"" + href + "\">\n";
}

constexpr const char* Foot = "</body>\n</html>\n";

bool WritePage(Site& s, size_t entry, const EntryLines& lines, bool warn, std::string& why) {
  const Guide& g = s.G;
  std::string path = HtmlPagePath(Stem(s, entry)), up;
  for (char c : path) up += c == '/' ? "../" : "";
  uint32_t n = g.Number[entry];
  std::string prev = n > 0 ? PageHref(s, g.ByNumber[n - 1], up) : "";
  std::string next = n + 1 < g.Entries() ? PageHref(s, g.ByNumber[n + 1], up) : "";
  std::string upHref = up + IndexPageName(GroupOf(g.FirstTitle(entry)), g.UpPage[entry]);
  std::string first = ShownTitle(g.FirstTitle(entry));
  std::string page = Head(s, first + " \xE2\x80\x93 " + s.Name, up,
                          LinkRel("prev", prev) + LinkRel("next", next) + LinkRel("up", upHref));
  page += Bar({{"Precedente", prev, "prev"}, {"Successiva", next, "next"}, {"Su", upHref, "up"},
               {"Indice", up + "index.html", ""}, {"Cerca", up + "search.html", ""}});
  page += "<main>\n<h1>" + first + "</h1>\n";
  if (g.KeysAt[entry + 1] - g.KeysAt[entry] > 1) {
    page += "<ul class=\"titles\">\n";
    for (uint32_t k = g.KeysAt[entry] + 1; k < g.KeysAt[entry + 1]; k++) page += "<li>" + ShownTitle(g.Title(g.Keys[k])) + "</li>\n";
    page += "</ul>\n";
  }
  // The first line feed after <pre> is dropped by every reader, so the text starts on the next one.
  page += "<pre class=\"text\">\n";
  for (const std::string& l : lines.Text) page += Html(l) + "\n";
  page += "</pre>\n";
  if (!lines.Refs.empty()) {
    page += "<section class=\"refs\" aria-labelledby=\"refs\">\n<h2 id=\"refs\">Riferimenti</h2>\n<ul>\n";
    for (const auto& [record, title] : lines.Refs) {
      int64_t key = g.Find(title);
      if (key >= 0) {
        page += "<li><a href=\"" + PageHref(s, g.EntryOfKey[key], up) + "\">" + ShownTitle(title) + "</a></li>\n";
        continue;
      }
      if (warn)
        s.R->Warnings.push_back(std::string(LineFileName) + " record " + std::to_string(record) + ": " +
                                Cp437AsUtf8(std::string(g.FirstTitle(entry))) + " refers to " + Cp437AsUtf8(title) +
                                ", which is not stored");
      if (s.Fallback < 0) {
        page += "<li><span class=\"missing\">" + ShownTitle(title) + " (voce mancante)</span></li>\n";
      } else {
        page += "<li><a class=\"missing\" href=\"" + PageHref(s, g.EntryOfKey[s.Fallback], up) + "\">" +
                ShownTitle(title) + " (voce mancante: al suo posto \xC2\xAB" + ShownTitle(g.Title(s.Fallback)) +
                "\xC2\xBB)</a></li>\n";
      }
    }
    page += "</ul>\n</section>\n";
  }
  page += "</main>\n";
  page += Foot;
  if (!WriteFile(s.Dir, path, page, *s.R, why)) return false;
  s.R->Entries++;
  return true;
}

// Lists a file of the search in the marker before it is made, so that an export cut short is
// still replaced whole by the next.
bool WriteSearchFile(Site& s, const std::string& name, std::string_view bytes, std::string& why) {
  Put(s.Marker, name + "\n");
  Flush(s.Marker);
  if (!s.Marker.Why.empty()) {
    why = s.Marker.Why;
    return false;
  }
  return WriteFile(s.Dir, name, bytes, *s.R, why);
}

// The search's entries of one page: its tokens, each once, with whether its titles hold it, and
// its runs of tokens for phrases (the titles' and the text's) in search/t.
bool IndexEntry(Site& s, size_t entry, const EntryLines& lines, std::string& why) {
  const Guide& g = s.G;
  std::vector<std::string> tokens;
  std::string titleRun, textRun;
  std::map<std::string, bool> seen;  // token: in a title
  bool ok = true;
  for (uint32_t k = g.KeysAt[entry]; k < g.KeysAt[entry + 1]; k++) {
    ok = FoldTokens(std::string(g.Title(g.Keys[k])), tokens) && ok;
    for (std::string& t : tokens) {
      titleRun += (titleRun.empty() ? "" : " ") + t;
      seen[t] = true;
    }
  }
  for (const std::string& l : lines.Text) {
    ok = FoldTokens(l, tokens) && ok;
    for (std::string& t : tokens) {
      textRun += (textRun.empty() ? "" : " ") + t;
      seen.emplace(t, false);
    }
  }
  if (!ok) {
    why = "the search's folding (SQLite) cannot be started";
    return false;
  }
  for (const auto& [t, inTitle] : seen) AddPosting(s.Index, t, g.Number[entry], inTitle);
  s.TokenRuns += std::string(s.TokenRunsHeld == 0 ? "" : ",\n") + "[" + JsUtf8(titleRun) + "," + JsUtf8(textRun) + "]";
  if (++s.TokenRunsHeld == TokenChunk || entry + 1 == g.Entries()) {
    size_t chunk = entry / TokenChunk;
    std::string file = "Vaga.tokens(" + std::to_string(chunk) + ", [\n" + s.TokenRuns + "]);\n";
    s.TokenRuns.clear();
    s.TokenRunsHeld = 0;
    return WriteSearchFile(s, "search/t/" + std::to_string(chunk) + ".js", file, why);
  }
  return true;
}

bool FlushFragment(Site& s, std::string& why) {
  if (s.Fragment.empty()) return true;
  size_t k = s.FragmentFirst.size() - 1;
  std::string file = "Vaga.fragment(" + std::to_string(k) + ", {\n" + s.Fragment + "});\n";
  s.Fragment.clear();
  return WriteSearchFile(s, "search/f/" + std::to_string(k) + ".js", file, why);
}

// One token of the search's index: [entries holding it in their titles, their numbers, the
// others' numbers (or the first part and the count of parts holding both, split by "|"), the
// first and page of the first ResultsShown entries of the list].
bool AddToken(Site& s, const std::string& token, const std::vector<uint32_t>& inTitles,
              const std::vector<uint32_t>& inText, std::string& why) {
  std::string numbers;
  uint32_t last = 0;
  for (size_t i = 0; i < inTitles.size(); i++) PutNumber(numbers, inTitles[i] - (i ? last : 0)), last = inTitles[i];
  numbers += '|';
  for (size_t i = 0; i < inText.size(); i++) PutNumber(numbers, inText[i] - (i ? last : 0)), last = inText[i];
  std::string shown;
  for (size_t i = 0; i < ResultsShown && i < inTitles.size() + inText.size(); i++) {
    uint32_t n = i < inTitles.size() ? inTitles[i] : inText[i - inTitles.size()];
    size_t e = s.G.ByNumber[n];
    shown += std::string(i ? "," : "") + "[" + Js(s.G.FirstTitle(e)) + "," + JsUtf8(Stem(s, e)) + "]";
  }
  std::string item = JsUtf8(token) + ":[" + std::to_string(inTitles.size()) + ",";
  if (numbers.size() <= FragmentBytes / 2) {
    item += "\"" + numbers + "\"";
  } else {
    size_t firstPart = s.Parts;
    for (size_t at = 0; at < numbers.size(); at += FragmentBytes) {
      std::string file = "Vaga.part(" + std::to_string(s.Parts) + ", \"" + numbers.substr(at, FragmentBytes) + "\");\n";
      if (!WriteSearchFile(s, "search/f/p" + std::to_string(s.Parts++) + ".js", file, why)) return false;
    }
    item += "[" + std::to_string(firstPart) + "," + std::to_string(s.Parts - firstPart) + "]";
  }
  item += ",[" + shown + "]]";
  if (!s.Fragment.empty() && s.Fragment.size() + item.size() > FragmentBytes && !FlushFragment(s, why)) return false;
  if (s.Fragment.empty()) s.FragmentFirst.push_back(token);
  else s.Fragment += ",\n";
  s.Fragment += item;
  return true;
}

// search/e: the first title, the page and the place in search/t of every entry, by number.
bool WriteEntryChunks(Site& s, std::string& why) {
  const Guide& g = s.G;
  std::string file;
  for (size_t n = 0; n < g.Entries(); n++) {
    size_t e = g.ByNumber[n];
    if (n % EntryChunk == 0) file = "Vaga.entries(" + std::to_string(n / EntryChunk) + ", [\n";
    else file += ",\n";
    file += "[" + Js(g.FirstTitle(e)) + "," + JsUtf8(Stem(s, e)) + "," + std::to_string(e) + "]";
    if (n % EntryChunk == EntryChunk - 1 || n + 1 == g.Entries()) {
      file += "]);\n";
      if (!WriteSearchFile(s, "search/e/" + std::to_string(n / EntryChunk) + ".js", file, why)) return false;
    }
  }
  return true;
}

std::string Manifest(const Site& s) {
  std::string m = "Vaga.manifest({entries: " + std::to_string(s.G.Entries()) + ", entryChunk: " +
                  std::to_string(EntryChunk) + ", tokenChunk: " + std::to_string(TokenChunk) + ", shown: " +
                  std::to_string(ResultsShown) + ", fragments: [";
  for (size_t k = 0; k < s.FragmentFirst.size(); k++) m += (k ? "," : "") + JsUtf8(s.FragmentFirst[k]);
  return m + "]});\n";
}

size_t GroupPages(size_t titles) { return std::max<size_t>(1, (titles + IndexPageTitles - 1) / IndexPageTitles); }

// Counts the titles of each initial and the index page of every entry's first title.
void PlaceTitles(Site& s) {
  Guide& g = s.G;
  g.UpPage.assign(g.Entries(), 0);
  for (size_t k = 0; k + 1 < g.At.size(); k++) {
    int grp = GroupOf(g.Title(k));
    size_t e = g.EntryOfKey[k];
    if (g.Keys[g.KeysAt[e]] == k) g.UpPage[e] = static_cast<uint16_t>(s.GroupTitles[grp] / IndexPageTitles);
    s.GroupTitles[grp]++;
  }
}

std::string IndexPageHead(const Site& s, int grp, size_t page) {
  size_t pages = GroupPages(s.GroupTitles[grp]);
  const std::string up = "../";
  std::string prev = page > 0 ? up + IndexPageName(grp, page - 1) : "";
  std::string next = page + 1 < pages ? up + IndexPageName(grp, page + 1) : "";
  std::string label = GroupLabel(grp) + (pages > 1 ? ", pagina " + std::to_string(page + 1) + " di " + std::to_string(pages) : "");
  std::string out = Head(s, s.Name + " \xE2\x80\x93 Indice: " + label, up,
                         LinkRel("prev", prev) + LinkRel("next", next) + LinkRel("up", up + "index.html"));
  out += Bar({{"Precedente", prev, "prev"}, {"Successiva", next, "next"}, {"Su", up + "index.html", "up"},
              {"Indice", up + "index.html", ""}, {"Cerca", up + "search.html", ""}});
  out += "<main>\n<h1>" + s.Name + " \xE2\x80\x93 Indice: " + label + "</h1>\n";
  if (pages > 1) {
    out += "<nav class=\"pages\" aria-label=\"Pagine di " + GroupLabel(grp) + "\">\n";
    for (size_t p = 0; p < pages; p++)
      out += p == page ? "<span aria-current=\"page\">" + std::to_string(p + 1) + "</span>\n"
                       : "<a href=\"" + up + IndexPageName(grp, p) + "\">" + std::to_string(p + 1) + "</a>\n";
    out += "</nav>\n";
  }
  return out + "<ul class=\"index\">\n";
}

// index.html and the pages of every initial, the titles in key order.
bool WriteIndex(Site& s, std::string& why) {
  const Guide& g = s.G;
  std::vector<std::string> pages(Groups);
  std::vector<size_t> held(Groups, 0), written(Groups, 0);
  for (int grp = 0; grp < Groups; grp++)
    if (s.GroupTitles[grp]) pages[grp] = IndexPageHead(s, grp, 0);
  auto flush = [&](int grp) {
    pages[grp] += "</ul>\n</main>\n" + std::string(Foot);
    bool ok = WriteFile(s.Dir, IndexPageName(grp, written[grp]), pages[grp], *s.R, why);
    written[grp]++;
    held[grp] = 0;
    pages[grp] = IndexPageHead(s, grp, written[grp]);
    return ok;
  };
  for (size_t k = 0; k + 1 < g.At.size(); k++) {
    int grp = GroupOf(g.Title(k));
    pages[grp] += "<li><a href=\"" + PageHref(s, g.EntryOfKey[k], "../") + "\">" + ShownTitle(g.Title(k)) + "</a></li>\n";
    if (++held[grp] == IndexPageTitles && !flush(grp)) return false;
  }
  for (int grp = 0; grp < Groups; grp++)
    if (held[grp] > 0 && !flush(grp)) return false;
  std::string index = Head(s, s.Name + " \xE2\x80\x93 Indice", "", "");
  index += Bar({{"Indice", "index.html", ""}, {"Cerca", "search.html", ""}});
  index += "<main>\n<h1>" + s.Name + "</h1>\n<p>" + std::to_string(g.Entries()) + " voci, " +
           std::to_string(g.At.size() - 1) + " titoli.</p>\n<nav class=\"initials\" aria-label=\"Iniziali\">\n<ul>\n";
  for (int grp = 0; grp < Groups; grp++)
    if (s.GroupTitles[grp])
      index += "<li><a href=\"" + IndexPageName(grp, 0) + "\">" + GroupLabel(grp) + "</a> <span class=\"count\">(" +
               std::to_string(s.GroupTitles[grp]) + ")</span></li>\n";
  index += "</ul>\n</nav>\n";
  index += "<form class=\"search\" action=\"search.html\" method=\"get\" role=\"search\">\n"
           "<input type=\"search\" name=\"q\" aria-label=\"Parole da cercare\">\n<button type=\"submit\">Cerca</button>\n"
           "</form>\n</main>\n";
  index += Foot;
  return WriteFile(s.Dir, "index.html", index, *s.R, why);
}

constexpr const char* SearchPage = R"(<main>
<h1>Cerca</h1>
<form class="search" action="search.html" method="get" role="search">
<input type="search" name="q" id="q" aria-label="Parole da cercare">
<button type="submit">Cerca</button>
</form>
<p id="count" aria-live="polite"></p>
<ol id="results"></ol>
<p><button type="button" id="more" hidden>Altre voci</button></p>
</main>
<script src="search.js"></script>
<script src="search/index.js"></script>
)";

// The search, as the viewer's: the words (or "..." phrases) of the query must each occur in the
// entry's titles or in its text, letters folded as the search folds them (lower case, accents
// off), the last word also as the start of a token; entries found in their titles first, then the
// others, each in key order. Only the fragments of the index that hold the query's tokens are
// loaded, as script files (which a page opened from the disk may load, unlike JSON); the numbers
// of a token's entries are in base 32, each the difference from the one before (see PutNumber).
// "n=" in the page's address shows that many results at once instead of 50; the results found in
// their titles are the list items of class "in-title".
constexpr const char* SearchScript = R"JS("use strict";
var Vaga = (function () {
  var Kept = {"\u00b5": "\u03bc", "\u017f": "s", "\u03c2": "\u03c3", "\u03d0": "\u03b2", "\u03d1": "\u03b8",
    "\u03d5": "\u03c6", "\u03d6": "\u03c0", "\u03f0": "\u03ba", "\u03f1": "\u03c1", "\u03f5": "\u03b5",
    "\u01e0": "\u01e1", "\u01e1": "\u01e1", "\u01e2": "\u01e3", "\u01e3": "\u01e3", "\u01ee": "\u01ef",
    "\u01ef": "\u01ef", "\u01fc": "\u01fd", "\u01fd": "\u01fd", "\u01fe": "\u01ff", "\u01ff": "\u01ff"};
  var Mark = /^\p{Mn}$/u, Word = /^[\p{L}\p{N}\p{Co}]$/u, Marks = /\p{Mn}/gu;
  var Last = "0123456789abcdefghijklmnopqrstuv", More = "ABCDEFGHIJKLMNOPQRSTUVWXYZ()*+,-";
  var V = {fragments: {}, parts: {}, entryChunks: {}, tokenChunks: {}, loaded: []};
  var waiting = {};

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

  // Loads a script file of the index once; resolves when it has run.
  function Load(src) {
    if (waiting[src]) return waiting[src];
    return waiting[src] = new Promise(function (resolve, reject) {
      var s = document.createElement("script");
      s.src = src;
      s.onload = function () { V.loaded.push(src); resolve(); };
      s.onerror = function () { reject(new Error("non si legge " + src)); };
      document.head.appendChild(s);
    });
  }

  // The numbers of text[from, to): each the difference from the one before.
  function Numbers(text, from, to) {
    var out = [], v = 0, last = 0;
    for (var i = from; i < to; i++) {
      var c = text[i], d = Last.indexOf(c);
      if (d < 0) { v = v * 32 + More.indexOf(c); continue; }
      last += v * 32 + d;
      out.push(last);
      v = 0;
    }
    return out;
  }

  // The fragments that may hold a token, or every token that starts with it.
  function FragmentsOf(token, prefix) {
    var f = V.manifest.fragments, lo = 0, hi = f.length - 1;
    if (f.length === 0) return [];
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (f[mid] <= token) lo = mid; else hi = mid - 1;
    }
    var out = [lo];
    if (prefix)
      for (var k = lo + 1; k < f.length && f[k].startsWith(token); k++) out.push(k);
    return out;
  }

  // A token's list: its entries in titles (t) and the others (x), ascending, and the first ones'
  // titles and pages by number.
  var lists = {};
  function ListOf(token, item, shown) {
    if (lists[token]) return lists[token];
    var text = item[1];
    if (typeof text !== "string") {
      text = "";
      for (var p = item[1][0]; p < item[1][0] + item[1][1]; p++) text += V.parts[p];
    }
    var bar = text.indexOf("|"), t = Numbers(text, 0, bar), x = Numbers(text, bar + 1, text.length);
    var list = {t: t, x: x};
    for (var j = 0; j < item[2].length; j++) shown[j < t.length ? t[j] : x[j - t.length]] = item[2][j];
    return lists[token] = list;
  }

  function Union(arrays) {
    if (arrays.length === 1) return arrays[0];
    var seen = new Set(), out = [];
    for (var a of arrays) for (var v of a) if (!seen.has(v)) { seen.add(v); out.push(v); }
    return out.sort(function (a, b) { return a - b; });
  }
  function Intersect(a, b) {
    var out = [], i = 0, j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] < b[j]) i++;
      else if (a[i] > b[j]) j++;
      else { out.push(a[i]); i++; j++; }
    }
    return out;
  }
  function Merge(a, b) {
    var out = [], i = 0, j = 0;
    while (i < a.length || j < b.length) {
      if (j >= b.length || (i < a.length && a[i] < b[j])) out.push(a[i++]);
      else if (i >= a.length || b[j] < a[i]) out.push(b[j++]);
      else { out.push(a[i++]); j++; }
    }
    return out;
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

  function EntryOf(n) {
    var c = Math.floor(n / V.manifest.entryChunk);
    return Load("search/e/" + c + ".js").then(function () { return V.entryChunks[c][n % V.manifest.entryChunk]; });
  }

  // Every entry that matches, title matches first: {hits: [numbers], shown: {number: [title, page]}}.
  async function Search(q) {
    var need = {};
    q.phrases.forEach(function (ph, p) {
      ph.forEach(function (t, k) {
        var prefix = q.prefix && p === q.phrases.length - 1 && k === ph.length - 1;
        FragmentsOf(t, prefix).forEach(function (f) { need[f] = true; });
      });
    });
    await Promise.all(Object.keys(need).map(function (f) { return Load("search/f/" + f + ".js"); }));
    var item = function (t) {
      for (var f of FragmentsOf(t, false)) if (V.fragments[f] && V.fragments[f].hasOwnProperty(t)) return V.fragments[f][t];
      return null;
    };
    // The tokens of every word: itself, or for the last word every token it starts.
    var words = q.phrases.map(function (ph, p) {
      return ph.map(function (w, k) {
        if (!(q.prefix && p === q.phrases.length - 1 && k === ph.length - 1)) return item(w) ? [w] : [];
        var names = [];
        for (var fr of FragmentsOf(w, true))
          for (var name in V.fragments[fr]) if (name.startsWith(w)) names.push(name);
        return names;
      });
    });
    var parts = [];
    for (var ws of words)
      for (var names of ws)
        for (var name of names) {
          var it = item(name)[1];
          if (typeof it !== "string") for (var p = it[0]; p < it[0] + it[1]; p++) parts.push(Load("search/f/p" + p + ".js"));
        }
    await Promise.all(parts);
    var shown = {}, any = null, titled = [], phrased = false;
    for (var p = 0; p < q.phrases.length; p++) {
      var ph = q.phrases[p], inPhrase = null, inTitle = null;
      for (var k = 0; k < ph.length; k++) {
        var t = [], x = [], tokens = words[p][k];
        for (var name2 of tokens) {
          var l = ListOf(name2, item(name2), shown);
          t.push(l.t);
          x.push(l.x);
        }
        var tt = Union(t.length ? t : [[]]), all = Merge(tt, Union(x.length ? x : [[]]));
        inPhrase = inPhrase === null ? all : Intersect(inPhrase, all);
        inTitle = inTitle === null ? tt : Intersect(inTitle, tt);
      }
      if (ph.length > 1) phrased = true;
      any = any === null ? inPhrase : Intersect(any, inPhrase);
      titled.push(inTitle);
    }
    var inTitles = new Set();
    if (!phrased) {
      for (var tl of titled) for (var v of Intersect(tl, any)) inTitles.add(v);
    } else {
      // Phrases of several words: checked against each candidate's own runs of tokens.
      var kept = [];
      for (var n of any) {
        var e = await EntryOf(n);
        if (!shown[n]) shown[n] = [e[0], e[1]];
        var c = Math.floor(e[2] / V.manifest.tokenChunk);
        await Load("search/t/" + c + ".js");
        var runs = V.tokenChunks[c][e[2] % V.manifest.tokenChunk];
        var titleRun = runs[0] ? runs[0].split(" ") : [], textRun = runs[1] ? runs[1].split(" ") : [];
        var all2 = true, inT = false;
        for (var p2 = 0; p2 < q.phrases.length && all2; p2++) {
          var a = PhraseIn(q, p2, titleRun);
          inT = inT || a;
          if (!a && !PhraseIn(q, p2, textRun)) all2 = false;
        }
        if (all2) { kept.push(n); if (inT) inTitles.add(n); }
      }
      any = kept;
    }
    var first = [], rest = [];
    for (var m of any) (inTitles.has(m) ? first : rest).push(m);
    return {hits: first.concat(rest), titled: first.length, shown: shown};
  }

  function Shown(title) { return title.replace(/[ \u00a0\u0000]/g, "") === "" ? "\u00ab" + title + "\u00bb" : title; }

  async function Show(found, from, list, many) {
    var to = Math.min(found.hits.length, from + many);
    for (var i = from; i < to; i++) {
      var n = found.hits[i], e = found.shown[n] || await EntryOf(n);
      var li = document.createElement("li"), a = document.createElement("a");
      if (i < found.titled) li.className = "in-title";
      var head = e[1].replace(/[-_]/g, "").substring(0, 3);
      a.href = "pages/" + head.substring(0, 2) + "/" + (head.length === 3 ? head + "/" : "") + e[1] + ".html";
      a.textContent = Shown(e[0]);
      li.appendChild(a);
      list.appendChild(li);
    }
    return to;
  }

  V.fragment = function (k, d) { V.fragments[k] = d; };
  V.part = function (k, d) { V.parts[k] = d; };
  V.entries = function (k, d) { V.entryChunks[k] = d; };
  V.tokens = function (k, d) { V.tokenChunks[k] = d; };
  V.manifest = function (m) {
    V.manifest = m;
    var params = new URLSearchParams(window.location.search), query = params.get("q") || "";
    var many = Math.max(1, parseInt(params.get("n"), 10) || m.shown);  // results shown at once
    var box = document.getElementById("q"), list = document.getElementById("results");
    var count = document.getElementById("count"), more = document.getElementById("more");
    box.value = query;
    var q = Parse(query);
    if (q.phrases.length === 0) {
      count.textContent = "Scrivere una o pi\u00f9 parole.";
      return;
    }
    count.textContent = "Ricerca in corso\u2026";
    Search(q).then(async function (found) {
      var n = found.hits.length;
      var at = await Show(found, 0, list, many);
      count.textContent = n === 0 ? "Nessuna voce trovata." : n === 1 ? "Una voce trovata." : n + " voci trovate.";
      count.dataset.ms = String(Math.round(performance.now()));
      count.dataset.loaded = V.loaded.join(" ");
      more.hidden = at >= n;
      more.onclick = async function () {
        more.disabled = true;
        at = await Show(found, at, list, many);
        more.hidden = at >= n;
        more.disabled = false;
      };
    }, function (err) {
      count.textContent = "La ricerca non si pu\u00f2 fare: " + err.message + ".";
    });
  };
  return V;
})();
)JS";

// The viewer's colours in the 25-row colour layout, in the VGA palette: the text window's body
// 00 (black), its frame 0E (yellow) and its caption 02 (green); its lines 0F (bright white); the
// selection windows' highlight 1F (bright white on blue) for the link under the pointer. The text
// keeps its lines while 80 columns fit, in a font that shrinks with the window down to 12 px;
// below that it wraps. Nothing is wider than the window: long titles break anywhere.
constexpr const char* StyleSheet = R"CSS(html { background: #000000; color: #FFFFFF; }
body { margin: 0 auto; max-width: 60rem; padding: 1rem; font-family: "DejaVu Sans Mono", "Noto Sans Mono", monospace;
  background: #000000; color: #FFFFFF; overflow-wrap: anywhere; }
h1, h2 { color: #00AA00; font-weight: bold; }
a { color: #FFFF55; }
a:hover, a:focus { color: #FFFFFF; background: #0000AA; }
a.missing, span.missing { font-style: italic; }
p.site { margin: 0 0 0.5rem 0; font-weight: bold; }
p.site a { color: #FFFFFF; text-decoration: none; }
nav.bar { border-bottom: 2px solid #FFFF55; padding-bottom: 0.5rem; display: flex; flex-wrap: wrap; gap: 0.4rem 1.5rem; }
nav.bar .off { color: #AAAAAA; }
nav.initials ul, nav.pages { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.4rem 1rem; }
ul.titles { color: #00AA00; list-style: none; padding: 0; }
ul.index { padding-left: 1.5rem; }
pre.text { border: 4px double #FFFF55; padding: 0.5rem 1ch; margin: 1rem 0; background: #000000; color: #FFFFFF;
  font-family: "DejaVu Sans Mono", "Noto Sans Mono", monospace; line-height: 1.2;
  font-size: clamp(12px, calc((100vw - 3rem - 8px) / 49), 16px); white-space: pre; overflow-x: auto; }
@media (max-width: 640px) {
  body { padding: 0.5rem; }
  pre.text { white-space: pre-wrap; overflow-wrap: anywhere; font-size: 12px; }
}
input, button { font: inherit; background: #000000; color: #FFFFFF; border: 2px solid #FFFF55; max-width: 100%; }
#count { color: #00AA00; }
)CSS";

// ---- The export's folder ------------------------------------------------------------------------

// The names an earlier export wrote, read from its marker one by one; each returns false to stop.
// A marker of the exports before the list stands for their fixed files and pages/*.html.
template <typename Each>
bool ForEachMarked(int dirFd, Each each, std::string& why) {
  int fd = openat(dirFd, HtmlMarkerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    why = std::string(HtmlMarkerName) + ": " + Errno();
    return false;
  }
  std::string buf, line;
  char block[1 << 16];
  bool first = true, ok = true, old = false;
  ssize_t n;
  while (ok && (n = read(fd, block, sizeof block)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string(HtmlMarkerName) + ": " + Errno();
      ok = false;
      break;
    }
    buf.append(block, static_cast<size_t>(n));
    size_t at = 0;
    for (size_t nl; ok && (nl = buf.find('\n', at)) != std::string::npos; at = nl + 1) {
      line = buf.substr(at, nl - at + 1);
      if (first) {
        first = false;
        old = line == OldMarkerText;
        if (!old && line != MarkerHead) {
          why = std::string(HtmlMarkerName) + " is not the marker of an export";
          ok = false;
        }
        continue;
      }
      line.pop_back();
      if (!SafeName(line)) {
        why = std::string(HtmlMarkerName) + " lists " + line + ", which an export does not write";
        ok = false;
      } else {
        ok = each(line);
      }
    }
    buf.erase(0, at);
  }
  close(fd);
  if (ok && first) {
    why = std::string(HtmlMarkerName) + " is not the marker of an export";
    ok = false;
  }
  if (ok && old) {
    for (const char* f : OldSiteFiles) ok = ok && each(std::string(f));
    int pages = openat(dirFd, "pages", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* d = pages < 0 ? nullptr : fdopendir(pages);
    if (!d && pages >= 0) close(pages);
    std::vector<std::string> names;
    while (d && ok)
      if (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) names.push_back("pages/" + name);
      } else {
        break;
      }
    if (d) closedir(d);
    for (const std::string& name : names) ok = ok && each(name);
    ok = ok && each(std::string("pages/"));
  }
  return ok;
}

// The names of the files and folders of an export (beside its search's numbered files), in a
// sorted list of their hashes.
struct NameSet {
  std::vector<uint64_t> Hashes;
  void Add(std::string_view name) { Hashes.push_back(Fnv(name)); }
  void Done() { std::sort(Hashes.begin(), Hashes.end()); }
  bool Has(std::string_view name) const { return std::binary_search(Hashes.begin(), Hashes.end(), Fnv(name)); }
};

// A name the export writes: refused when something not the earlier export's stands there.
bool MayWrite(int dirFd, const std::string& name, Kind want, const NameSet& earlier, std::string& why) {
  Kind k = KindAt(dirFd, name);
  if (k == Kind::None) return true;
  if (k == want && (want == Kind::Folder || earlier.Has(name))) return true;
  why = name + (k == Kind::Other       ? " is a link or a special file"
                : k == Kind::Folder    ? " is a folder"
                : want == Kind::Folder ? " is a file"
                                       : " is not a file of an earlier export") +
        ": refused";
  return false;
}

// Every file below a folder of the search (no link followed): each an earlier export's, as the
// export writes any name there.
bool SearchFolderIsOurs(int dirFd, const std::string& folder, const NameSet& earlier, std::string& why) {
  std::string leaf;
  int parent = OpenParent(dirFd, folder + "/x", leaf);
  if (parent < 0) return true;  // not there (a link in its place is refused by MayWrite)
  DIR* d = fdopendir(parent);
  if (!d) {
    close(parent);
    return true;
  }
  bool ok = true;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    Kind k = KindAt(dirFd, path);
    if (k == Kind::Folder && (path == "search/f" || path == "search/e" || path == "search/t")) continue;
    if (k != Kind::Plain || !earlier.Has(path)) {
      why = path + (k == Kind::Plain ? " is not a file of an earlier export" : " is a link, a folder or a special file") +
            ": refused";
      ok = false;
      break;
    }
  }
  closedir(d);
  return ok;
}

// Checks every name the export writes, then removes the earlier export's files and starts the new
// marker. Nothing is changed when a name is refused.
bool PrepareFolder(Site& s, std::string& why) {
  const Guide& g = s.G;
  int dir = s.Dir;
  NameSet earlier;
  std::vector<std::string> folders;  // the earlier export's folders
  size_t marked = 0;
  bool ok = ForEachMarked(dir, [&](const std::string&) { return ++marked > 0; }, why);
  earlier.Hashes.reserve(marked);
  ok = ok && ForEachMarked(
      dir,
      [&](const std::string& name) {
        earlier.Add(name.back() == '/' ? std::string_view(name).substr(0, name.size() - 1) : std::string_view(name));
        if (name.back() == '/') folders.push_back(name.substr(0, name.size() - 1));
        return true;
      },
      why);
  if (!ok) {
    why += ": refused";
    return false;
  }
  earlier.Done();
  Kind marker = KindAt(dir, HtmlMarkerName);
  if (marker != Kind::None && marker != Kind::Plain) {
    why = std::string(HtmlMarkerName) + " is a link or a special file: refused";
    return false;
  }
  for (const char* f : SiteFolders) ok = ok && MayWrite(dir, f, Kind::Folder, earlier, why);
  for (const char* f : SiteFiles) ok = ok && MayWrite(dir, f, Kind::Plain, earlier, why);
  ok = ok && MayWrite(dir, "search/index.js", Kind::Plain, earlier, why);
  for (const char* f : {"search", "search/f", "search/e", "search/t"}) ok = ok && SearchFolderIsOurs(dir, f, earlier, why);
  for (int grp = 0; ok && grp < Groups; grp++)
    for (size_t p = 0; ok && s.GroupTitles[grp] && p < GroupPages(s.GroupTitles[grp]); p++)
      ok = MayWrite(dir, IndexPageName(grp, p), Kind::Plain, earlier, why);
  // The pages, looked at only in the folders that are there.
  std::map<std::string, bool> there;
  NameSet mine;
  mine.Hashes.reserve(g.Entries());
  for (size_t e = 0; ok && e < g.Entries(); e++) {
    std::string path = HtmlPagePath(Stem(s, e));
    mine.Add(path);
    std::string folder = path.substr(0, path.rfind('/'));
    auto it = there.find(folder);
    if (it == there.end()) {
      ok = MayWrite(dir, folder, Kind::Folder, earlier, why);
      it = there.emplace(folder, KindAt(dir, folder) == Kind::Folder).first;
    }
    if (ok && it->second) ok = MayWrite(dir, path, Kind::Plain, earlier, why);
  }
  if (!ok) return false;
  mine.Done();
  for (size_t i = 1; i < mine.Hashes.size(); i++)
    if (mine.Hashes[i] == mine.Hashes[i - 1]) {
      why = "two entries would have pages of the same name: refused";
      return false;
    }
  std::vector<uint64_t>().swap(mine.Hashes);
  std::vector<uint64_t>().swap(earlier.Hashes);
  // Nothing refused: the earlier export goes, its folders last (those left empty).
  ok = ForEachMarked(
      dir,
      [&](const std::string& name) {
        if (name.back() == '/') return true;
        std::string leaf;
        int parent = OpenParent(dir, name, leaf);
        if (parent < 0) return true;
        bool gone = unlinkat(parent, leaf.c_str(), 0) == 0 || errno == ENOENT;
        if (!gone) why = name + ": " + Errno();
        close(parent);
        return gone;
      },
      why);
  if (!ok) return false;
  std::sort(folders.begin(), folders.end(), std::greater<>());
  for (const std::string& f : folders) {
    std::string leaf;
    int parent = OpenParent(dir, f, leaf);
    if (parent >= 0) unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);  // only when empty
    if (parent >= 0) close(parent);
  }
  if (unlinkat(dir, HtmlMarkerName, 0) != 0 && errno != ENOENT) {
    why = std::string(HtmlMarkerName) + ": " + Errno();
    return false;
  }
  // The new marker lists every name before it is written.
  if (!Open(s.Marker, dir, HtmlMarkerName)) {
    why = s.Marker.Why;
    return false;
  }
  Put(s.Marker, MarkerHead);
  for (const char* f : SiteFolders) Put(s.Marker, std::string(f) + "/\n");
  for (const std::string& f : [&] {
         std::set<std::string> page;
         for (size_t e = 0; e < g.Entries(); e++) {
           std::string path = HtmlPagePath(Stem(s, e));
           for (size_t slash = path.find('/', 6); slash != std::string::npos; slash = path.find('/', slash + 1))
             page.insert(path.substr(0, slash));
         }
         return page;
       }())
    Put(s.Marker, f + "/\n");
  for (const char* f : SiteFiles) Put(s.Marker, std::string(f) + "\n");
  Put(s.Marker, "search/index.js\n");
  for (int grp = 0; grp < Groups; grp++)
    for (size_t p = 0; s.GroupTitles[grp] && p < GroupPages(s.GroupTitles[grp]); p++)
      Put(s.Marker, IndexPageName(grp, p) + "\n");
  for (size_t e = 0; e < g.Entries(); e++) Put(s.Marker, HtmlPagePath(Stem(s, e)) + "\n");
  Flush(s.Marker);
  if (!s.Marker.Why.empty()) {
    why = s.Marker.Why;
    return false;
  }
  // The folders, made where missing.
  std::set<std::string> made;
  auto make = [&](const std::string& f) {
    if (!made.insert(f).second) return true;
    std::string leaf;
    int parent = OpenParent(dir, f, leaf);
    bool done = parent >= 0 && (mkdirat(parent, leaf.c_str(), 0755) == 0 || errno == EEXIST);
    if (!done) why = f + ": " + Errno();
    if (parent >= 0) close(parent);
    return done && KindAt(dir, f) == Kind::Folder;
  };
  for (const char* f : SiteFolders) ok = ok && make(f);
  for (size_t e = 0; ok && e < g.Entries(); e++) {
    std::string path = HtmlPagePath(Stem(s, e));
    for (size_t slash = path.find('/', 6); ok && slash != std::string::npos; slash = path.find('/', slash + 1))
      ok = make(path.substr(0, slash));
  }
  return ok;
}

}  // namespace

namespace {

// The letters and digits of a title in ASCII lower case, other runs a "-", at most 60 characters.
std::string FoldedStem(const std::string& cp437Title) {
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
  return stem;
}

// True when a title reads back from its folded stem.
bool ReadsBack(const std::string& t) {
  if (t.empty() || t.size() > 60) return false;
  auto lower = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lower(t[0]) && !(t[0] >= 'A' && t[0] <= 'Z')) return false;
  if (t[0] >= 'a' && t[0] <= 'z') return false;
  for (size_t i = 1; i < t.size(); i++)
    if (!lower(t[i]) && !(t[i] == ' ' && t[i - 1] != ' ' && i + 1 < t.size())) return false;
  return true;
}

}  // namespace

std::string HtmlPageStem(const std::string& cp437Title) {
  std::string stem = FoldedStem(cp437Title);
  if (ReadsBack(cp437Title)) return stem;
  static const char* hex = "0123456789abcdef";
  uint32_t h = static_cast<uint32_t>(Fnv(cp437Title));
  stem += '_';
  for (int i = 7; i >= 0; i--) stem += hex[(h >> (4 * i)) & 15];
  return stem;
}

std::string HtmlPagePath(const std::string& stem) {
  std::string head;
  for (char c : stem)
    if (c != '-' && c != '_' && head.size() < 3) head += c;
  return "pages/" + head.substr(0, 2) + "/" + (head.size() == 3 ? head + "/" : "") + stem + ".html";
}


namespace {

// The export's folder, made when missing; -1 with why set when it cannot be (a link in the place
// of the folder is refused).
int OpenHtmlFolder(int baseFd, const std::string& path, std::string& why) {
  if (path.empty()) {
    why = "an empty folder name";
    return -1;
  }
  if (mkdirat(baseFd, path.c_str(), 0755) != 0 && errno != EEXIST) {
    why = path + ": " + Errno();
    return -1;
  }
  int fd = openat(baseFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    why = path + (errno == ELOOP || errno == ENOTDIR ? " is not a folder (a link or a file): refused" : ": " + Errno());
  return fd;
}

bool WriteSite(Site& s, std::string& why) {
  Guide& g = s.G;
  s.Index.Fd = TemporaryFile();
  if (s.Index.Fd < 0) {
    why = "cannot make a temporary file: " + Errno();
    return false;
  }
  bool ok = WalkEntries(
      g, [&](size_t e, const EntryLines& lines) { return WritePage(s, e, lines, true, why) && IndexEntry(s, e, lines, why); },
      why);
  ok = ok && MergePostings(s.Index, [&](const std::string& token, const std::vector<uint32_t>& t,
                                        const std::vector<uint32_t>& x) { return AddToken(s, token, t, x, why); });
  if (ok && !why.empty()) ok = false;
  if (!ok && why.empty()) why = "the temporary file of the search's index failed: " + Errno();
  close(s.Index.Fd);
  ok = ok && FlushFragment(s, why);
  ok = ok && WriteFile(s.Dir, "search/index.js", Manifest(s), *s.R, why);
  ok = ok && WriteEntryChunks(s, why);
  ok = ok && WriteIndex(s, why);
  ok = ok && WriteFile(s.Dir, "style.css", StyleSheet, *s.R, why);
  ok = ok && WriteFile(s.Dir, "search.js", SearchScript, *s.R, why);
  ok = ok && WriteFile(s.Dir, "search.html",
                       Head(s, s.Name + " \xE2\x80\x93 Cerca", "", "") +
                           Bar({{"Indice", "index.html", ""}, {"Cerca", "search.html", ""}}) + SearchPage + Foot,
                       *s.R, why);
  return ok;
}

}  // namespace

bool ExportHtml(int baseFd, const std::string& outDir, const HtmlOptions& options, HtmlResult& result,
                std::string& why) {
  result = HtmlResult{};
  why.clear();
  // The engine is let in only on an archive whose files read sound (its damage report would write
  // VORBEX.ERR into the guide's folder); a reference to a missing title is no damage here.
  std::string problem;
  int64_t titleBytes = 0;
  if (!CheckArchiveLean(problem, &titleBytes)) {
    why = "the archive is damaged: " + Cp437AsUtf8(problem);
    return false;
  }
  Site s;
  s.R = &result;
  if (!ReadTitles(s.G, titleBytes, why)) return false;
  Guide& g = s.G;
  result.Titles = static_cast<int64_t>(g.At.size() - 1);
  if (std::string stale = StaleSourceWarning(); !stale.empty()) result.Warnings.push_back(Cp437AsUtf8(stale));
  for (const char* f : FallbackTitles)
    if ((s.Fallback = g.Find(f)) >= 0) break;
  std::string name = options.SiteTitle;
  if (name.empty() && !g.FirstLine.empty() && g.FirstLine[0] == 0 && !Invisible(g.FirstTitle(0)))
    name = Cp437AsUtf8(std::string(g.FirstTitle(0)));
  if (name.empty()) name = "Vagapedia";
  for (char c : name) s.Name += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
  PlaceTitles(s);
  if (options.Strict) {
    // Every warning is found before anything is written.
    bool ok = WalkEntries(
        g,
        [&](size_t e, const EntryLines& lines) {
          for (const auto& [record, title] : lines.Refs)
            if (g.Find(title) < 0)
              result.Warnings.push_back(std::string(LineFileName) + " record " + std::to_string(record) + ": " +
                                        Cp437AsUtf8(std::string(g.FirstTitle(e))) + " refers to " + Cp437AsUtf8(title) +
                                        ", which is not stored");
          return true;
        },
        why);
    if (!ok) return false;
    if (!result.Warnings.empty()) {
      why = std::to_string(result.Warnings.size()) + (result.Warnings.size() == 1 ? " warning" : " warnings") +
            " with --strict: nothing written";
      return false;
    }
  }
  s.Dir = OpenHtmlFolder(baseFd, outDir, why);
  if (s.Dir < 0) return false;
  bool ok = PrepareFolder(s, why) && WriteSite(s, why);
  if (s.Marker.Fd >= 0) ok = Close(s.Marker, result, why) && ok;
  close(s.Dir);
  // A file's failure names it from outDir on; the others are said of the folder.
  bool aboutAFile = why.rfind("cannot ", 0) != 0 && why.rfind("the ", 0) != 0 && why.rfind("two ", 0) != 0;
  if (!ok) why = outDir + (aboutAFile ? "/" : ": ") + why;
  return ok;
}
