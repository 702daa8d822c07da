// Archive fixtures: build a small archive from a source text in the current directory (in-process,
// through the builder's own conversion), run the real builder or archive-dump binary in a directory,
// and read an archive back (line records, data records, index keys). Everything works on files of
// the current or the given directory; nothing stays open between calls.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes cp437Source as VAGA.TXT in the current directory and converts it as the builder does,
// after starting the engine afresh (no table may be open). Returns the builder's console lines
// (UTF-8, LF). The source must convert without trouble: a grammar failure ends the program.
std::string BuildArchiveFrom(const std::string& cp437Source);

struct ProgramRun {
  std::string Output;  // standard output
  int ExitCode = -1;
  std::string Errors;  // standard error
};
// Runs VAGA_BIN_DIR/<program> <args> in dir with standard input from /dev/null and the speaker on
// SDL's dummy driver.
ProgramRun RunProgramIn(const std::string& dir, const std::string& program, const std::string& args = "");
// An empty directory of that name below the current one (removed first if present).
std::string FreshDirectory(const std::string& name);

// The line records of dir/VAGA.STR as lines ("\f" for a terminator).
std::vector<std::string> StoredLines(const std::string& dir = ".");
struct StoredEntry {
  std::string Title;
  int32_t FirstLine;
};
// The data records of dir/VAGA.DAT after its header, in record order.
std::vector<StoredEntry> StoredEntries(const std::string& dir = ".");
// Every key of dir/VAGA.IDX in key order with its record number, walked through the engine
// (ResetPosition, NextKey); restarts the engine first.
std::vector<std::pair<std::string, int32_t>> StoredKeys(const std::string& dir = ".");
