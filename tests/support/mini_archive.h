// Writes a small archive straight through the file layer and the table calls, without the
// builder, so that browser tests control every stored byte (a form feed inside a line, "##", an
// entry without lines). Files are written in the current directory; the caller deletes them.
// InitEngine must have run.
#pragma once
#include <string>
#include <vector>

struct MiniEntry {
  std::vector<std::string> Titles;  // CP437, keyed exactly as given
  std::vector<std::string> Lines;   // CP437, at most 75 characters each
};

// base.STR (each entry's lines then the terminator), base.DAT and base.IDX.
void WriteMiniArchive(const std::vector<MiniEntry>& entries, const std::string& base = "VAGA");
// Deletes the three archive files and VORBEX.ERR where they exist.
void RemoveArchiveFiles(const std::string& base = "VAGA");
// The file descriptors the process holds open.
int OpenDescriptorCount();
