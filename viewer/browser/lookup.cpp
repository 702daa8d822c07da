// Entry lookup: the exact read of the title, a random fallback title when it is missing, and the
// entry's lines from VAGA.STR sorted into text lines and references up to the entry terminator.
//
// A record of VAGA.STR, 76 bytes:
//   offset  width  field
//        0      1  length of the line, 0 .. 75
//        1     75  the line's characters (CP437; bytes past the length carry no meaning)
// The terminator is the line holding one form feed (0x0C).
#include "viewer/browser/lookup.h"

#include <cstring>

#include "console/system.h"
#include "engine/fatal.h"
#include "ground/program.h"
#include "viewer/browser/connect.h"

const char* const FallbackTitles[3] = {"Zorn", "Ondessa", "Spazzolino da denti"};

namespace {

const std::string EntryTerminator(1, '\x0C');

// Reads the entry record of key; false (entry unchanged) when the key is not in the archive.
bool ReadEntry(const std::string& title, EntryRecord& entry) {
  Table& t = Browser.ArchiveTable;
  if (!DosIsOpen(t.Index.File.OsFile)) return false;  // table files missing at "Collega"
  uint8_t rec[EntryRecordSize];
  std::string key = title.substr(0, EntryKeyLength);
  VXRead(t, rec, key, /*exact=*/true);
  if (!Engine.EngineOK) return false;
  size_t len = rec[0] > EntryKeyLength ? EntryKeyLength : rec[0];
  entry.Title.assign(reinterpret_cast<const char*>(rec + 1), len);
  entry.FirstLine = GetInt32(rec + 76);
  return true;
}

const char* FallbackTitle(int32_t r) {
  if (r >= 1 && r <= 30) return FallbackTitles[0];
  if (r >= 31 && r <= 60) return FallbackTitles[1];
  return FallbackTitles[2];
}

std::string ReadLineRecord(DosFile& f) {
  uint8_t rec[LineRecordSize];
  int moved = 0;
  if (int code = DosRead(f, rec, moved)) RuntimeError(code, "read", f.Name);
  if (moved != 1) RuntimeError(100, "read", f.Name);
  size_t len = rec[0] > 75 ? 75 : rec[0];
  return std::string(reinterpret_cast<const char*>(rec + 1), len);
}

}  // namespace

bool IsReferenceLine(const std::string& line) { return line.size() >= 2 && line[0] == '#'; }

void LookUpEntry(EntryRecord& entry, LineList& text, LineList& refs) {
  if (Random(100) < 5 && Browser.NetworkMessage) Browser.NetworkMessage();
  bool found = ReadEntry(entry.Title, entry);
  if (!found) found = ReadEntry(FallbackTitle(Random(100)), entry);
  ClearLineList(refs);
  ClearLineList(text);
  if (!found) return;  // neither the title nor the fallback: an empty entry
  DosFile& f = Browser.LineFile;
  if (int code = DosSeek(f, entry.FirstLine)) RuntimeError(code, "read", f.Name);
  for (std::string line = ReadLineRecord(f); line != EntryTerminator; line = ReadLineRecord(f)) {
    if (IsReferenceLine(line)) {
      AppendLine(refs, line.substr(1));
    } else {
      AppendLine(text, line);
    }
  }
}
