// Framed, titled windows stacked over the virtual screen, and the writes that go through them.
// A Window is allocated by BuildWindow and freed by FreeWindow; PushWindow saves the screen under it
// and PopWindow restores it. Only the top window is ever popped; never free a window that is still
// on the stack. On a monochrome screen (video modes 0, 2, 7) the window layer and WriteInWindow draw
// every attribute through MapAttr; WriteAt does not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

struct Window {
  int X1, Y1, X2, Y2;  // frame corners, absolute, inclusive
  bool Framed, ClearOnShow, KeepContents;
  uint8_t BodyAttr, FrameAttr, TitleAttr;
  std::string Title;
  // Filled by PushWindow: what was under the window and what PopWindow puts back.
  std::vector<Cell> Saved;
  int SaveX1 = 1, SaveY1 = 1, SaveX2 = 0, SaveY2 = 0;  // the on-screen rectangle Saved holds
  int SavedTextX1 = 1, SavedTextY1 = 1, SavedTextX2 = 80, SavedTextY2 = 25;
  uint8_t SavedAttr = 0x07;
  int SavedCursorRow = 1, SavedCursorCol = 1;
  CursorShape SavedCursor = CursorShape::Underline;
  std::vector<Cell> Contents;  // the interior at PopWindow, when KeepContents
};

// Creates a window description; false (w = nullptr) when memory runs out or the rectangle is
// empty once the frame is taken off. The title is drawn on the top edge of a framed window only.
// A window may reach past the screen: PushWindow draws, saves and writes only what is on it.
bool BuildWindow(Window*& w, int x1, int y1, int x2, int y2, bool framed, bool clearOnShow,
                 bool keepContents, uint8_t bodyAttr, uint8_t frameAttr, uint8_t titleAttr,
                 const std::string& title);
// Saves the screen under w, draws it, makes its interior the text window with BodyAttr and puts
// the cursor in its first cell; false (nothing changed) when memory runs out or the interior lies
// wholly off the screen.
bool PushWindow(Window* w);
// Removes the top window and restores what it covered; nullptr when no window is open.
Window* PopWindow();
// Releases a window description; nullptr is ignored.
void FreeWindow(Window* w);

// Writes at an absolute position, every cell in attr as passed, cursor not moved; clipped to the
// screen.
void WriteAt(const std::string& text, int row, int col, uint8_t attr);
// As WriteAt, relative to the current text window and clipped to it; attr mapped for monochrome.
void WriteInWindow(const std::string& text, int row, int col, uint8_t attr);
// Blanks the current text window in the current text attribute, cursor to its first cell.
void ClearTextWindow();
// Scrolls the top window's interior up or down by lines; rows coming in are blank in its BodyAttr.
void ScrollWindowText(bool up, int lines);
void HideCursor();
void ShowLineCursor();
// Moves the cursor to a position inside the current text window (1-based).
void GotoInWindow(int row, int col);

// The attribute as a monochrome screen shows it (video modes 0, 2, 7); unchanged in other modes.
uint8_t MapAttr(uint8_t attr);
uint8_t MapAttrForMode(uint8_t attr, int videoMode);

// On an EGA (3, 4, 5) or VGA (9): true gives 43 or 50 rows, false 25; other adapters: nothing.
// With no window open the text window becomes the whole new screen; new rows are blank in 07h.
void SetCompactFont(bool on);
