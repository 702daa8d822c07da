// The real terminal's mouse: reporting asked of the terminal (clicks, double clicks and the wheel
// of the first button, unless VAGAPEDIA_MOUSE=0) and switched off again on the way out; the events
// curses decodes, placed on a cell of the virtual screen. One TerminalMouse per terminal, owned by
// the backend. Whatever holds keys between decoding and reading must keep Events in step with the
// KeyMouse keys: a KeyMouse dropped takes its event along.
#pragma once
#include <deque>

#include "console/backend.h"
#include "console/terminal_output.h"

struct TerminalMouse {
  bool On = false;                 // mouse reporting asked of the terminal
  std::deque<MouseEvent> Events;   // of the KeyMouse keys decoded and not yet taken, oldest first
};

// After curses started: reporting on, unless the user keeps the mouse for the terminal's own
// selection.
void StartMouse(TerminalMouse& m);
// The event curses holds, as the program sees it; false for what it does not use (a release,
// other buttons) and for clicks outside the virtual screen or while the size notice shows. On the
// graphics screen, which covers the terminal, a click has no cell (Row and Col 0).
bool DecodeMouse(const TerminalOutput& o, MouseEvent& ev);
// The virtual screen's cell (1-based) under the terminal cell y, x (0-based) of a screen of
// screenRows placed as p; false when the terminal cell lies outside the virtual screen.
bool MouseCellAt(const ScreenPlacement& p, int screenRows, int y, int x, int& row, int& col);
// The oldest event waiting, which leaves; Kind None when none is.
MouseEvent TakeMouseEvent(TerminalMouse& m);
// For the way out: reporting off.
void StopMouse(TerminalMouse& m);
