// The virtual PC text screen: 80 columns by 25, 43 or 50 rows of cells, each a code page 437
// character and a PC attribute byte, in one contiguous array indexed (row-1)*80 + (col-1).
// It is the program's video memory: every write of the viewer lands here, the backend presents it,
// tests read it. Owned by the console state (console.h); never hold a Cell pointer across a row change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int ScreenCols = 80;
constexpr int MaxScreenRows = 50;

struct Cell {
  uint8_t Ch = ' ';
  uint8_t Attr = 0x07;
};

enum class CursorShape : uint8_t { Hidden, Underline };

struct TextScreen {
  int Rows = 25;                         // 25, 43 or 50
  Cell Cells[MaxScreenRows * ScreenCols];
  int CursorRow = 1, CursorCol = 1;      // 1-based
  CursorShape Cursor = CursorShape::Underline;
};

// The cell at a 1-based position; positions outside the screen are the caller's fault (asserted).
Cell& ScreenCell(TextScreen& s, int row, int col);
const Cell& ScreenCell(const TextScreen& s, int row, int col);
bool OnScreen(const TextScreen& s, int row, int col);

// The cells of a rectangle, kept to be put back: what a window or a menu level covers.
struct SavedCells {
  int X1 = 1, Y1 = 1, X2 = 0, Y2 = 0;  // absolute, inclusive; empty as it starts
  std::vector<Cell> Cells;             // row by row; a cell that was off the screen is blank 07h
};
// Saves the rectangle's cells into saved (replacing what it held). False, with nothing saved,
// when memory runs out.
bool SaveCells(const TextScreen& s, int x1, int y1, int x2, int y2, SavedCells& saved);
// Puts the saved cells back where they are on the screen now (the screen may have changed its
// rows meanwhile); saved is unchanged.
void RestoreCells(TextScreen& s, const SavedCells& saved);

// One screen row (1-based) as UTF-8 text, for test failure messages and captures.
std::string ScreenRowText(const TextScreen& s, int row);
// The whole screen as UTF-8 lines, each ended by '\n'.
std::string ScreenText(const TextScreen& s);
