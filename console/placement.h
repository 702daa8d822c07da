// Where the virtual text screen stands on a terminal larger than it: centred, the margin around it
// black. One rule, used by the terminal backend to draw and by anything that maps a terminal
// position (a mouse click) back to a screen cell. Owns nothing.
#pragma once

// The terminal row and column (0-based) of the screen's top-left cell. A terminal position
// (row, col) shows screen cell (row - Row + 1, col - Col + 1) when that lies on the screen.
struct ScreenOrigin {
  int Row = 0, Col = 0;
};

// The origin of a screen of screenRows x 80 centred in a terminal of termRows x termCols (the
// odd cell of the margin goes below and to the right); 0 where the terminal is not larger.
ScreenOrigin CentredOrigin(int termRows, int termCols, int screenRows);
