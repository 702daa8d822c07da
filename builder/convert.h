// The builder: turns VAGA.TXT into VAGA.STR, VAGA.DAT and VAGA.IDX in the current directory in one
// pass. Owns Builder, the state of one run (the three open files and the conversion's counters);
// RunBuilder opens and closes all of it. The engine must have been started (InitEngine) first.
// ConversionTrouble and every input/output error end the program; nothing is handed back.
// The source's lines are told apart by builder/grammar.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/records.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "search/search.h"

struct BuilderState {
  DosText Source;                    // VAGA.TXT
  DosFile LineFile;                  // VAGA.STR
  LineBlock Lines;                   // line records not yet written to it
  TableHandle Archive = NewTable();  // VAGA.DAT with VAGA.IDX
  std::string Line;                  // the line last read
  long LineNumber = 0;               // its number in the source, from 1
  int32_t LineCount = 0;             // LineRecords written so far
  int32_t EntryCount = 0;            // entries closed so far
  EntryRecord Entry;                 // FirstLine set as an entry begins, Title for each title
  bool SearchIndex = true;           // write VAGA.FTS beside the archive (--no-search-index: not)
  SearchIndexWriter Index;           // VAGA.FTS while it is written
  std::vector<std::string> EntryTitles, EntryLines;  // the entry being converted, for the index
  int32_t EntryFirstRecord = 0;                      // the data record of its first stored title
};
extern BuilderState Builder;

// The whole program: open the source, then, in the private folder of the build made aside, create
// VAGA.STR, delete the data and index files (a missing one is not an error), open or create the
// table, convert (filling the search index VAGA.FTS entry by entry, unless Builder.SearchIndex is
// false), close everything, and move the files into place. Returns after a
// conversion without trouble.
void RunBuilder();
// The one pass over the source; the files must be open. Prints a line per title and the count.
void ConvertSource();
// Prints the two failure lines; at a line of the source (from 1), adds error there and the
// findings of the titles; closes the table and the source and fails the build (the archive that
// was in the folder stays as it was). Without a line (the table could not be made), the close of
// the table ends the program through the fatal report.
[[noreturn]] void ConversionTrouble(long line = 0, const std::string& error = "");
// Prints the findings and the failed build's summary and ends the program with code 1.
[[noreturn]] void FailBuild();
// For a run cut short (tests): drops the files a run left open, writing nothing, and returns
// Builder to its start state.
void ResetBuilder();
