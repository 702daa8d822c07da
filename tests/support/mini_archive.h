// Fixtures of the browser tests. A small archive written straight through the file layer and the
// table calls, without the builder, so that a test controls every stored byte (a form feed inside
// a line, "##", an entry without lines): files in the current directory, which the caller deletes;
// InitEngine must have run. Line lists made from texts, which the caller clears, and read back.
#pragma once
#include <string>
#include <vector>

#include "archive/records.h"
#include "viewer/browser/linelist.h"

struct MiniEntry {
  std::vector<std::string> Titles;  // CP437, keyed exactly as given
  std::vector<std::string> Lines;   // CP437, at most 75 characters each
};

// base.STR (each entry's lines then the terminator), base.DAT and base.IDX.
void WriteMiniArchive(const std::vector<MiniEntry>& entries, const std::string& base = ArchiveBaseName);
// base.FTS, the search index of the archive WriteMiniArchive writes for the same entries (every
// title taken as stored), stamped with the sizes of the three files as they are.
void WriteMiniSearchIndex(const std::vector<MiniEntry>& entries, const std::string& base = ArchiveBaseName);
// Deletes the three archive files, the search index and VORBEX.ERR where they exist.
void RemoveArchiveFiles(const std::string& base = ArchiveBaseName);
// The file descriptors the process holds open.
int OpenDescriptorCount();

// The texts "Riga 1" .. "Riga n".
std::vector<std::string> Numbered(int n);
// A new list holding texts in order; the caller clears it.
LineList MakeLineList(const std::vector<std::string>& texts);
// Every text of the list in order, read through a copy of its header.
std::vector<std::string> LineTexts(LineList list);
