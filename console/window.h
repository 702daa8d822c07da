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

// What a window is: its frame corners (absolute, inclusive), the attributes of its interior, frame
// and caption, whether it has a frame, is blanked when shown and keeps its interior for the next
// showing, and the caption on its top edge ("" for none).
struct WindowSpec {
  int X1, Y1, X2, Y2;
  uint8_t BodyAttr, FrameAttr, TitleAttr;
  bool Framed, ClearOnShow, KeepContents;
  std::string Caption;
};

struct Window {
  int X1, Y1, X2, Y2;  // frame corners, absolute, inclusive
  bool Framed, ClearOnShow, KeepContents;
  uint8_t BodyAttr, FrameAttr, TitleAttr;
  std::string Title;
  // Filled by PushWindow: what was under the window (the part on screen) for PopWindow to put back,
  // and the text window, attribute and cursor to return to.
  SavedCells Under;
  int SavedTextX1 = 1, SavedTextY1 = 1, SavedTextX2 = 80, SavedTextY2 = 25;
  uint8_t SavedAttr = 0x07;
  int SavedCursorRow = 1, SavedCursorCol = 1;
  CursorShape SavedCursor = CursorShape::Underline;
  SavedCells Contents;  // the interior at PopWindow, when KeepContents
};

// Creates a window from its description; false (w = nullptr) when memory runs out or the rectangle
// is empty once the frame is taken off. The caption is drawn on the top edge of a framed window
// only. A window may reach past the screen: PushWindow draws, saves and writes only what is on it.
bool BuildWindow(Window*& w, const WindowSpec& spec);
// Saves the screen under w, draws it, makes its interior the text window with BodyAttr and puts
// the cursor in its first cell; false (nothing changed) when memory runs out or the interior lies
// wholly off the screen.
bool PushWindow(Window* w);
// Removes the top window and restores what it covered; nullptr when no window is open.
Window* PopWindow();
// Releases a window description; nullptr is ignored.
void FreeWindow(Window* w);
// The program is ending: every window of the stack freed, the screen left as it is.
void DropWindows();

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
// The whole screen becomes the text window; the windows on it are not touched.
void WholeScreenTextWindow();
// The text attribute loses its intensity bit.
void LowVideo();
// Blanks the cursor's row from the cursor to the text window's right edge in the text attribute
// as it is (not mapped); the cursor does not move.
void ClearToLineEnd();

// The attribute as a monochrome screen shows it (video modes 0, 2, 7); unchanged in other modes.
uint8_t MapAttr(uint8_t attr);
uint8_t MapAttrForMode(uint8_t attr, int videoMode);

// On an EGA or VGA (Console.Adapter): true gives 43 or 50 rows; other adapters: nothing. False gives
// 25 rows on every adapter.
// With no window open the text window becomes the whole new screen; new rows are blank in 07h.
void SetCompactFont(bool on);
