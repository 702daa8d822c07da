// The placement of the text screen on the terminal.
#include "console/placement.h"

#include <algorithm>

#include "console/adapter.h"
#include "console/screen.h"

ScreenOrigin CentredOrigin(int termRows, int termCols, int screenRows) {
  return {std::max(0, (termRows - screenRows) / 2), std::max(0, (termCols - ScreenCols) / 2)};
}

int RowsNeeded(int screenRows) { return screenRows == StandardRows ? StandardRows - 1 : screenRows; }

bool RowIsBlank(const TextScreen& s, int row) {
  for (int col = 1; col <= ScreenCols; col++) {
    const Cell& c = ScreenCell(s, row, col);
    if ((c.Ch != ' ' && c.Ch != 0) || (c.Attr & 0x70) != 0) return false;
  }
  return true;
}

ScreenPlacement PlaceScreen(const TextScreen& s, int termRows, int termCols) {
  ScreenPlacement p;
  p.Fits = termCols >= ScreenCols && termRows >= RowsNeeded(s.Rows);
  if (!p.Fits) return p;
  if (termRows < s.Rows) {
    // One row short: the 25-row layouts keep their key-help line on the terminal's last row
    // while row 24 above it is empty.
    p.Hidden = RowIsBlank(s, StandardRows - 1) ? StandardRows - 1 : StandardRows;
    p.At = {0, CentredOrigin(termRows, termCols, s.Rows).Col};
  } else {
    p.At = CentredOrigin(termRows, termCols, s.Rows);
  }
  return p;
}

int TerminalRowOf(const ScreenPlacement& p, int screenRow) {
  if (p.Hidden == 0 || screenRow < p.Hidden) return p.At.Row + screenRow - 1;
  if (screenRow == p.Hidden) return -1;
  return p.At.Row + screenRow - 2;
}

int ScreenRowAt(const ScreenPlacement& p, int termRow, int screenRows) {
  int row = termRow - p.At.Row + 1;
  if (p.Hidden != 0 && row >= p.Hidden) row++;
  return row >= 1 && row <= screenRows ? row : 0;
}
