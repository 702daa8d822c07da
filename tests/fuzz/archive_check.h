// The invariants of a complete archive, checked on the files VAGA.STR, VAGA.DAT and VAGA.IDX of
// the current directory: the line file whole records ending with a terminator, every key with
// exactly one data record whose Title it is and whose FirstLine lies inside the line file, no data
// record without its key, the tree sound by CheckTree. Restarts the engine; no table may be open.
#pragma once
#include <string>
#include <vector>

struct ArchiveFacts {
  std::vector<std::string> Keys;      // in key order (CP437)
  std::vector<int32_t> FirstLines;    // of each key's record, in key order
  int LineRecords = 0;
  int Terminators = 0;
};

// Empty when every invariant holds; else the first one broken. facts is filled as far as read.
std::string CheckArchive(ArchiveFacts& facts);
