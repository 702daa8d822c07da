// The archive inspection tool's work: reads VAGA.STR, VAGA.DAT and VAGA.IDX of the current
// directory, writes them in readable form (UTF-8) and checks the archive's invariants: every
// FirstLine the first line of an entry, whose lines end at a terminator inside the line file, every
// key with the one record whose Title it is, the tree sound, and every reference naming a stored
// title. Files are parsed from their raw bytes with every number range-checked; the engine opens
// them (for reading only) once they look sound. Nothing is ever written. One cause gives one
// problem: a file that cannot be read is reported once, and the checks that need it are skipped
// with a note saying so.
// InitEngine must have run; no table may be open.
#pragma once
#include <string>
#include <vector>

struct DumpResult {
  std::string Text;                  // the report, UTF-8, LF line ends
  std::vector<std::string> Problems; // one CP437 line per broken invariant, dangling ones included
  std::vector<std::string> Warnings; // those of Problems that are only warnings: references to a
                                     // title not stored, which the viewer's fallback handles
  std::vector<std::string> Dangling; // titles named by a reference but not stored (CP437)
  int Entries = 0;                   // runs of VAGA.STR up to a terminator that a title reaches (all
                                     // of them when VAGA.DAT cannot be read), as the builder counts
  int Keys = 0;                      // keys met walking the index
};

// full: every record and page; otherwise only the summary and the problems. A VAGA.FTS beside the
// archive is checked too (FTS5's integrity check, its stamp, the same entries as the archive).
// strict: the summary says that the warnings fail the check. Titles in the report are quoted, their
// ends visible; a problem or warning about an entry names it by its first title.
DumpResult DumpArchive(bool full, bool strict = false);

// The titles (CP437) of the entries that match the query, best first, by the index or the scan.
// Returns 0 when something was found, 1 when nothing was, 2 when the archive could not be read
// (why says so). note: why a VAGA.FTS that is there was not used, else empty.
int SearchArchive(const std::string& utf8Query, std::vector<std::string>& titles, std::string& why,
                  std::string& note);

// The check an export runs: the three files read raw, record by record, keeping a few bits per
// record and no line: every line record's length, every FirstLine the first line of an entry that
// ends inside the line file, the data file's header and free list, the tree walked page by page
// (keys ascending, each the title of the one live record it points to, every live record keyed,
// every page in the tree or free). False with the first problem (CP437) when the archive is not
// sound; references are not looked at. titleBytes, when given: the bytes of all the keys. Nothing
// is written.
bool CheckArchiveLean(std::string& problem, int64_t* titleBytes = nullptr);

// A warning (CP437) when VAGA.TXT in the current folder is newer than VAGA.DAT, else empty.
std::string StaleSourceWarning();
