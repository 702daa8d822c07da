// Whose index it is: the archive a VAGA.FTS was built from, as its stamp records it and as an open
// archive shows it, and the one rule that says they are the same. Cheap on both sides: the three
// files' sizes, the title count (the data file's records) and the first and last keys (a cursor at
// each end of the index), never a walk of every key. Plain values.
#pragma once
#include <cstdint>
#include <string>

#include <vector>

#include "archive/entries.h"
#include "engine/engine.h"

struct ArchiveStamp {
  int64_t LineFileSize = -1, DataFileSize = -1, IndexFileSize = -1;
  int64_t Titles = -1;
  std::string FirstKey, LastKey;  // CP437
};

// The stamp of the open archive: t (both parts open) and the line file lineFd.
ArchiveStamp StampOfArchive(Table& t, int lineFd);
// The rule: the index belongs to the archive when every field agrees.
bool StampMatches(const ArchiveStamp& archive, const ArchiveStamp& recorded);
// The size of the file, its name matched without regard to ASCII case as the file layer matches
// it; -1 when there is none.
int64_t FileSizeOf(const std::string& path);
// The path of the entry of folder named name in any ASCII case (the exact name first); empty when
// there is none.
std::string CaselessPath(const std::string& folder, const std::string& name);

// Every key of the open table with its record's FirstLine, grouped by entry: the titles the search
// and its check walk. A damaged record number is the engine's fatal report.
std::vector<EntryTitles> CollectTitles(Table& t);
