/*
 * Reads a grid of cells stored row after row in one vector, either as text or as a bitmap of two
 * by two dots a cell. QuadrantDots gives the mask of one cell, and ThinnestDotRun walks the dots
 * through those masks. Nothing checks the vector's length, so cols and rows must be those it was
 * built with.
 */
#include "tests/support/cell_dots.h"

#include <algorithm>

namespace {
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes reach up to U+FFFF: U+2588 becomes E2 96 88.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
}  // namespace

std::string CellsRow(const std::vector<TerminalCell>& cells, int cols, int r, bool trim) {
  int end = cols;
  // A row of blanks only shrinks to "".
  if (trim)
    while (end > 0 && cells[static_cast<size_t>(r) * cols + end - 1].Ch == U' ') end--;
  std::string out;
  for (int c = 0; c < end; c++) out += Utf8(cells[static_cast<size_t>(r) * cols + c].Ch);
  return out;
}

bool IsBlockCell(char32_t c) { return c >= 0x2580 && c <= 0x259F; }

// Masks add up: U+259B is 1 + 2 + 4 = 7, all but the lower right.
unsigned QuadrantDots(char32_t c) {
  switch (c) {
    case U'\u2598': return 1;
    case U'\u259D': return 2;
    case U'\u2580': return 3;
    case U'\u2596': return 4;
    case U'\u258C': return 5;
    case U'\u259E': return 6;
    case U'\u259B': return 7;
    case U'\u2597': return 8;
    case U'\u259A': return 9;
    case U'\u2590': return 10;
    case U'\u259C': return 11;
    case U'\u2584': return 12;
    case U'\u2599': return 13;
    case U'\u259F': return 14;
    case U'\u2588': return 15;
    default: return 0;
  }
}

int ThinnestDotRun(const std::vector<TerminalCell>& cells, int rows, int cols) {
  int best = 1 << 30;
  for (int y = 0; y < rows * 2; y++) {
    int run = 0;
    // One step past the last dot counts as no ink, which closes a run that touches the right edge.
    for (int x = 0; x <= cols * 2; x++) {
      bool ink = false;
      if (x < cols * 2) {
        const unsigned d = QuadrantDots(cells[static_cast<size_t>(y / 2) * cols + x / 2].Ch);
        // Dot y=3, x=4 lies in cell row 1, column 2, and tests bit 2 (mask 4, lower left).
        ink = d & (1u << ((y % 2) * 2 + x % 2));
      }
      if (ink) {
        run++;
      } else if (run) {
        best = std::min(best, run);
        run = 0;
      }
    }
  }
  return best;
}
