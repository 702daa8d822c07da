// The puzzle: a fixed grid drawn once with single-line box characters, then a wait for Esc.
#include "viewer/accessories/puzzle.h"

#include <cstdint>

#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

constexpr int PuzzleSize = 5;
constexpr int PuzzleTextRows = 2 * PuzzleSize + 1;  // rule, numbers, rule, ..., rule

const int PuzzleGrid[PuzzleSize][PuzzleSize] = {
    {25, 16, 9, 10, 5},
    {23, 1, 14, 24, 20},
    {6, 3, 13, 8, 17},
    {15, 7, 2, 11, 22},
    {19, 18, 12, 4, 21},
};

// A rule of the grid: left corner, then "──" and a junction per cell, the last junction being the
// right corner (CP437 single-line box characters).
std::string GridRule(char left, char middle, char right) {
  std::string s(1, left);
  for (int c = 0; c < PuzzleSize; ++c) {
    s += "\xC4\xC4";
    s += c + 1 < PuzzleSize ? middle : right;
  }
  return s;
}

// A row of numbers, each right-aligned in two columns between vertical bars.
std::string GridNumbers(const int (&numbers)[PuzzleSize]) {
  std::string s(1, '\xB3');
  for (int n : numbers) {
    s += n < 10 ? ' ' : static_cast<char>('0' + n / 10);
    s += static_cast<char>('0' + n % 10);
    s += '\xB3';
  }
  return s;
}

struct PuzzleTexts {
  std::string Rows[PuzzleTextRows];
  PuzzleTexts() {
    Rows[0] = GridRule('\xDA', '\xC2', '\xBF');
    for (int r = 0; r < PuzzleSize; ++r) {
      Rows[2 * r + 1] = GridNumbers(PuzzleGrid[r]);
      Rows[2 * r + 2] = r + 1 < PuzzleSize ? GridRule('\xC3', '\xC5', '\xB4')
                                           : GridRule('\xC0', '\xC1', '\xD9');
    }
  }
};

}  // namespace

const std::string* PuzzleRows() {
  static const PuzzleTexts texts;
  return texts.Rows;
}

void RunPuzzle() {
  ShowEscHint();
  OpenBox(20, 40, static_cast<uint8_t>(Shell.Scheme.BottomRow / 2 - 6), 14,
          " Passatempo Universale ");
  const std::string* rows = PuzzleRows();
  for (int i = 0; i < PuzzleTextRows; ++i)
    CenterText(rows[i], static_cast<uint8_t>(2 + i), 40, Shell.Scheme.BoxBodyAttr);
  WaitEsc();
  CloseBox();
  ClearEscHint();
}
