// The build made aside: the builder writes VAGA.STR, VAGA.DAT and VAGA.IDX (and the search index
// VAGA.FTS) under their own names in a private folder next to them (".vaga-build-<pid>", its working folder while it converts) and
// moves them into place only when the conversion ended normally. Every other end (run-time error,
// fatal report, conversion trouble, a signal) removes the private folder with what it holds, so the
// folder the builder was started in keeps its archive byte for byte. One build at a time per folder:
// the build holds an exclusive lock on a file of its own there (".vaga-build.lock", removed at its
// end; one left by a killed builder is harmless), and lands its files under an exclusive lock of the
// folder, which readers take shared while they open the archive.
#pragma once
#include <string>


#include "archive/records.h"
#include "search/search.h"

constexpr const char* BuildLockName = ".vaga-build.lock";

// The files a build makes in its private folder and lands, in the order they land. Made anew:
// lands under its upper-case name, old ones of that name in other cases removed; Rewritten: lands
// under the name the old one had. Every one lands only where no link or other non-plain file is
// in its way.
// Optional: a file the build may not have made (the search index, with --no-search-index); when it
// is missing, the old ones of its name go, as they would describe the old archive.
struct LandedFile {
  const char* Name;
  bool Rewritten;
  bool Optional = false;
};
constexpr LandedFile LandedFiles[] = {{DataFileName, false},
                                      {IndexFileName, false},
                                      {SearchIndexFileName, false, true},
                                      {LineFileName, true}};
constexpr int LandedCount = static_cast<int>(sizeof LandedFiles / sizeof LandedFiles[0]);

// Takes the current folder's build lock, before anything is read or touched but the opening of the
// source: when another builder holds it, the program ends at once with "another build is running
// in this folder" and exit code 1; a lock file that cannot be made is the run-time error. The lock
// goes at every end of the program. A landing that a killed builder left is then finished, with a
// line on standard error; a record no builder wrote ends the build with 1, nothing touched.
void LockBuildFolder();
// After LockBuildFolder: creates the private folder in the current one (first removing those left
// by builders that were killed), makes it the working folder, and arranges its removal at every end
// of the program. VORBEX.ERR is still written in the start folder. A folder that cannot be made is
// the run-time error.
void BeginBuildAside();
// Moves the files of LandedFiles into the start folder (replacing the old ones, whatever the case
// of their names) while holding the folder's lock, returns to the start folder, removes the private
// one and lets go of the build lock. The landing is whole after a kill at any point: each file is
// flushed to the disk, then a landing record naming the moves is written and flushed in the start
// folder (LandingRecordName), the files are moved, the folder flushed, the record removed. A
// builder that finds a record (LockBuildFolder) makes its moves first; a reader refuses a folder
// that holds one. A move that fails is the run-time error, and leaves the record.
void LandBuild();
// The start folder, absolute; empty before LockBuildFolder.
const std::string& StartFolder();
