// The archive inspection tool's work: reads VAGA.STR, VAGA.DAT and VAGA.IDX of the current
// directory, writes them in readable form (UTF-8) and checks the archive's invariants: every
// FirstLine the first line of an entry, whose lines end at a terminator inside the line file, every
// key with the one record whose Title it is, the tree sound, and every reference naming a stored
// title. Files are parsed from their raw bytes with every number range-checked; the engine opens
// them (for reading only) once they look sound. Nothing is ever written.
// InitEngine must have run; no table may be open.
#pragma once
#include <string>
#include <vector>

struct DumpResult {
  std::string Text;                  // the report, UTF-8, LF line ends
  std::vector<std::string> Problems; // one CP437 line per broken invariant, dangling ones included
  std::vector<std::string> Dangling; // titles named by a reference but not stored (CP437)
  int Entries = 0;                   // terminators in VAGA.STR
  int Keys = 0;                      // keys met walking the index
};

// full: every record and page; otherwise only the summary and the problems.
DumpResult DumpArchive(bool full);
