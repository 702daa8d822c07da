// The guide read as the search sees it: entries, each its titles (in the order they were stored)
// and its text lines (references and the terminator left out), in the order of VAGA.STR. Both the
// index writer and the scan go through here, so they see the same entries. Plain values; the
// caller owns the table and the line file, which must be open; nothing here ends the program.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

struct TitleGroup {
  int32_t FirstLine = 0;            // the entry's first record in VAGA.STR
  std::vector<std::string> Titles;  // CP437, in the order of their data records
};

struct GuideEntry {
  int32_t FirstLine = 0;
  const std::vector<std::string>* Titles = nullptr;  // the group's, valid during the call
  std::vector<std::string> Lines;                    // the text lines, CP437
};

// What the walk of the keys saw besides the groups: the number of keys, the first and the last.
struct KeyWalk {
  int64_t Keys = 0;
  std::string FirstKey, LastKey;
};

// Every key of the table (open, its index too) with its record's FirstLine, grouped by entry and
// sorted by FirstLine; true. A damaged record number is the engine's fatal report.
bool CollectTitles(Table& t, std::vector<TitleGroup>& groups, KeyWalk& walk);
// Reads the line file (descriptor fd, from its first record) and calls each for every entry that
// has titles, in file order. False when the file cannot be read; a group whose FirstLine is past
// the end or inside another entry is never called.
bool ForEachEntry(int fd, const std::vector<TitleGroup>& groups, const std::function<void(const GuideEntry&)>& each);
