// The entry viewer: an entry's text a page at a time in the layout's text window, with the
// references and index selection windows opened over the page. It reads the three lists through
// copies of their headers and never changes them; it closes its window and key-help line before it
// returns. The lists must stay alive while it runs.
#pragma once
#include <cstdint>
#include <string>

#include "archive/records.h"
#include "viewer/browser/linelist.h"

// The window title for a page number: " Pag." then its decimal digits and one blank.
std::string PageTitle(int32_t pageNumber);
// FirstLine * 10000 + r, wrapping in 32 bits.
int32_t PageNumberOf(int32_t firstLine, int32_t r);
// Shows the entry from its first page. again true: a title was chosen in a selection window and
// now stands in entry.Title (FirstLine unchanged). again false: the user left with Esc, the entry
// unchanged. Left and Right beep, as at the ends of a history.
void ViewEntry(EntryRecord& entry, const LineList& text, const LineList& refs,
               const LineList& index, bool& again);

// How the text view ended: Esc, a title chosen (in entry.Title), or Left or Right asked for the
// entry read before or after this one.
enum class ViewEnd : uint8_t { Esc, Chosen, Back, Forward };
// The page that PgDn reaches last in a text of lines lines with rows rows a page: its first line.
int32_t LastPageFirst(int32_t lines, int32_t rows);
// As ViewEntry, opening on the page that holds line first (the last page when the text has become
// shorter) and handing back in first the first line of the page it was left on. Left ends the view
// with Back when canBack, else beeps; Right likewise with Forward and canForward. An entry pending
// as a search's result (Finder) shows its matching words and opens where Finder.Open says; F8 and
// Shift-F8 go to the next and the previous match, ending the view as Chosen when they cross to
// another result. F1 lists the page's keys.
ViewEnd ViewEntryAt(EntryRecord& entry, const LineList& text, const LineList& refs,
                    const LineList& index, int32_t& first, bool canBack, bool canForward);
