// What the graphics screen shows, drawn at a size other than its own 640x480: the drawing recorded
// in a Framebuffer (its texts) redrawn as pixels for a window of any size, or as terminal cells.
// Pure functions: they read the framebuffer, return new buffers and keep nothing. A caller never
// passes a framebuffer whose texts were drawn with a font that no longer exists.
#pragma once
#include <cstdint>
#include <vector>

#include "console/graphics.h"

// PC colours, row-major, Width x Height.
struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

// The framebuffer's drawing on a width x height canvas: the 640x480 screen scaled by one factor
// for both axes to the largest size that fits, centred, black around it. The strokes are drawn
// again at that scale with a round pen as thick as a framebuffer pixel there (at least one pixel),
// so letters stay sharp however large the canvas. Empty when width or height is not positive.
Picture RenderPicture(const Framebuffer& fb, int width, int height);

// One terminal cell of a cell rendering.
struct TerminalCell {
  char32_t Ch = U' ';
  uint8_t Colour = 0;  // PC colour; 0 for a blank
};

// Which block characters draw strokes in cells: the quadrants (2x2 dots a cell) or, for fonts that
// have only the PC's own, the half blocks (1x2).
enum class CellBlocks { Quadrants, HalfBlocks };

// Block letters get capitals PreferredBlockCapRows high where the terminal has room (more where
// the picture's own scale gives more), and at least MinBlockCapRows; where even that does not
// fit, the text goes into cells as plain characters.
constexpr double MinBlockCapRows = 4, PreferredBlockCapRows = 5;

// The framebuffer as rows x cols cells (row-major), the screen mapped onto the terminal as a
// picture of the same shape (a cell taken as twice as high as wide), centred. Texts of one size
// whose capitals can stand at least MinBlockCapRows high are drawn as block strokes at least a
// cell wide, each line enlarged around the point it was drawn at (so centring and bottom
// justification hold), narrowed up to half its width where the terminal is too narrow for it,
// within the terminal less a column at either side and clear of the lines above and below it,
// with a whole number of dots of x-height and the baseline through the middle of a dot row; the
// largest texts set the enlargement and smaller ones get as much, so that they may stay text.
// Other texts are written as plain characters centred on their ink, on the row of the middle of
// their capitals.
std::vector<TerminalCell> FramebufferToCells(const Framebuffer& fb, int rows, int cols,
                                             CellBlocks blocks = CellBlocks::Quadrants);
