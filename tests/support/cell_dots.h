// Reading terminal cell renderings (console/picture.h) back in tests: a row as text, and the block
// characters as the quadrant dots a font draws them with, to measure strokes. Pure functions.
#pragma once
#include <string>
#include <vector>

#include "console/picture.h"

// Row r (0-based) of a rows x cols rendering as UTF-8; trailing blanks dropped when trim.
std::string CellsRow(const std::vector<TerminalCell>& cells, int cols, int r, bool trim = false);
// True for the half, full and quadrant block characters.
bool IsBlockCell(char32_t c);
// The quadrant dots of a block character: upper-left 1, upper-right 2, lower-left 4,
// lower-right 8; 0 for anything else.
unsigned QuadrantDots(char32_t c);
// The shortest run of inked dots along any dot row (two a cell): under 2 means a stroke thinner
// than a cell somewhere. A large number when there is no ink.
int ThinnestDotRun(const std::vector<TerminalCell>& cells, int rows, int cols);
