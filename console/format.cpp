/*
 * Formats numbers and pads text on the left; longer text is never cut.
 */
#include "console/format.h"

std::string LongToText(int32_t n) { return std::to_string(n); }

std::string PadLeftText(const std::string& s, int width) {
  if (static_cast<int>(s.size()) >= width) return s;
  return std::string(width - s.size(), ' ') + s;
}
