// The number-grid pastime (menu code 3): a fixed 5 x 5 grid of the numbers 1 to 25 in a box that
// only Esc closes. It owns its box while it runs and keeps nothing afterwards. Callers must not run
// it without a layout in force.
#pragma once
#include <string>

// The eleven CP437 texts of the grid, for box rows 2 to 12, each 16 characters.
const std::string* PuzzleRows();

void RunPuzzle();
