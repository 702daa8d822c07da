/*
 * Scans pixels row by row and grows a box, both edges inclusive, around the nonzero ones; the box
 * starts inverted, so the first such pixel sets all four edges and a blank drawing leaves Right at
 * -1.
 */
#include "tests/support/ink.h"

#include <algorithm>
#include <cstddef>

void InkBox::Add(int x, int y) {
  Left = std::min(Left, x);
  Right = std::max(Right, x);
  Top = std::min(Top, y);
  Bottom = std::max(Bottom, y);
  Count++;
}

InkBox InkOf(const std::vector<uint8_t>& pixels, int w, int h) {
  InkBox b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (pixels[static_cast<size_t>(y) * w + x]) b.Add(x, y);
  return b;
}

InkBox InkOf(const Framebuffer& fb, int y0, int y1) {
  InkBox b;
  for (int y = y0; y <= y1; y++)
    for (int x = 0; x < Framebuffer::Width; x++)
      if (fb.Pixels[static_cast<size_t>(y) * Framebuffer::Width + x]) b.Add(x, y);
  return b;
}
