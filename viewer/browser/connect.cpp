// The archive connection: opens the table and the line file for reading only (the viewer never
// writes a byte of its archive), reads every key of the index into the IndexList, and closes again
// only what is open, so that a "Collega" whose table files were missing ends the run cleanly and a
// repeated "Collega" uses up neither handles nor memory.
#include "viewer/browser/connect.h"

#include "engine/fatal.h"
#include "ground/program.h"
#include "viewer/browser/places.h"

BrowserState Browser;

namespace {

bool IndexOpen(const Table& t) { return DosIsOpen(t.Index.File.OsFile); }
bool DataOpen(const Table& t) { return DosIsOpen(t.Data.OsFile); }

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

}  // namespace

void CloseArchive() {
  Table& t = Browser.ArchiveTable;
  if (DataOpen(t) && IndexOpen(t)) {
    VXClose(t);
  } else if (DataOpen(t)) {
    CloseFile(t.Data);  // the index could not be opened: only the data file is open
  }
  if (DosIsOpen(Browser.LineFile)) {
    if (int code = DosClose(Browser.LineFile)) RuntimeError(code, "close", GuideFileName(Browser.LineFile.Name));
  }
}

void ConnectArchive(const std::string& base, LineList& indexList, bool& connected) {
  if (connected) {
    CloseArchive();
    ClearLineList(indexList);
  }
  Table& t = Browser.ArchiveTable;
  DosLock landing;
  DosLockFolder(landing, FolderOf(base), /*shared=*/true, LandingWaitMs);
  VXOpen(t, base + DataFileExtension, EntryRecordSize, base + IndexFileExtension, TitleKeyLength,
         FileAccess::ReadOnly);
  // A table that cannot be opened gives an empty guide; the user learns why when the program ends.
  if (!DataOpen(t)) {
    NoteUnopenedGuide(GuideFileName(base + DataFileExtension), Engine.EngineError);
  } else if (!IndexOpen(t)) {
    NoteUnopenedGuide(GuideFileName(base + IndexFileExtension), Engine.EngineError);
  } else {
    NoteUnopenedGuide("", 0);
  }
  Browser.Unopened = !DataOpen(t) || !IndexOpen(t);
  if (int code = DosReset(Browser.LineFile, base + LineFileExtension, LineRecordSize, /*readOnly=*/true)) {
    SetEndNote("");  // the run-time error says what went wrong
    RuntimeError(code, "open", GuideFileName(base + LineFileExtension));
  }
  DosUnlock(landing);
  connected = true;
  InitLineList(indexList);
  if (!IndexOpen(t)) return;  // an index that was never opened yields no key
  ResetPosition(t.Index);
  int32_t recNo = 0;
  std::string key;
  NextKey(t.Index, recNo, key);
  while (Engine.EngineOK) {
    AppendLine(indexList, key);
    NextKey(t.Index, recNo, key);
  }
  ResetPosition(t.Index);
}
