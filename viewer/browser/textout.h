// The guide as text, for a pipe or a file and for the shell's completion: an entry, the titles of
// a search's results, the stored titles that begin with a prefix. Nothing here touches the screen,
// the keyboard, the speaker or the terminal's modes, so it works without a terminal. The archive is
// opened read-only into Browser (connect.h) without its index list; the caller ends the program
// (EndProgram closes nothing of the archive: it was only read).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The lines printed for an entry, CP437: its titles (each its own line), a blank line, its text
// lines without blanks at their right, then, when it has references, a blank line, "Vedi anche:"
// and one reference a line.
struct EntryText {
  std::vector<std::string> Titles, Lines, References;
};
std::string EntryTextAsUtf8(const EntryText& e);

// Opens the guide of base (Browser.ArchiveBase) for reading: its table, and unless titlesOnly
// VAGA.STR and its search index. False when the table or the line file cannot be opened: the end
// note then says why (NoteUnopenedGuide's words) and nothing stays open.
bool OpenGuideForText(const std::string& base, bool titlesOnly = false);
// The entry the command line would show for title (CP437): the title itself when the guide holds
// it, else the search's best match for it. False when neither finds one (e empty). An entry whose
// lines cannot be read ends the program with 2 and the reason.
bool ReadEntryText(const std::string& title, EntryText& e);
// The first titles (CP437) of the entries the search finds for a UTF-8 query, best first. Returns
// 0 when something was found, 1 when nothing was, 2 when VAGA.STR could not be read (why says so).
int SearchTitles(const std::string& utf8Query, std::vector<std::string>& titles, std::string& why);
// At most `most` stored titles that begin with prefix (CP437, compared exactly), in key order: a
// walk of the index from the first key not below prefix.
std::vector<std::string> TitlesStartingWith(const std::string& prefix, size_t most);
