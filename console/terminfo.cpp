// Kept apart from the backend: term.h defines a macro for every capability name.
#include "console/terminfo.h"

#include <unistd.h>

#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace {

bool HasString(const char* cap) {
  char* s = tigetstr(cap);
  // tigetstr returns null for an absent capability and (char*)-1 for a name that is no string
  // capability.
  return s && s != reinterpret_cast<char*>(-1) && *s;
}

}  // namespace

std::string TerminalUnfit() {
  const char* term = std::getenv("TERM");
  std::string name = term ? term : "";
  int err = 0;
  // With err passed, setupterm returns its failure; with a null pointer there it would print a
  // message and exit the program.
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return "cannot use the terminal type \"" + name + "\"";
  bool fit = HasString("cup") && HasString("clear");
  // The capability strings belong to this entry, so both are tested before it is freed.
  del_curterm(cur_term);
  if (!fit) return "the terminal type \"" + name + "\" cannot place the cursor or clear the screen";
  return "";
}
