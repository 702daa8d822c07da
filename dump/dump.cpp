#include "dump/dump.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "archive/entries.h"
#include "archive/records.h"
#include "archive/titles.h"
#include "engine/btree.h"
#include "engine/datafile.h"
#include "engine/fatal.h"
#include "ground/cp437.h"
#include "ground/dosfile.h"
#include "engine/indexfile.h"
#include "engine/table.h"
#include "search/search.h"

namespace {

struct Reader {
  DumpResult R;
  bool Full = false;
  // VAGA.STR
  bool StrRead = false;  // its records are in Lines
  std::vector<std::string> Lines;
  std::vector<int32_t> NextTerminator;  // for each record: the first terminator at or after it, -1
  // VAGA.DAT
  int32_t DatRecords = 0;
  std::map<int32_t, std::string> Titles;              // live data records
  std::map<int32_t, std::vector<std::string>> ByLine;  // FirstLine -> titles
  bool DatRead = false;  // its header is sound and its records in Titles
  bool DatSound = false;
  // VAGA.IDX
  bool IdxRead = false;  // its header is sound and its pages walked into RawKeys
  bool IdxSound = false;
  std::vector<std::pair<std::string, int32_t>> RawKeys;  // in tree order
  std::vector<int32_t> RawKeyPages;                      // the page of each raw key
  std::set<std::string> Missing;  // the files that are not there
  std::string DatText;        // the data file's section, printed after the line file's
  std::string* Target = nullptr;  // where Out writes; null for R.Text
};

void Out(Reader& rd, const std::string& utf8) { (rd.Target ? *rd.Target : rd.R.Text) += utf8 + "\n"; }
void Detail(Reader& rd, const std::string& utf8) {
  if (rd.Full) Out(rd, utf8);
}
void Problem(Reader& rd, const std::string& cp437) {
  rd.R.Problems.push_back(cp437);
  Out(rd, "PROBLEM: " + Cp437AsUtf8(cp437));
}
// A finding that is no damage: listed with the problems, and among the warnings.
void Warning(Reader& rd, const std::string& cp437) {
  rd.R.Problems.push_back(cp437);
  rd.R.Warnings.push_back(cp437);
  Out(rd, "WARNING: " + Cp437AsUtf8(cp437));
}
// Why a file cannot be used: it is not there, or it could not be read.
std::string Lacking(const Reader& rd, const char* file) {
  return std::string(file) + (rd.Missing.count(file) ? " missing" : " could not be read");
}
// The checks skipped because a file they need could not be read, said once.
void Skipped(Reader& rd, const std::string& checks, const char* file) {
  Out(rd, checks + ": not run (" + Lacking(rd, file) + ")");
}
// A title in a problem's line (code page 437, converted with the line).
std::string Q(const std::string& cp437) { return QuotedCp437(cp437); }
std::string Num(long long v) { return std::to_string(v); }
// The head of a line about one of the archive's files.
std::string In(const char* file) { return std::string(file) + ": "; }
std::string Pad(long long v, size_t w) {
  std::string s = Num(v);
  return s.size() < w ? std::string(w - s.size(), ' ') + s : s;
}

// Opens name read-only with the record size; false (and a problem) when it cannot be opened.
bool OpenRaw(Reader& rd, DosFile& f, const char* name, uint16_t recSize, int32_t& records) {
  if (int code = DosReset(f, name, recSize, true)) {
    if (code == 2) {
      rd.Missing.insert(name);
      Problem(rd, std::string(name) + ": no such file");
    } else {
      Problem(rd, std::string(name) + ": cannot be opened (error " + Num(code) + ")");
    }
    return false;
  }
  DosFileSize(f, records);
  return true;
}

// One record by number; false when it cannot be read whole.
bool ReadRaw(DosFile& f, int32_t rec, uint8_t* buf) {
  int moved = 0;
  return DosSeek(f, rec) == 0 && DosRead(f, buf, moved) == 0 && moved == 1;
}

struct Header {
  int32_t FreeHead, FreeCount, TreeRoot;
  uint16_t RecordSize;
};

// The header's fields of f, read from its bytes; false when the file is shorter than them.
bool ReadHeaderFields(DosFile& f, Header& h) {
  uint8_t buf[HeaderBytes];
  int moved = 0;
  DosSeek(f, 0);
  if (DosReadBytes(f, buf, HeaderBytes, moved) != 0 || moved < HeaderBytes) return false;
  h = {GetInt32(buf + HeaderFreeHead), GetInt32(buf + HeaderFreeCount), GetInt32(buf + HeaderTreeRoot),
       GetUint16(buf + HeaderRecordSize)};
  return true;
}

bool ReadHeader(Reader& rd, DosFile& f, const char* name, Header& h) {
  if (ReadHeaderFields(f, h)) return true;
  Problem(rd, std::string(name) + ": " + DamageText(DamageSite::HeaderTooShort, 0));
  return false;
}

// The records on the free chain, walked with a bound so that a looping chain ends.
std::set<int32_t> FreeChain(Reader& rd, DosFile& f, const char* name, const Header& h, int32_t records) {
  std::set<int32_t> free;
  std::vector<uint8_t> buf(h.RecordSize);
  int32_t r = h.FreeHead, last = 0;
  while (r != -1) {
    if (r < 1 || r >= records || free.count(r)) {
      Problem(rd, std::string(name) + ": " +
                      (free.empty() ? DamageText(DamageSite::FreeHeadOutOfRange, 0, r)
                                    : DamageText(DamageSite::FreeLinkOutOfRange, last, r)));
      break;
    }
    last = r;
    free.insert(r);
    if (!ReadRaw(f, r, buf.data())) break;
    r = GetInt32(buf.data());
  }
  if (static_cast<int32_t>(free.size()) != h.FreeCount)
    Problem(rd, std::string(name) + ": free count " + Num(h.FreeCount) + " but " + Num(free.size()) +
                    " records on the free list");
  return free;
}

void ReadLineFile(Reader& rd) {
  DosFile f;
  int32_t records = 0;
  if (!OpenRaw(rd, f, LineFileName, LineRecordSize, records)) return;
  LineRecordReader lines;
  StartLineRecords(lines, f.Fd);
  for (int32_t r = 0; r < records; r++) {
    const uint8_t* rec = NextLineRecord(lines);
    if (!rec) {
      Problem(rd, In(LineFileName) + "record " + Num(r) + " cannot be read");
      break;
    }
    if (rec[0] > MaxLineLength) Problem(rd, In(LineFileName) + "record " + Num(r) + " has length " + Num(rec[0]));
    rd.Lines.push_back(UnpackLine(rec));
  }
  DosClose(f);
  rd.StrRead = true;
  rd.NextTerminator.assign(rd.Lines.size(), -1);
  int32_t next = -1;
  for (size_t i = rd.Lines.size(); i-- > 0;) {
    if (IsTerminatorLine(rd.Lines[i])) next = static_cast<int32_t>(i);
    rd.NextTerminator[i] = next;
  }
  for (const std::string& l : rd.Lines) rd.R.Entries += IsTerminatorLine(l);
  if (!rd.Lines.empty() && !IsTerminatorLine(rd.Lines.back()))
    Problem(rd, In(LineFileName) + "does not end with an entry terminator");
}

// An entry's lines start at record 0 or right after a terminator, and end at a terminator before
// the end of the line file; a viewer following any other FirstLine shows the tail of another entry
// or reads past the end.
void CheckFirstLine(Reader& rd, int32_t r, const std::string& title, int32_t first) {
  std::string head = In(DataFileName) + "record " + Num(r) + " (" + Q(title) + ") FirstLine " + Num(first);
  if (first < 0 || first >= static_cast<int32_t>(rd.Lines.size())) {
    Problem(rd, head + " lies outside " + LineFileName);
    return;
  }
  if (first > 0 && !IsTerminatorLine(rd.Lines[first - 1]))
    Problem(rd, head + " is not the first line of an entry");
  if (rd.NextTerminator[first] < 0) Problem(rd, head + ": its lines run past the end of " + LineFileName);
}

void ReadDataFile(Reader& rd) {
  DosFile f;
  if (!OpenRaw(rd, f, DataFileName, EntryRecordSize, rd.DatRecords)) return;
  Header h;
  if (!ReadHeader(rd, f, DataFileName, h)) return void(DosClose(f));
  Out(rd, In(DataFileName) + "record size " + Num(h.RecordSize) + ", " + Num(rd.DatRecords) +
              " records with the header, free list head " + Num(h.FreeHead) + " (" + Num(h.FreeCount) +
              " records)");
  if (h.RecordSize != EntryRecordSize || h.TreeRoot != 0) {
    Problem(rd, In(DataFileName) + "header holds record size " + Num(h.RecordSize) + ", tree root " + Num(h.TreeRoot));
    return void(DosClose(f));
  }
  if (rd.DatRecords < 1) {  // the header's bytes, but not a whole record of them: the engine refuses it
    Problem(rd, In(DataFileName) + DamageText(DamageSite::NoHeaderRecord, 0));
    return void(DosClose(f));
  }
  std::set<int32_t> free = FreeChain(rd, f, DataFileName, h, rd.DatRecords);
  rd.DatRead = true;
  if (!rd.StrRead) Skipped(rd, "FirstLine of each record", LineFileName);
  uint8_t rec[EntryRecordSize];
  for (int32_t r = 1; r < rd.DatRecords; r++) {
    if (free.count(r)) {
      Detail(rd, Pad(r, 6) + "  (free)");
      continue;
    }
    if (!ReadRaw(f, r, rec)) {
      Problem(rd, In(DataFileName) + "record " + Num(r) + " cannot be read");
      break;
    }
    EntryRecord entry;
    UnpackEntry(rec, entry);
    const std::string& title = entry.Title;
    const int32_t first = entry.FirstLine;
    Detail(rd, Pad(r, 6) + "  FirstLine " + Pad(first, 6) + "  " + Cp437AsUtf8(title));
    if (rec[0] < 1 || rec[0] > TitleKeyLength)
      Problem(rd, In(DataFileName) + "record " + Num(r) + " has title length " + Num(rec[0]));
    if (rd.StrRead) CheckFirstLine(rd, r, title, first);
    rd.Titles[r] = title;
    rd.ByLine[first].push_back(title);
  }
  DosClose(f);
  rd.DatSound = true;
}

void PrintLineFile(Reader& rd) {
  Out(rd, In(LineFileName) + Num(rd.Lines.size()) + " line records");
  if (!rd.Full) return;
  int entry = 0;
  bool open = false;
  for (size_t i = 0; i < rd.Lines.size(); i++) {
    const std::string& l = rd.Lines[i];
    if (!open) {
      std::string titles;
      auto it = rd.ByLine.find(static_cast<int32_t>(i));
      if (it != rd.ByLine.end())
        for (const std::string& t : it->second) titles += (titles.empty() ? "" : " | ") + t;
      if (!titles.empty() || !rd.DatRead)
        Out(rd, "Entry " + Num(++entry) + " at record " + Num(i) + ": " +
                    (titles.empty() ? std::string("(no title)") : Cp437AsUtf8(titles)));
      else
        Out(rd, "Lines at record " + Num(i) + " that no title reaches:");
      open = true;
    }
    if (IsTerminatorLine(l)) {
      Out(rd, Pad(i, 8) + "  [end of entry]");
      open = false;
    } else if (IsReferenceLine(l)) {
      Out(rd, Pad(i, 8) + "  -> " + Cp437AsUtf8(l.substr(1)));
    } else {
      Out(rd, Pad(i, 8) + "  | " + Cp437AsUtf8(l));
    }
  }
}

// The pages read raw, walked in key order with every page number and count range-checked.
struct IndexWalk {
  Reader* Rd;
  DosFile* F;
  uint16_t RecSize;
  int KeyLen;
  int32_t Records;
  std::set<int32_t> Seen;
  int LeafDepth = -1;
  std::map<int32_t, std::vector<uint8_t>> Pages;
};

void Walk(IndexWalk& w, int32_t page, int depth);

// The child under item `item` of page (0: its left page), when it lies inside the file and is not
// the page itself.
void WalkChild(IndexWalk& w, int32_t page, int item, int32_t child, int depth) {
  if (child == page)
    Problem(*w.Rd, In(IndexFileName) + DamageText(DamageSite::PageChildIsItself, page, 0, item));
  else if (child < 1 || child >= w.Records)
    Problem(*w.Rd, In(IndexFileName) + DamageText(DamageSite::PageChildOutOfRange, page, child, item));
  else
    Walk(w, child, depth);
}

bool LoadPage(IndexWalk& w, int32_t page, std::vector<uint8_t>*& img) {
  auto it = w.Pages.find(page);
  if (it == w.Pages.end()) {
    std::vector<uint8_t> buf(w.RecSize);
    if (!ReadRaw(*w.F, page, buf.data())) return false;
    it = w.Pages.emplace(page, std::move(buf)).first;
  }
  img = &it->second;
  return true;
}

// The problems that the engine would meet on reading the page are named as the engine names them.
void Walk(IndexWalk& w, int32_t page, int depth) {
  Reader& rd = *w.Rd;
  std::vector<uint8_t>* img;
  if (page < 1 || page >= w.Records) {
    Problem(rd, In(IndexFileName) + DamageText(DamageSite::PageOutOfRange, page));
    return;
  }
  if (depth >= TrailDepth) {
    Problem(rd, In(IndexFileName) + DamageText(DamageSite::WalkTooDeep, page));
    return;
  }
  if (w.Seen.count(page) || !LoadPage(w, page, img)) {
    Problem(rd, In(IndexFileName) + "page " + Num(page) + " is repeated or cannot be read");
    return;
  }
  w.Seen.insert(page);
  const uint8_t* p = img->data();
  int count = p[PageItemCount];
  int32_t left = GetInt32(p + PageLeftPage);
  if (count < 1 || count > PageItems) {
    Problem(rd, In(IndexFileName) + DamageText(DamageSite::PageItemCount, page, count));
    return;
  }
  bool leaf = left == 0;
  if (leaf) {
    if (w.LeafDepth < 0) w.LeafDepth = depth;
    if (w.LeafDepth != depth) Problem(rd, In(IndexFileName) + "leaf page " + Num(page) + " at another level");
  } else {
    WalkChild(w, page, 0, left, depth + 1);
  }
  for (int i = 1; i <= count; i++) {
    const uint8_t* item = FileItemAt(p, i, w.KeyLen);
    int32_t rec = GetInt32(item + ItemRecNo);
    int32_t right = GetInt32(item + ItemRightPage);
    int len = item[ItemKey];
    if (len > w.KeyLen) {
      Problem(rd, In(IndexFileName) + DamageText(DamageSite::PageKeyLength, page, len, i));
      len = w.KeyLen;
    }
    std::string key(reinterpret_cast<const char*>(item + ItemKey + 1), static_cast<size_t>(len));
    if (leaf != (right == 0)) Problem(rd, In(IndexFileName) + DamageText(DamageSite::PageMixedChildren, page, 0, i));
    rd.RawKeys.emplace_back(key, rec);
    rd.RawKeyPages.push_back(page);
    if (!leaf) WalkChild(w, page, i, right, depth + 1);
  }
}

void PrintPages(IndexWalk& w) {
  Reader& rd = *w.Rd;
  for (auto& [page, img] : w.Pages) {
    const uint8_t* p = img.data();
    int items = p[PageItemCount];
    int count = items <= PageItems ? items : PageItems;
    Out(rd, "Page " + Num(page) + ": " + Num(items) + " items, left page " + Num(GetInt32(p + PageLeftPage)));
    for (int i = 1; i <= count; i++) {
      const uint8_t* item = FileItemAt(p, i, w.KeyLen);
      int len = item[ItemKey] <= w.KeyLen ? item[ItemKey] : w.KeyLen;
      Out(rd, Pad(i, 6) + "  record " + Pad(GetInt32(item + ItemRecNo), 6) + "  right " +
                  Pad(GetInt32(item + ItemRightPage), 4) + "  " +
                  Cp437AsUtf8(std::string(reinterpret_cast<const char*>(item + ItemKey + 1), static_cast<size_t>(len))));
    }
  }
}

void ReadIndexFile(Reader& rd) {
  DosFile f;
  const uint16_t recSize = IndexRecordSize(TitleKeyLength);
  int32_t records = 0;
  if (!OpenRaw(rd, f, IndexFileName, recSize, records)) return;
  Header h;
  if (!ReadHeader(rd, f, IndexFileName, h)) return void(DosClose(f));
  Out(rd, In(IndexFileName) + "record size " + Num(h.RecordSize) + ", " + Num(records) +
              " records with the header, root page " + Num(h.TreeRoot) + ", free list head " + Num(h.FreeHead) +
              " (" + Num(h.FreeCount) + " records)");
  if (h.RecordSize != recSize) {
    Problem(rd, In(IndexFileName) + "header holds record size " + Num(h.RecordSize) + ", not " + Num(recSize));
    return void(DosClose(f));
  }
  if (records < 1) {  // the header's bytes, but not a whole page of them: the engine refuses it
    Problem(rd, In(IndexFileName) + DamageText(DamageSite::NoHeaderRecord, 0));
    return void(DosClose(f));
  }
  size_t before = rd.R.Problems.size();
  rd.IdxRead = true;
  std::set<int32_t> free = FreeChain(rd, f, IndexFileName, h, records);
  IndexWalk w{&rd, &f, recSize, TitleKeyLength, records, free, -1, {}};
  if (h.TreeRoot != 0 && (h.TreeRoot < 1 || h.TreeRoot >= records))
    Problem(rd, In(IndexFileName) + DamageText(DamageSite::RootOutOfRange, 0, h.TreeRoot));
  else if (h.TreeRoot != 0)
    Walk(w, h.TreeRoot, 0);
  if (rd.Full) PrintPages(w);
  for (int32_t r = 1; r < records; r++)
    if (!w.Seen.count(r)) Problem(rd, In(IndexFileName) + "page " + Num(r) + " is neither in the tree nor free");
  DosClose(f);
  rd.IdxSound = rd.R.Problems.size() == before;
}

// One key of the raw walk: above the key before it, pointing to a live record that holds its
// title, and the only key of that record (used collects the records keyed so far).
void CheckKey(Reader& rd, size_t i, std::set<int32_t>& used) {
  const auto& [key, rec] = rd.RawKeys[i];
  if (i > 0 && !(rd.RawKeys[i - 1].first < key))
    Problem(rd, In(IndexFileName) + DamageText(DamageSite::KeyNotAbove, rd.RawKeyPages[i]) + " (" + Q(key) + ")");
  auto it = rd.Titles.find(rec);
  if (it == rd.Titles.end())
    Problem(rd, In(IndexFileName) + "key " + Q(key) + " points to record " + Num(rec) + ", which holds no entry");
  else if (it->second != key)
    Problem(rd, In(IndexFileName) + "key " + Q(key) + " points to the record of " + Q(it->second));
  if (!used.insert(rec).second) Problem(rd, In(IndexFileName) + "record " + Num(rec) + " has two keys");
}

// The raw keys against the data records: every key checked, then every live record without a key.
// True when none of it found a problem.
bool KeysMatchRecords(Reader& rd) {
  size_t before = rd.R.Problems.size();
  std::set<int32_t> used;
  for (size_t i = 0; i < rd.RawKeys.size(); i++) CheckKey(rd, i, used);
  // Keys lost in a damaged tree would leave their records without one: only a sound one is asked.
  if (rd.IdxSound)
    for (const auto& [rec, title] : rd.Titles)
      if (!used.count(rec)) Problem(rd, In(DataFileName) + "record " + Num(rec) + " (" + Q(title) + ") has no key");
  return rd.R.Problems.size() == before;
}

// The engine's own walk of the open index against the raw one; R.Keys is the number of keys met.
void CompareEngineWalk(Reader& rd, Table& t) {
  int32_t rec = 0;
  std::string key;
  ResetPosition(t.Index);
  size_t n = 0;
  for (NextKey(t.Index, rec, key); Engine.EngineOK; NextKey(t.Index, rec, key)) {
    if (n >= rd.RawKeys.size() || rd.RawKeys[n].first != key || rd.RawKeys[n].second != rec)
      Problem(rd, "NextKey meets " + Q(key) + " where the pages hold another key");
    n++;
  }
  if (n != rd.RawKeys.size()) Problem(rd, "NextKey meets " + Num(n) + " keys, the pages hold " + Num(rd.RawKeys.size()));
  rd.R.Keys = static_cast<int>(n);
}

// The table opened by the engine: its tree check, its walk against the raw keys, its buffer check.
void CheckWithEngine(Reader& rd) {
  Table t;
  VXOpen(t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  if (!Engine.EngineOK) {
    Problem(rd, "the engine cannot open the table");
    return;
  }
  std::string why;
  if (!CheckTree(t.Index, &why)) Problem(rd, "tree check: " + why);
  CompareEngineWalk(rd, t);
  if (!CheckBuffer(&why)) Problem(rd, "buffer check: " + why);
  VXClose(t);
  bool damaged = rd.R.Problems.size() > rd.R.Warnings.size();
  Out(rd, "Tree check: " + std::string(damaged ? "see the problems above" : "ok"));
}

// The keys against the records, then the engine's checks. Keys out of order would make the
// engine's own walk end in its damage report: the engine is let in only when the files read raw
// and the raw keys are sound.
void CheckKeys(Reader& rd) {
  if (!rd.DatRead || !rd.IdxRead) {
    const char* lacking = rd.IdxRead ? DataFileName : IndexFileName;
    Skipped(rd, "Keys against the records", lacking);
    Out(rd, "Tree check: not run (" + (rd.Missing.count(lacking) ? Lacking(rd, lacking) : "the files are damaged") + ")");
    return;
  }
  bool keysSound = KeysMatchRecords(rd);
  if (!rd.DatSound || !rd.IdxSound || !keysSound) {
    Out(rd, "Tree check: not run (the files are damaged)");
    return;
  }
  CheckWithEngine(rd);
}

// The first title of the entry whose lines begin at record start, quoted; how the run is known
// when no title reaches it.
std::string EntryName(const Reader& rd, size_t start) {
  auto it = rd.ByLine.find(static_cast<int32_t>(start));
  if (it != rd.ByLine.end() && !it->second.empty()) return "entry " + Q(it->second.front());
  return "lines that no title reaches";
}

// Every reference against the stored titles; one that names none is a warning naming its entry
// and the closest stored title, as the builder names them.
void CheckReferences(Reader& rd) {
  if (!rd.StrRead || !rd.IdxRead) {
    Skipped(rd, "References", rd.StrRead ? IndexFileName : LineFileName);
    return;
  }
  std::set<std::string> keys;
  for (const auto& k : rd.RawKeys) keys.insert(k.first);
  struct Dangling {
    size_t Record, Start, Wanted;
  };
  std::vector<Dangling> dangling;
  std::map<std::string, size_t> wanted;
  NearestTitles nearest;
  int refs = 0;
  size_t start = 0;  // the first record of the entry being read
  for (size_t i = 0; i < rd.Lines.size(); i++) {
    const std::string& l = rd.Lines[i];
    if (IsTerminatorLine(l)) {
      start = i + 1;
      continue;
    }
    if (!IsReferenceLine(l)) continue;
    refs++;
    std::string title = l.substr(1);
    if (keys.count(title)) continue;
    auto [it, added] = wanted.emplace(title, rd.R.Dangling.size());
    if (added) {
      rd.R.Dangling.push_back(title);
      nearest.Add(title);
    }
    dangling.push_back({i, start, it->second});
  }
  if (!dangling.empty())
    for (const std::string& k : keys) nearest.Consider(k);
  for (const Dangling& d : dangling) {
    std::string line = In(LineFileName) + "record " + Num(static_cast<long long>(d.Record)) + " of " +
                       EntryName(rd, d.Start) + " refers to " + Q(rd.R.Dangling[d.Wanted]) + ", which is not stored";
    if (nearest.Found(d.Wanted)) line += "; the closest is " + Q(nearest.Best[d.Wanted]);
    Warning(rd, line);
  }
  Out(rd, "References: " + Num(refs) + ", naming no stored title: " + Num(rd.R.Dangling.size()));
}

// The entries of the line file as the builder counts them: the runs up to a terminator that a
// title reaches. A run that none reaches (after a line of a form feed alone, which ends its entry
// when read, or an entry whose titles were all refused) holds unreadable lines: a warning. Without
// the data file, every run counts.
void CountEntries(Reader& rd) {
  rd.R.Entries = 0;
  size_t start = 0, before = 0;  // the first records of this run and of the one before it
  for (size_t i = 0; i < rd.Lines.size(); i++) {
    if (!IsTerminatorLine(rd.Lines[i])) continue;
    if (!rd.DatRead || rd.ByLine.count(static_cast<int32_t>(start))) {
      rd.R.Entries++;
    } else {
      std::string after = start > 0 ? " (after the end of " + EntryName(rd, before) + ")" : "";
      Warning(rd, In(LineFileName) + "records " + Num(static_cast<long long>(start)) + "-" +
                      Num(static_cast<long long>(i)) + after + " are reached by no title: lines no reader shows");
    }
    before = start;
    start = i + 1;
  }
}

// VAGA.FTS, when there is one: proved against the archive by the search's own check. Run only on
// an archive that passed the checks before it.
void CheckIndexFile(Reader& rd) {
  TableHandle table = NewTable();
  Table& t = *table;
  VXOpen(t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  DosFile lines;
  if (!Engine.EngineOK || DosReset(lines, LineFileName, LineRecordSize, /*readOnly=*/true) != 0) {
    CloseOpenParts(t);
    if (DosExists(SearchIndexFileName)) Problem(rd, In(SearchIndexFileName) + "not checked: the archive cannot be read for it");
    return;
  }
  SearchIndexCheck c = CheckSearchIndex(t, lines.Fd, ".");
  VXClose(t);
  DosClose(lines);
  if (!c.Present) return;
  for (const std::string& p : c.Problems) Problem(rd, In(SearchIndexFileName) + p);
  if (c.Problems.empty()) Out(rd, "Search index: sound, " + Num(c.Entries) + " entries");
}

}  // namespace

int SearchArchive(const std::string& utf8Query, std::vector<std::string>& titles, std::string& why,
                  std::string& note) {
  titles.clear();
  note.clear();
  TableHandle table = NewTable();
  Table& t = *table;
  DosFile lines;
  VXOpen(t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  if (!Engine.EngineOK || DosReset(lines, LineFileName, LineRecordSize, /*readOnly=*/true) != 0) {
    CloseOpenParts(t);
    why = "cannot read the archive in this folder";
    return 2;
  }
  SearchQuery q = ParseQuery(utf8Query);
  GuideSearch g;
  OpenGuideSearch(g, t, lines.Fd, ".");
  SearchResults r;
  bool ok = SearchGuide(g, q, r);
  for (size_t i = 0; ok && i < r.Hits.size(); ++i)
    if (const SearchHit* h = ResultAt(g, r, i)) titles.push_back(h->Title);
  note = g.Unused;
  CloseGuideSearch(g);
  VXClose(t);
  DosClose(lines);
  if (!ok) {
    titles.clear();
    why = "cannot read " + std::string(LineFileName);
    return 2;
  }
  return titles.empty() ? 1 : 0;
}

DumpResult DumpArchive(bool full, bool strict) {
  Reader rd;
  rd.Full = full;
  ReadLineFile(rd);
  rd.Target = &rd.DatText;
  ReadDataFile(rd);
  rd.Target = nullptr;
  if (rd.StrRead) CountEntries(rd);
  PrintLineFile(rd);
  rd.R.Text += rd.DatText;
  ReadIndexFile(rd);
  CheckKeys(rd);
  CheckReferences(rd);
  if (rd.R.Problems.empty()) CheckIndexFile(rd);
  if (std::string stale = StaleSourceWarning(); !stale.empty()) Warning(rd, stale);
  Out(rd, "Entries: " + Num(rd.R.Entries) + ", titles: " + Num(rd.Titles.size()) + ", keys: " + Num(rd.R.Keys) +
              ", problems: " + Num(rd.R.Problems.size() - rd.R.Warnings.size()) +
              (rd.R.Warnings.empty() ? "" : ", warnings: " + Num(rd.R.Warnings.size())) +
              (strict && !rd.R.Warnings.empty() ? ", which fail the check (--strict)" : ""));
  return rd.R;
}

namespace {

// The lean check's state: bits per record instead of the records themselves.
struct LeanCheck {
  std::string Problem;  // the first problem found, CP437
  std::vector<bool> EntryStart;  // VAGA.STR: record r is the first line of an entry
  int32_t LastTerminator = -1;
  std::vector<bool> Live;  // VAGA.DAT: live records
  std::vector<bool> Keyed;
  DosFile Dat, Idx;
  int32_t DatRecords = 0, IdxRecords = 0;
  std::vector<bool> Seen;  // VAGA.IDX: pages met
  int LeafDepth = -1;
  std::string LastKey;
  int64_t Keys = 0;
  int64_t TitleBytes = 0;  // of the keys
  bool Fail(const std::string& cp437) {
    if (Problem.empty()) Problem = cp437;
    return false;
  }
};

bool LeanLineFile(LeanCheck& c) {
  DosFile f;
  if (int code = DosReset(f, LineFileName, LineRecordSize, true))
    return c.Fail(In(LineFileName) + "cannot be opened (error " + Num(code) + ")");
  int32_t records = 0;
  DosFileSize(f, records);
  c.EntryStart.assign(static_cast<size_t>(records), false);
  std::vector<uint8_t> buf(LineRecordSize * 4096);
  bool start = true;
  for (int32_t r = 0; r < records;) {
    int32_t n = std::min<int32_t>(records - r, 4096);
    int moved = 0;
    if (DosSeek(f, r) != 0 || DosReadBytes(f, buf.data(), n * LineRecordSize, moved) != 0 || moved < n * LineRecordSize) {
      DosClose(f);
      return c.Fail(In(LineFileName) + "record " + Num(r) + " cannot be read");
    }
    for (int32_t i = 0; i < n; i++, r++) {
      const uint8_t* rec = buf.data() + static_cast<size_t>(i) * LineRecordSize;
      if (rec[0] > MaxLineLength) {
        DosClose(f);
        return c.Fail(In(LineFileName) + "record " + Num(r) + " has length " + Num(rec[0]));
      }
      c.EntryStart[static_cast<size_t>(r)] = start;
      start = rec[0] == 1 && rec[1] == '\f';
      if (start) c.LastTerminator = r;
    }
  }
  DosClose(f);
  return true;
}

// Opens one of the table files for the lean check, read-only, and reads its size and header's
// fields; false, the check failed with its reason, when it cannot be opened or is shorter than them.
bool LeanOpen(LeanCheck& c, DosFile& f, const char* name, uint16_t recSize, int32_t& records, Header& h) {
  if (int code = DosReset(f, name, recSize, true)) return c.Fail(In(name) + "cannot be opened (error " + Num(code) + ")");
  DosFileSize(f, records);
  if (!ReadHeaderFields(f, h)) return c.Fail(In(name) + DamageText(DamageSite::HeaderTooShort, 0));
  return true;
}

bool LeanDataFile(LeanCheck& c) {
  Header head;
  if (!LeanOpen(c, c.Dat, DataFileName, EntryRecordSize, c.DatRecords, head)) return false;
  if (head.RecordSize != EntryRecordSize || head.TreeRoot != 0)
    return c.Fail(In(DataFileName) + "header holds record size " + Num(head.RecordSize) + ", tree root " +
                  Num(head.TreeRoot));
  if (c.DatRecords < 1)  // the header's fields, not a whole record of them: the engine refuses it
    return c.Fail(In(DataFileName) + DamageText(DamageSite::NoHeaderRecord, 0));
  c.Live.assign(static_cast<size_t>(std::max(c.DatRecords, 1)), true);
  c.Live[0] = false;
  int32_t freeCount = 0;
  uint8_t rec[EntryRecordSize];
  for (int32_t r = head.FreeHead; r != -1; r = GetInt32(rec)) {
    if (r < 1 || r >= c.DatRecords || !c.Live[static_cast<size_t>(r)])
      return c.Fail(In(DataFileName) + "the free list leaves the file or loops at record " + Num(r));
    c.Live[static_cast<size_t>(r)] = false;
    freeCount++;
    if (!ReadRaw(c.Dat, r, rec)) return c.Fail(In(DataFileName) + "record " + Num(r) + " cannot be read");
  }
  if (freeCount != head.FreeCount)
    return c.Fail(In(DataFileName) + "free count " + Num(head.FreeCount) + " but " + Num(freeCount) +
                  " records on the free list");
  const int32_t lines = static_cast<int32_t>(c.EntryStart.size());
  for (int32_t r = 1; r < c.DatRecords; r++) {
    if (!c.Live[static_cast<size_t>(r)]) continue;
    if (!ReadRaw(c.Dat, r, rec)) return c.Fail(In(DataFileName) + "record " + Num(r) + " cannot be read");
    if (rec[0] < 1 || rec[0] > TitleKeyLength)
      return c.Fail(In(DataFileName) + "record " + Num(r) + " has title length " + Num(rec[0]));
    int32_t first = GetInt32(rec + EntryFirstLineOffset);
    std::string head2 = In(DataFileName) + "record " + Num(r) + " FirstLine " + Num(first);
    if (first < 0 || first >= lines) return c.Fail(head2 + " lies outside " + LineFileName);
    if (!c.EntryStart[static_cast<size_t>(first)]) return c.Fail(head2 + " is not the first line of an entry");
    if (first > c.LastTerminator) return c.Fail(head2 + ": its lines run past the end of " + LineFileName);
  }
  return true;
}

bool LeanWalk(LeanCheck& c, int32_t page, int depth) {
  static const uint16_t recSize = IndexRecordSize(TitleKeyLength);
  if (page < 1 || page >= c.IdxRecords) return c.Fail(In(IndexFileName) + DamageText(DamageSite::PageOutOfRange, page));
  if (depth >= TrailDepth) return c.Fail(In(IndexFileName) + DamageText(DamageSite::WalkTooDeep, page));
  std::vector<uint8_t> img(recSize);
  if (c.Seen[static_cast<size_t>(page)] || !ReadRaw(c.Idx, page, img.data()))
    return c.Fail(In(IndexFileName) + "page " + Num(page) + " is repeated or cannot be read");
  c.Seen[static_cast<size_t>(page)] = true;
  const uint8_t* p = img.data();
  int count = p[PageItemCount];
  int32_t left = GetInt32(p + PageLeftPage);
  if (count < 1 || count > PageItems) return c.Fail(In(IndexFileName) + DamageText(DamageSite::PageItemCount, page, count));
  bool leaf = left == 0;
  if (leaf && c.LeafDepth < 0) c.LeafDepth = depth;
  if (leaf && c.LeafDepth != depth) return c.Fail(In(IndexFileName) + "leaf page " + Num(page) + " at another level");
  if (!leaf && (left == page || !LeanWalk(c, left, depth + 1)))
    return c.Fail(In(IndexFileName) + DamageText(DamageSite::PageChildIsItself, page, 0, 0));
  uint8_t rec[EntryRecordSize];
  for (int i = 1; i <= count; i++) {
    const uint8_t* item = FileItemAt(p, i, TitleKeyLength);
    int32_t r = GetInt32(item + ItemRecNo), right = GetInt32(item + ItemRightPage);
    int len = item[ItemKey];
    if (len > TitleKeyLength) return c.Fail(In(IndexFileName) + DamageText(DamageSite::PageKeyLength, page, len, i));
    if (leaf != (right == 0)) return c.Fail(In(IndexFileName) + DamageText(DamageSite::PageMixedChildren, page, 0, i));
    std::string key(reinterpret_cast<const char*>(item + ItemKey + 1), static_cast<size_t>(len));
    if (c.Keys > 0 && !(c.LastKey < key))
      return c.Fail(In(IndexFileName) + DamageText(DamageSite::KeyNotAbove, page) + " (" + key + ")");
    if (r < 1 || r >= c.DatRecords || !c.Live[static_cast<size_t>(r)])
      return c.Fail(In(IndexFileName) + "key " + key + " points to record " + Num(r) + ", which holds no entry");
    if (c.Keyed[static_cast<size_t>(r)]) return c.Fail(In(IndexFileName) + "record " + Num(r) + " has two keys");
    c.Keyed[static_cast<size_t>(r)] = true;
    if (!ReadRaw(c.Dat, r, rec) || std::string(reinterpret_cast<const char*>(rec + 1), rec[0]) != key)
      return c.Fail(In(IndexFileName) + "key " + key + " points to the record of another title");
    c.LastKey = key;
    c.Keys++;
    c.TitleBytes += len;
    if (!leaf && (right == page || !LeanWalk(c, right, depth + 1)))
      return c.Fail(In(IndexFileName) + DamageText(DamageSite::PageChildIsItself, page, 0, i));
  }
  return true;
}

bool LeanIndexFile(LeanCheck& c) {
  const uint16_t recSize = IndexRecordSize(TitleKeyLength);
  Header head;
  if (!LeanOpen(c, c.Idx, IndexFileName, recSize, c.IdxRecords, head)) return false;
  if (head.RecordSize != recSize)
    return c.Fail(In(IndexFileName) + "header holds record size " + Num(head.RecordSize) + ", not " + Num(recSize));
  if (c.IdxRecords < 1)  // the header's fields, not a whole page of them: the engine refuses it
    return c.Fail(In(IndexFileName) + DamageText(DamageSite::NoHeaderRecord, 0));
  c.Seen.assign(static_cast<size_t>(std::max(c.IdxRecords, 1)), false);
  c.Seen[0] = true;
  std::vector<uint8_t> img(recSize);
  int32_t freeCount = 0;
  for (int32_t r = head.FreeHead; r != -1; r = GetInt32(img.data())) {
    if (r < 1 || r >= c.IdxRecords || c.Seen[static_cast<size_t>(r)])
      return c.Fail(In(IndexFileName) + "the free list leaves the file or loops at page " + Num(r));
    c.Seen[static_cast<size_t>(r)] = true;
    freeCount++;
    if (!ReadRaw(c.Idx, r, img.data())) return c.Fail(In(IndexFileName) + "page " + Num(r) + " cannot be read");
  }
  if (freeCount != head.FreeCount)
    return c.Fail(In(IndexFileName) + "free count " + Num(head.FreeCount) + " but " + Num(freeCount) +
                  " pages on the free list");
  c.Keyed.assign(c.Live.size(), false);
  int32_t root = head.TreeRoot;
  if (root != 0 && !LeanWalk(c, root, 0)) return false;
  for (int32_t r = 1; r < c.IdxRecords; r++)
    if (!c.Seen[static_cast<size_t>(r)]) return c.Fail(In(IndexFileName) + "page " + Num(r) + " is neither in the tree nor free");
  for (size_t r = 1; r < c.Live.size(); r++)
    if (c.Live[r] && !c.Keyed[r]) return c.Fail(In(DataFileName) + "record " + Num(static_cast<long long>(r)) + " has no key");
  return true;
}

}  // namespace

bool CheckArchiveLean(std::string& problem, int64_t* titleBytes) {
  LeanCheck c;
  bool ok = LeanLineFile(c) && LeanDataFile(c) && LeanIndexFile(c);
  if (c.Dat.Fd >= 0) DosClose(c.Dat);
  if (c.Idx.Fd >= 0) DosClose(c.Idx);
  problem = c.Problem;
  if (titleBytes) *titleBytes = c.TitleBytes;
  return ok;
}

std::string StaleSourceWarning() {
  struct stat txt, dat;
  if (stat(SourceFileName, &txt) != 0 || stat(DataFileName, &dat) != 0) return "";
  bool newer = txt.st_mtim.tv_sec != dat.st_mtim.tv_sec ? txt.st_mtim.tv_sec > dat.st_mtim.tv_sec
                                                        : txt.st_mtim.tv_nsec > dat.st_mtim.tv_nsec;
  return newer ? std::string(SourceFileName) + " is newer than " + DataFileName + ": the archive may not hold its last changes (rebuild it)" : "";
}
