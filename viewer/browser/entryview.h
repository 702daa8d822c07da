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
// Shows the entry. again true: a title was chosen in a selection window and now stands in
// entry.Title (FirstLine unchanged). again false: the user left with Esc, the entry unchanged.
void ViewEntry(EntryRecord& entry, const LineList& text, const LineList& refs,
               const LineList& index, bool& again);
