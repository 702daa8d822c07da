// The archive connection: opens the table and the line file for reading only (the viewer never
// writes a byte of its archive), reads every key of the index into the IndexList, and closes again
// only what is open, so that a "Collega" whose table files were missing ends the run cleanly and a
// repeated "Collega" uses up neither handles nor memory.
#include "viewer/browser/connect.h"

#include "ground/program.h"
#include "viewer/browser/places.h"

BrowserState Browser;

namespace {

// A build moves its three new files into place under an exclusive lock of their folder; opening
// them under a shared one sees the old archive or the new one, never a mix. The wait is short (a
// landing is three renames); when it runs out, or the folder cannot be locked, the files are
// opened all the same.
constexpr int LandingWaitMs = 500;

std::string FolderOf(const std::string& base) {
  size_t slash = base.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : base.substr(0, slash);
}

// The folder's lock, let go at every way out of the open: also when the open ends the program by
// an unwinding end (a harness's, a test's) from inside the lock, so no descriptor is left behind.
struct HeldLock {
  DosLock Lock;
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { DosUnlock(Lock); }
};

}  // namespace

void NoteUnusedSearchIndex() {
  const std::string& why = Browser.Search.Unused;
  if (why.empty() || !EndNote().empty()) return;
  SetEndNote(GuideFileName(Browser.ArchiveBase + SearchIndexExtension) + " not used, " + why + ": searches read " +
             GuideFileName(Browser.ArchiveBase + LineFileExtension));
}

void CloseArchive() {
  CloseGuideSearch(Browser.Search);
  CloseOpenParts(*Browser.ArchiveTable);  // after a failed open, only the data file may be open
  if (DosIsOpen(Browser.LineFile)) {
    if (int code = DosClose(Browser.LineFile)) RuntimeError(code, "close", GuideFileName(Browser.LineFile.Name));
  }
}

void ConnectArchive() {
  const std::string base = Browser.ArchiveBase;
  LineList& indexList = Browser.IndexList;
  bool& connected = Browser.Connected;
  if (connected) {
    CloseArchive();
    ClearLineList(indexList);
  }
  Table& t = *Browser.ArchiveTable;
  HeldLock held;
  DosLock& landing = held.Lock;
  DosLockFolder(landing, FolderOf(base), /*shared=*/true, LandingWaitMs);
  // A landing a killed builder left: neither the old guide nor the new, a guide that cannot be
  // opened, and nothing of it is read.
  if (LandingRecordIn(FolderOf(base))) {
    DosUnlock(landing);
    NoteUnopenedLanding();
    Browser.Unopened = true;
    connected = true;
    InitPackedLineList(indexList);
    return;
  }
  VXOpen(t, base + DataFileExtension, EntryRecordSize, base + IndexFileExtension, TitleKeyLength,
         FileAccess::ReadOnly);
  // A table that cannot be opened gives an empty guide; the user learns why when the program ends.
  if (!DataIsOpen(t)) {
    NoteUnopenedGuide(GuideFileName(base + DataFileExtension), Engine.EngineError);
  } else if (!IndexIsOpen(t)) {
    NoteUnopenedGuide(GuideFileName(base + IndexFileExtension), Engine.EngineError);
  } else {
    NoteUnopenedGuide("", 0);
  }
  Browser.Unopened = !DataIsOpen(t) || !IndexIsOpen(t);
  if (int code = DosReset(Browser.LineFile, base + LineFileExtension, LineRecordSize, /*readOnly=*/true)) {
    SetEndNote("");  // the run-time error says what went wrong
    RuntimeError(code, "open", GuideFileName(base + LineFileExtension));
  }
  // The search of the same landing: the index is judged against the files just opened.
  if (IndexIsOpen(t)) OpenGuideSearch(Browser.Search, t, Browser.LineFile.Fd, FolderOf(base));
  DosUnlock(landing);
  connected = true;
  InitPackedLineList(indexList);
  if (!IndexIsOpen(t)) return;  // an index that was never opened yields no key
  KeyCursor c;
  for (bool more = CursorFirst(c, t); more; more = CursorNext(c)) AppendLine(indexList, c.Key);
  NoteUnusedSearchIndex();
}

void ResetBrowser() {
  CloseGuideSearch(Browser.Search);
  DropTable(*Browser.ArchiveTable);
  DosDrop(Browser.LineFile);
  ClearLineList(Browser.IndexList);
  Browser = BrowserState{};
}
