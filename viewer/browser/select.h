// Selection windows: a LineList shown one line a row in a framed window with one line highlighted,
// moved by Up, Down, PgUp, PgDn and initial letters and chosen with Return; and ShowListPage, which
// writes one page of a list into the current text window. The windows read their list through a
// copy of its header and never change it; each closes its window and key-help line before it
// returns. The list must stay alive (not be cleared) while a window shows it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "archive/records.h"
#include "viewer/browser/linelist.h"
#include "viewer/shell/layout.h"

// Clears the current text window, then writes lines first .. first + rows - 1 (those that exist)
// on rows 1.., column 2, attribute 0Fh. Moves only the cursor of the header passed.
void ShowListPage(LineList& list, int32_t rows, int32_t first);
// The selection window with the rectangle, colours and caption of spec over list. Return: chosen
// true, entry.Title the highlighted line. Esc, or an empty list (after the warning): chosen false,
// entry unchanged. FirstLine never changes. F7 opens the search box over the window: a result
// chosen there ends the window as chosen, entry.Title its title. F1 lists the window's keys.
void SelectTitle(EntryRecord& entry, const LineList& list, const WindowSpec& spec, bool& chosen);
// A list read one line at a time as the window needs it: Count lines, Line(n, text) the n-th
// (1 .. Count), for a list whose lines are costly and are fetched only when shown. Initial, when
// set, answers the letter jump as InitialLine does; else the jump reads the lines from the first
// to its answer.
// Ranked: the lines are in rank order, not sorted (the search's results): the letter jump goes to
// the next line after the highlighted one, wrapping, whose upper-cased initial is the letter, and
// beeps only when no line has it; Initial is then not used.
struct LineSource {
  int32_t Count = 0;
  std::function<void(int32_t, std::string&)> Line;
  std::function<int32_t(uint8_t)> Initial;
  bool Ranked = false;
};
// SelectTitle over such a list (Count > 0): the window reads the lines of the pages it shows and
// those its keys look at, no others.
void SelectTitleFrom(EntryRecord& entry, const LineSource& list, const WindowSpec& spec, bool& chosen);
// Where a window of the additions (the results) opens and how it was left. Top and Row: the line on
// the first row and the highlighted row, in when it opens (kept inside the list), out when it
// ends. Steps: Left and Right end the window with Step -1 or +1 when CanBack or CanForward, else
// beep; without Steps they do nothing, as in every selection window. Results: F1 lists the
// results window's keys.
struct SelectPlace {
  int32_t Top = 1, Row = 1;
  bool Steps = false, CanBack = false, CanForward = false;
  bool Results = false;
  int Step = 0;
};
void SelectTitleAt(EntryRecord& entry, const LineSource& list, const WindowSpec& spec, SelectPlace& place,
                   bool& chosen);
// The highlight of the selection windows in the layout in force.
uint8_t SelectionHighlightAttr();
// SelectTitle with the layout's references window / index window.
void SelectReference(EntryRecord& entry, const LineList& refs, bool& chosen);
void SelectFromIndex(EntryRecord& entry, const LineList& index, bool& chosen);
