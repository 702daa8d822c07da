// Where the virtual text screen stands on the terminal: centred, the margin around it black; on a
// terminal one row short of a 25-row screen, that screen without one row (24 while it holds only
// blanks on black, else 25). One rule, used by the terminal backend to draw and by anything that
// maps a terminal position (a mouse click) back to a screen cell. Owns nothing.
#pragma once

struct TextScreen;  // console/screen.h

// The terminal row and column (0-based) of the screen's top-left cell.
struct ScreenOrigin {
  int Row = 0, Col = 0;
};

// The origin of a screen of screenRows x 80 centred in a terminal of termRows x termCols (the
// odd cell of the margin goes below and to the right); 0 where the terminal is not larger.
ScreenOrigin CentredOrigin(int termRows, int termCols, int screenRows);

// The fewest terminal rows a screen of screenRows is shown on: 24 for a 25-row screen (one row
// left out), its own rows for the 43- and 50-row ones.
int RowsNeeded(int screenRows);
// True when the screen row holds only blanks (character 32 or 0) on a black background.
bool RowIsBlank(const TextScreen& s, int row);

struct ScreenPlacement {
  bool Fits = false;  // false: the terminal is smaller than 80 x RowsNeeded (the notice shows)
  ScreenOrigin At;    // where screen row 1, column 1 stands
  int Hidden = 0;     // the screen row the terminal leaves out, 0 for none
};
// How the screen stands on a terminal of termRows x termCols now.
ScreenPlacement PlaceScreen(const TextScreen& s, int termRows, int termCols);
// The terminal row (0-based) that shows a screen row (1-based); -1 for the row left out.
int TerminalRowOf(const ScreenPlacement& p, int screenRow);
// The screen row (1-based) that a terminal row (0-based) shows; 0 for a row of the margin.
int ScreenRowAt(const ScreenPlacement& p, int termRow, int screenRows);
