// Entry lookup: turns a title into an entry ready to show, with a random fallback entry for a title
// that is not in the archive and now and then the network message first. The caller owns the entry
// record and both lists (initialised); the lookup clears and refills the lists. The archive must
// have been connected (connect.h) before a lookup.
#pragma once
#include <string>

#include "archive/records.h"
#include "viewer/browser/linelist.h"

// Fills entry (found record, else a fallback's record), text list and reference list (both cleared
// first). When neither the title nor the fallback is found, both lists are left empty and the
// entry is unchanged. An input/output error on VAGA.STR ends the program with the run-time error.
void LookUpEntry(EntryRecord& entry, LineList& text, LineList& refs);
// True when the archive holds title exactly (its first 75 characters, as a lookup reads it). No
// random draw, no network message.
bool IsTitleInGuide(const std::string& title);
