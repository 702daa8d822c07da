// A resize never becomes a key: the backend takes the flag at every look at the input and redraws.
#include "console/terminal_resize.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

volatile sig_atomic_t ResizeCaught = 0;

}  // namespace

void NoteResize() { ResizeCaught = 1; }

bool TakeResize() {
  if (!ResizeCaught) return false;
  ResizeCaught = 0;
  return true;
}

void FollowTerminalSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
}
