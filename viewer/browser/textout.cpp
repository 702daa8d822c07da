// The guide as text: the entry read as a lookup reads it, but without the network message, the
// random page numbers or the fallback entry, which belong to the screen; and the titles of the
// index read by the engine's cursor.
#include "viewer/browser/textout.h"

#include "archive/records.h"
#include "engine/engine.h"
#include "ground/cp437.h"
#include "ground/dosfile.h"
#include "ground/program.h"
#include "search/search.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/places.h"

namespace {

constexpr int LandingWaitMs = 500;  // as "Collega" waits for a build that is landing

std::string FolderOf(const std::string& base) {
  size_t slash = base.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : base.substr(0, slash);
}

// The line without blank cells at its right (a blank and the NUL byte both show as one).
std::string TrimRight(const std::string& s) {
  size_t e = s.find_last_not_of(std::string(" \0", 2));
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Ends a reading the line file refused: the guide could not be read.
[[noreturn]] void Unreadable(int code) {
  FailProgram(2, "cannot read " + GuideFileName(Browser.LineFile.Name) + ": " + DosReason(code));
}

// The titles of the entry whose record is recNo: the neighbouring data records with the same
// FirstLine, in record order (the builder stores an entry's titles one after the other).
std::vector<std::string> TitlesOfEntry(int32_t recNo, int32_t firstLine) {
  Table& t = *Browser.ArchiveTable;
  uint8_t rec[EntryRecordSize];
  EntryRecord e;
  int32_t from = recNo;
  for (;;) {
    VXReadRecord(t, from - 1, rec);
    if (!Engine.EngineOK) break;
    UnpackEntry(rec, e);
    if (e.FirstLine != firstLine) break;
    from--;
  }
  std::vector<std::string> titles;
  for (int32_t r = from;; r++) {
    VXReadRecord(t, r, rec);
    if (!Engine.EngineOK) break;
    UnpackEntry(rec, e);
    if (e.FirstLine != firstLine) break;
    titles.push_back(e.Title);
  }
  return titles;
}

// Reads the entry stored under title exactly into e; false when the guide lacks it.
bool ReadStored(const std::string& title, EntryText& e) {
  Table& t = *Browser.ArchiveTable;
  uint8_t rec[EntryRecordSize];
  std::string key = title.substr(0, TitleKeyLength);
  VXRead(t, rec, key, /*exact=*/true);
  if (!Engine.EngineOK) return false;
  EntryRecord entry;
  UnpackEntry(rec, entry);
  e.Titles = TitlesOfEntry(Engine.TableRecNo, entry.FirstLine);
  DosFile& f = Browser.LineFile;
  if (int code = DosSeek(f, entry.FirstLine)) Unreadable(code);
  for (;;) {
    std::string line;
    if (int code = ReadLineRecord(f, line)) Unreadable(code);
    if (IsTerminatorLine(line)) break;
    if (IsReferenceLine(line)) {
      e.References.push_back(line.substr(1));
    } else {
      e.Lines.push_back(TrimRight(line));
    }
  }
  return true;
}

}  // namespace

std::string EntryTextAsUtf8(const EntryText& e) {
  std::string out;
  for (const std::string& t : e.Titles) out += Cp437AsUtf8(t) + "\n";
  out += "\n";
  for (const std::string& l : e.Lines) out += Cp437AsUtf8(l) + "\n";
  if (!e.References.empty()) {
    out += "\nVedi anche:\n";
    for (const std::string& r : e.References) out += Cp437AsUtf8(r) + "\n";
  }
  return out;
}

bool OpenGuideForText(const std::string& base, bool titlesOnly) {
  Table& t = *Browser.ArchiveTable;
  DosLock landing;
  DosLockFolder(landing, FolderOf(base), /*shared=*/true, LandingWaitMs);
  VXOpen(t, base + DataFileExtension, EntryRecordSize, base + IndexFileExtension, TitleKeyLength,
         FileAccess::ReadOnly);
  bool ok = DataIsOpen(t) && IndexIsOpen(t);
  if (!ok) {
    NoteUnopenedGuide(GuideFileName(base + (DataIsOpen(t) ? IndexFileExtension : DataFileExtension)),
                      Engine.EngineError);
  } else if (titlesOnly) {
    DosUnlock(landing);
    Browser.Connected = true;
    return true;
  } else if (int code = DosReset(Browser.LineFile, base + LineFileExtension, LineRecordSize, /*readOnly=*/true)) {
    NoteUnopenedGuide(GuideFileName(base + LineFileExtension), code);
    ok = false;
  }
  if (!ok) {
    CloseOpenParts(t);
    DosUnlock(landing);
    return false;
  }
  OpenGuideSearch(Browser.Search, t, Browser.LineFile.Fd, FolderOf(base));  // the index, when it is this guide's
  DosUnlock(landing);
  Browser.Connected = true;
  NoteUnusedSearchIndex();
  return true;
}

bool ReadEntryText(const std::string& title, EntryText& e) {
  e = EntryText{};
  if (ReadStored(title, e)) return true;
  // The search's best match: only its title is read.
  SearchResults r;
  if (!SearchGuide(Browser.Search, ParseQuery(Cp437AsUtf8(title)), r, 1)) Unreadable(DosReadError);
  const SearchHit* best = ResultAt(Browser.Search, r, 0);
  NoteUnusedSearchIndex();
  return best && ReadStored(best->Title, e);
}

int SearchTitles(const std::string& utf8Query, std::vector<std::string>& titles, std::string& why) {
  titles.clear();
  SearchResults r;
  bool ok = SearchGuide(Browser.Search, ParseQuery(utf8Query), r);
  for (size_t i = 0; ok && i < r.Hits.size(); ++i)
    if (const SearchHit* h = ResultAt(Browser.Search, r, i)) titles.push_back(h->Title);
  NoteUnusedSearchIndex();
  if (!ok) {
    why = "cannot read " + GuideFileName(Browser.LineFile.Name);
    return 2;
  }
  return titles.empty() ? 1 : 0;
}

std::vector<std::string> TitlesStartingWith(const std::string& prefix, size_t most) {
  std::vector<std::string> titles;
  if (prefix.size() > TitleKeyLength) return titles;  // no key is that long
  KeyCursor c;
  for (bool more = CursorSeek(c, *Browser.ArchiveTable, prefix); more && titles.size() < most; more = CursorNext(c)) {
    if (c.Key.compare(0, prefix.size(), prefix) != 0) break;
    titles.push_back(c.Key);
  }
  return titles;
}
