// Curses decodes the mouse (SGR 1006 coordinates where the terminal's description has them, X10
// otherwise) and resolves presses and releases into clicks.
#include "console/terminal_mouse.h"

#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

void StartMouse(TerminalMouse& m) {
  const char* env = std::getenv("VAGAPEDIA_MOUSE");
  if (env && std::strcmp(env, "0") == 0) return;
  mmask_t want = BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED |
                 BUTTON5_PRESSED;
  m.On = mousemask(want, nullptr) != 0;
}

bool MouseCellAt(const ScreenPlacement& p, int screenRows, int y, int x, int& row, int& col) {
  row = ScreenRowAt(p, y, screenRows);
  col = x - p.At.Col + 1;
  return row >= 1 && col >= 1 && col <= ScreenCols;
}

bool DecodeMouse(const TerminalOutput& o, MouseEvent& ev) {
  MEVENT me{};
  if (getmouse(&me) != OK) return false;
  const mmask_t b = me.bstate;
  if (b & BUTTON1_DOUBLE_CLICKED)
    ev.Kind = MouseKind::DoubleClick;
  else if (b & (BUTTON1_CLICKED | BUTTON1_PRESSED))
    ev.Kind = MouseKind::Click;
  else if (b & BUTTON4_PRESSED)
    ev.Kind = MouseKind::WheelUp;
  else if (b & BUTTON5_PRESSED)
    ev.Kind = MouseKind::WheelDown;
  else
    return false;
  if (o.InGraphics) return true;
  if (o.TooSmall) return false;
  return MouseCellAt(o.Placed, ScreenRowsShown(o), me.y, me.x, ev.Row, ev.Col);
}

MouseEvent TakeMouseEvent(TerminalMouse& m) {
  if (m.Events.empty()) return {};
  MouseEvent ev = m.Events.front();
  m.Events.pop_front();
  return ev;
}

void StopMouse(TerminalMouse& m) {
  // endwin switches reporting off as well; asked here too so that no way out leaves the terminal
  // sending mouse sequences to the shell.
  if (m.On) mousemask(0, nullptr);
  m.On = false;
}
