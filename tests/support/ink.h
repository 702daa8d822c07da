// The ink of a drawing in tests: the box around the pixels that are not colour 0, and how many
// they are, over a framebuffer or any rendering of pixels (row by row, width known to the caller).
// Pure functions; nothing is kept, nothing to free.
#pragma once
#include <cstdint>
#include <vector>

#include "console/graphics.h"

struct InkBox {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // inclusive; Right -1 without ink
  long Count = 0;                                               // inked pixels
  void Add(int x, int y);
};

// The ink of a w x h rendering, row by row.
InkBox InkOf(const std::vector<uint8_t>& pixels, int w, int h);
// The ink of the framebuffer's rows y0 to y1.
InkBox InkOf(const Framebuffer& fb, int y0 = 0, int y1 = Framebuffer::Height - 1);
