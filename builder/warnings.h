// Warnings for the author of VAGA.TXT, added to the findings (builder/findings.h) at their line
// and column; they never change what is stored. Two passes read the whole source anew in flat
// memory, whatever the conversion did: one before the conversion (each line alone, and where the
// grammar stands, so that a last line that is lost is named), one after it on the open table
// (references, repeated titles, fallback entries), also when the conversion failed. Owns AuthorWarnings; the encoding must have been decided
// (PrepareSource) before either pass, and the second must follow a conversion that noted its refusals.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/engine.h"
#include "ground/dosfile.h"

struct AuthorWarningsState {
  DosText Source;                        // VAGA.TXT read again; open only during a pass
  std::map<std::string, long> Repeated;  // titles the conversion found already keyed, with the
                                         // line of their first use once the second pass met it
};
extern AuthorWarningsState AuthorWarnings;
// For a run cut short (tests): drops the source when open and forgets the repeated titles.
void ResetAuthorWarnings();

// Warns about single lines: cut lines and titles, titles with leading or trailing spaces, control
// characters, typographic characters written in their plain form, a form feed alone, "@" or "#"
// alone, a Ctrl-Z before the end of the file, a last line that holds what the guide then lacks
// (not where the conversion fails: it says so itself). Forgets the repeated titles of an
// earlier run. Returns 0 or the DOS code of a read that failed.
int WarnAboutLines();
// After the conversion: a guide of no entry is said to be empty.
void WarnAboutEmptyGuide(int32_t entries);
// The conversion refused this title as already keyed.
void NoteRepeatedTitle(const std::string& title);
// After the conversion, with archive open and holding every title: references that name no title
// (with the closest one when one is near), repeated titles with the line of their first use,
// missing fallback entries. Returns 0 or the DOS code of a read that failed.
int WarnAboutTitles(Table& archive);
