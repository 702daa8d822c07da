/*
 * Turns captured terminal text into rows of cells in one pass over the bytes. A pen holds the
 * current colours and flags: colour sequences change it, and each character copies it into its
 * cell. PaneCellAt then looks up the result by screen position.
 */
#include "tests/support/pane_cells.h"

#include <cstdlib>

namespace {

struct Pen {
  int Fg = -1, Bg = -1;
  bool Bold = false, Blink = false, Reverse = false;
};

// Applies one SGR parameter list ("1;38;5;227") to the pen.
void ApplySgr(const std::string& params, Pen& pen) {
  std::vector<int> p;
  size_t start = 0;
  // The <= lets an empty list yield one empty parameter, which counts as 0, so a bare "ESC[m"
  // resets the pen; "1;" likewise gives 1 and then 0.
  while (start <= params.size()) {
    size_t semi = params.find(';', start);
    if (semi == std::string::npos) semi = params.size();
    std::string part = params.substr(start, semi - start);
    p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    start = semi + 1;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      pen = Pen{};
    } else if (v == 1) {
      pen.Bold = true;
    } else if (v == 5) {
      pen.Blink = true;
    } else if (v == 7) {
      pen.Reverse = true;
    } else if (v == 22) {
      pen.Bold = false;
    } else if (v == 25) {
      pen.Blink = false;
    } else if (v == 27) {
      pen.Reverse = false;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? pen.Fg : pen.Bg) = p[i + 2];
      // Steps over the 5 and the index; otherwise the last number of "38;5;1" would be taken for
      // bold.
      i += 2;
    } else if (v == 39) {
      pen.Fg = -1;
    } else if (v == 49) {
      pen.Bg = -1;
    } else if (v >= 30 && v <= 37) {
      pen.Fg = v - 30;
    } else if (v >= 40 && v <= 47) {
      pen.Bg = v - 40;
    } else if (v >= 90 && v <= 97) {
      // The bright colours follow the eight basic ones: 91 becomes index 9.
      pen.Fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen.Bg = v - 100 + 8;
    }
  }
}

}  // namespace

std::vector<std::vector<PaneCell>> ParsePaneCells(const std::string& capture) {
  std::vector<std::vector<PaneCell>> rows(1);
  Pen pen;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      // Looks for the final byte of the sequence. Only 'm' touches the pen, other sequences are
      // dropped, and one cut off by the end of the capture ends the loop.
      size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
      if (end < capture.size() && capture[end] == 'm') ApplySgr(capture.substr(i + 2, end - i - 2), pen);
      i = end + 1;
    } else if (c == 0x1B) {
      i += 2;  // another escape: skipped
    } else {
      // The lead byte gives the UTF-8 length: 0xE2 >> 4 is 14, so three bytes. A stray
      // continuation byte makes a cell of its own.
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      rows.back().push_back(PaneCell{capture.substr(i, len), pen.Fg, pen.Bg, pen.Bold, pen.Blink,
                                     pen.Reverse});
      i += len;
    }
  }
  // A final newline has opened a row that holds nothing; just that one goes, so blank rows before
  // it keep their place.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

PaneCell PaneCellAt(const std::vector<std::vector<PaneCell>>& cells, int row, int col) {
  if (row < 1 || static_cast<size_t>(row) > cells.size()) return PaneCell{" "};
  const std::vector<PaneCell>& r = cells[row - 1];
  if (col < 1 || static_cast<size_t>(col) > r.size()) return PaneCell{" "};
  return r[col - 1];
}
