#include "console/screen.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "ground/cp437.h"

Cell& ScreenCell(TextScreen& s, int row, int col) {
  assert(row >= 1 && row <= s.Rows && col >= 1 && col <= ScreenCols);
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
  const size_t w = static_cast<size_t>(std::max(0, x2 - x1 + 1));
  const size_t h = static_cast<size_t>(std::max(0, y2 - y1 + 1));
  try {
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

char32_t Cp437ToUnicode(uint8_t ch) { return Cp437Glyph(ch); }

bool UnicodeToCp437(char32_t cp, uint8_t& ch) { return Cp437FromUnicode(cp, ch); }

std::string Cp437ToUtf8(const std::string& s) { return Cp437AsUtf8(s); }

std::string Utf8ToCp437(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<uint8_t>(s[i]);
    char32_t cp;
    int more;
    if (b < 0x80) {
      cp = b;
      more = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      more = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      more = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      more = 3;
    } else {
      out += '?';
      i++;
      continue;
    }
    i++;
    bool ok = true;
    for (int k = 0; k < more; k++, i++) {
      if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
    }
    uint8_t ch;
    if (ok && UnicodeToCp437(cp, ch))
      out += static_cast<char>(ch);
    else
      out += '?';
  }
  return out;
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
