// The archive connection and the archive state of the whole run: the Connected flag, the table of
// VAGA.DAT and VAGA.IDX (held by its engine handle), the line file VAGA.STR and the IndexList of
// every title. Browser owns all four; CloseArchive (shutdown, or a repeated "Collega") closes only
// the files that are open. Callers must never close the table or the line file themselves, nor
// clear Browser.IndexList.
#pragma once
#include <string>

#include "archive/records.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "search/search.h"
#include "viewer/browser/linelist.h"

struct BrowserState {
  bool Connected = false;  // true once "Collega" has run; never set back
  bool Unopened = false;   // the last "Collega" could not open the table: the run ends with 1
  TableHandle ArchiveTable = NewTable();  // VAGA.DAT (EntryRecords) with VAGA.IDX (titles as keys)
  DosFile LineFile;        // VAGA.STR (LineRecords), read-only
  LineList IndexList;      // every title in key order
  GuideSearch Search;      // VAGA.FTS when it is sound and this archive's, and the scan's titles
  // The network message that a lookup shows now and then, set by the viewer's main program (the
  // notices live above the browser); none: the draw is made and nothing is shown.
  void (*NetworkMessage)() = nullptr;
  // Where the guide is (viewer/browser/places.h): the base name "Collega" is given, with a folder
  // when the guide's folder could not be entered, and the folder entered, for messages (empty:
  // the user's current folder).
  std::string ArchiveBase = ArchiveBaseName;
  std::string GuideFolder;
  std::string GuideWhy;  // why that folder: "named by --guide" and the like; empty when not known
};
extern BrowserState Browser;

// "Collega" of the guide named by Browser.ArchiveBase: opens base.DAT / base.IDX (EngineOK not
// examined) and base.STR for reading only with the sizes of archive/records.h, sets
// Browser.Connected and fills Browser.IndexList with every key of the index; opens base.FTS, the search index, read-only when it is
// this archive's (one that is there but not used is named in the end note, unless another note
// stands). A second call first closes the archive and frees the old
// list. A VAGA.STR that cannot be opened ends the program with the run-time error; a table that
// cannot be opened sets Browser.Unopened and leaves the end note of NoteUnopenedGuide
// (viewer/browser/places.h).
void ConnectArchive();
// Names the search index that is there but not used, and why, in the end note (unless another
// note stands); nothing when it is used or absent.
void NoteUnusedSearchIndex();
// Shutdown: closes the table (or the part of it that is open), then the line file, writing nothing;
// nothing when not connected. An error closing the line file ends the program with the run-time error.
void CloseArchive();
// For a run cut short (tests): drops whatever the archive left open, writing nothing, frees the
// index list and returns Browser to its start state.
void ResetBrowser();
