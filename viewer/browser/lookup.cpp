// Entry lookup: the exact read of the title, a random fallback title when it is missing, and the
// entry's lines from VAGA.STR sorted into text lines and references up to the entry terminator
// (the records' layouts are in archive/records.h).
#include "viewer/browser/lookup.h"

#include "console/system.h"
#include "engine/engine.h"
#include "ground/program.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/places.h"

namespace {

// Reads the entry record of key; false (entry unchanged) when the key is not in the archive.
bool ReadEntry(const std::string& title, EntryRecord& entry) {
  Table& t = *Browser.ArchiveTable;
  if (!IndexIsOpen(t)) return false;  // table files missing at "Collega"
  uint8_t rec[EntryRecordSize];
  std::string key = title.substr(0, TitleKeyLength);
  VXRead(t, rec, key, /*exact=*/true);
  if (!Engine.EngineOK) return false;
  UnpackEntry(rec, entry);
  return true;
}

const char* FallbackTitle(int32_t r) {
  if (r >= 1 && r <= 30) return FallbackTitles[0];
  if (r >= 31 && r <= 60) return FallbackTitles[1];
  return FallbackTitles[2];
}

// The next line of the line file; an input/output error ends the program with the run-time error.
std::string NextLine(DosFile& f) {
  std::string line;
  if (int code = ReadLineRecord(f, line)) RuntimeError(code, "read", GuideFileName(f.Name));
  return line;
}

}  // namespace

void LookUpEntry(EntryRecord& entry, LineList& text, LineList& refs) {
  if (Random(100) < 5 && Browser.NetworkMessage) Browser.NetworkMessage();
  bool found = ReadEntry(entry.Title, entry);
  if (!found) found = ReadEntry(FallbackTitle(Random(100)), entry);
  ClearLineList(refs);
  ClearLineList(text);
  if (!found) return;  // neither the title nor the fallback: an empty entry
  DosFile& f = Browser.LineFile;
  if (int code = DosSeek(f, entry.FirstLine)) RuntimeError(code, "read", GuideFileName(f.Name));
  for (std::string line = NextLine(f); !IsTerminatorLine(line); line = NextLine(f)) {
    if (IsReferenceLine(line)) {
      AppendLine(refs, line.substr(1));
    } else {
      AppendLine(text, line);
    }
  }
}

bool IsTitleInGuide(const std::string& title) {
  EntryRecord scratch;
  return ReadEntry(title, scratch);
}
