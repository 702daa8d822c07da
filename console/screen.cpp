/*
 * Addresses the text screen's cells by 1-based row and column, copies rectangles of them out and
 * back, and turns rows into UTF-8 text.
 */
#include "console/screen.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "ground/cp437.h"

Cell& ScreenCell(TextScreen& s, int row, int col) {
  assert(row >= 1 && row <= s.Rows && col >= 1 && col <= ScreenCols);
  // Row-major with 1-based coordinates: at 80 columns, row 2, column 1 is index 80.
  return s.Cells[(row - 1) * ScreenCols + (col - 1)];
}

const Cell& ScreenCell(const TextScreen& s, int row, int col) {
  assert(row >= 1 && row <= s.Rows && col >= 1 && col <= ScreenCols);
  return s.Cells[(row - 1) * ScreenCols + (col - 1)];
}

bool OnScreen(const TextScreen& s, int row, int col) {
  return row >= 1 && row <= s.Rows && col >= 1 && col <= ScreenCols;
}

bool SaveCells(const TextScreen& s, int x1, int y1, int x2, int y2, SavedCells& saved) {
  saved.Cells.clear();
  // Clamped before the cast, since a reversed rectangle's negative width would become a huge
  // size_t.
  const size_t w = static_cast<size_t>(std::max(0, x2 - x1 + 1));
  const size_t h = static_cast<size_t>(std::max(0, y2 - y1 + 1));
  try {
    // Reserving everything here keeps the loop below from reallocating outside the try.
    saved.Cells.reserve(w * h);
  } catch (const std::bad_alloc&) {
    return false;
  }
  saved.X1 = x1;
  saved.Y1 = y1;
  saved.X2 = x2;
  saved.Y2 = y2;
  for (int row = y1; row <= y2; row++)
    for (int col = x1; col <= x2; col++)
      saved.Cells.push_back(OnScreen(s, row, col) ? ScreenCell(s, row, col) : Cell{});
  return true;
}

void RestoreCells(TextScreen& s, const SavedCells& saved) {
  size_t i = 0;
  for (int row = saved.Y1; row <= saved.Y2; row++)
    for (int col = saved.X1; col <= saved.X2; col++, i++)
      if (i < saved.Cells.size() && OnScreen(s, row, col)) ScreenCell(s, row, col) = saved.Cells[i];
}

std::string ScreenRowText(const TextScreen& s, int row) {
  std::string bytes;
  if (row < 1 || row > s.Rows) return bytes;
  for (int col = 1; col <= ScreenCols; col++) bytes += static_cast<char>(ScreenCell(s, row, col).Ch);
  return Cp437AsUtf8(bytes);
}

std::string ScreenText(const TextScreen& s) {
  std::string out;
  for (int row = 1; row <= s.Rows; row++) {
    out += ScreenRowText(s, row);
    out += '\n';
  }
  return out;
}
