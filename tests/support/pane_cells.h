// The cells of a tmux capture taken with colours (`capture-pane -e`): each row's characters with
// the 256-colour indices and the bold, blink and reverse flags in force where they stand, so that
// end-to-end tests can check colours cell by cell. Pure parsing: nothing here talks to tmux.
// Trailing blanks that tmux leaves out of a capture are missing from the rows too.
#pragma once
#include <string>
#include <vector>

struct PaneCell {
  std::string Ch;       // one character, UTF-8
  int Fg = -1, Bg = -1; // xterm colour indices; -1 for the terminal's default
  bool Bold = false, Blink = false, Reverse = false;
};

// Rows of cells, top row first (index 0 is screen row 1). Attributes carry on across lines, as
// tmux writes them only where they change.
std::vector<std::vector<PaneCell>> ParsePaneCells(const std::string& capture);
// The cell at a 1-based row and column; a blank default cell outside what the capture holds.
PaneCell PaneCellAt(const std::vector<std::vector<PaneCell>>& cells, int row, int col);
