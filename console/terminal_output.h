// The real terminal's output: the virtual screen presented centred on black (placement.h; on a
// 24-row terminal a 25-row screen without one of its rows), only the cells changed since the last
// present, in xterm 256, ANSI 16 or 8 colours or, without colours or under NO_COLOR, monochrome;
// the size notice; the graphics framebuffer over the whole terminal. One TerminalOutput per
// terminal, owned by the backend; the screens it points at are the caller's and must outlive it.
#pragma once

#include "console/placement.h"
#include "console/screen.h"

struct Framebuffer;  // console/graphics.h

struct TerminalOutput {
  enum class Palette { Mono, Ansi8, Ansi16, Xterm256 } Colours = Palette::Mono;  // as drawn
  bool HasColours = false;     // the terminal has colours (NO_COLOR or not): a colour adapter
  bool CanHideCursor = true;   // the terminal has a capability to make the cursor invisible
  TextScreen Shown;            // what the terminal shows now
  bool ShownValid = false;     // false: redraw everything at the next present
  const TextScreen* Last = nullptr;  // the screen presented last
  bool TooSmall = false;       // the size notice is up in place of the screen
  ScreenPlacement Placed;      // how the screen stood at the last draw
  bool InGraphics = false;
  const Framebuffer* Graphics = nullptr;
  bool GraphicsDue = false;    // the framebuffer changed since it was last shown
};

// After curses started: the palette the terminal can show and a pair for every PC foreground on
// every background, and whether the cursor can be hidden.
void StartOutput(TerminalOutput& o);
// Shows screen (its changed cells, or the size notice), or the framebuffer when one is up and has
// changed; o.Last is screen from now on.
void PresentOutput(TerminalOutput& o, const TextScreen& screen);
// After the terminal's size changed: everything drawn again, the framebuffer or the last screen.
void RedrawWhole(TerminalOutput& o);
// The adapter the terminal stands for (adapter.h): a Hercules without colours, else the adapter
// whose compact screen fits, NO_COLOR or not.
int TerminalAdapter(const TerminalOutput& o);
// The framebuffer over the whole terminal from the next present on / the text screen back.
void ShowGraphicsOutput(TerminalOutput& o, const Framebuffer& fb);
void LeaveGraphicsOutput(TerminalOutput& o);
// The rows of the screen the terminal shows (or showed last).
int ScreenRowsShown(const TerminalOutput& o);
// For the way out: the graphics left, the cursor shown.
void RestoreOutput(TerminalOutput& o);
