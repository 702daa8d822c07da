// Entry lookup: turns a title into an entry ready to show, with a random fallback entry for a title
// that is not in the archive and now and then the network message first. The caller owns the entry
// record and both lists (initialised); the lookup clears and refills the lists. The archive must
// have been connected (connect.h) before a lookup.
#pragma once
#include <cstdint>
#include <string>

#include "viewer/browser/linelist.h"

// One data record of VAGA.DAT, 80 bytes on disk:
//   offset  width  field
//        0      1  Title length, 1 .. 75
//        1     75  Title characters (CP437; bytes past the length carry no meaning)
//       76      4  FirstLine: signed 32-bit little-endian record number in VAGA.STR
struct EntryRecord {
  std::string Title;      // at most 75 characters
  int32_t FirstLine = 0;
};
constexpr uint16_t EntryRecordSize = 80;
constexpr uint8_t EntryKeyLength = 75;

// The fallback titles, in the order of their random ranges (1-30, 31-60, 0 and 61-99).
extern const char* const FallbackTitles[3];

// True when line has at least 2 characters and begins with "#".
bool IsReferenceLine(const std::string& line);
// Fills entry (found record, else a fallback's record), text list and reference list (both cleared
// first). When neither the title nor the fallback is found, both lists are left empty and the
// entry is unchanged. An input/output error on VAGA.STR ends the program with the run-time error.
void LookUpEntry(EntryRecord& entry, LineList& text, LineList& refs);
