// What the terminal's terminfo entry says before curses starts: whether the screen can be drawn
// on it at all. Nothing here writes to the terminal; nothing to free.
#pragma once
#include <string>

// Empty when the terminal named by TERM is known and can place the cursor and clear the screen;
// otherwise a message for the user saying which it is not.
std::string TerminalUnfit();
