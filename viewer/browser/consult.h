// The two consultation commands (menu codes 6 and 7) and the title box. Each command owns its entry
// record and its text and reference lists for as long as it runs and frees the lists before it
// returns; the index list is only read. All refuse with a warning while the archive is not
// connected. Callers must have no box open when they call a command.
#pragma once
#include <string>

#include "archive/records.h"
#include "viewer/browser/linelist.h"

// "Consulta Vagapedia": a title typed in the title box, then the reading loop.
void ConsultGuide(const LineList& indexList);
// "Consulta indici": a title chosen in the index window, then the reading loop; none when the
// window is left with Esc.
void ConsultIndex(const LineList& indexList);
// The search (F7 on the menu bar or in its lists): the search box "Ricerca Iperonda", the results,
// then the reading loop from the result chosen; the menu is taken off and rewound first.
void ConsultSearch(const LineList& indexList);
// The same for a query given as UTF-8 (the command line's): the results window at once.
void RunSearch(const std::string& utf8Query, const LineList& indexList);
// A title given when the program starts: the title itself when the guide holds it, else the
// search's best match for it, else what the lookup shows for a title it lacks; then the reading
// loop, as after the title box.
void ConsultTitle(const std::string& title, const LineList& indexList);
// The title box "Accesso Iperonda": returns a non-empty title of at most 75 characters, without
// leading or trailing blanks; or, when Down opened the index window from it (at the first title at
// or after the text typed, as the index orders keys) and a title was chosen there, that title as
// the index holds it. Esc in that window goes back to the box as it was.
void AskTitle(std::string& title, const LineList& indexList);
