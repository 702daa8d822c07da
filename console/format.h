// Number-to-text and right-aligning helpers of the window kit. Pure functions: each returns a new
// string and keeps nothing.
#pragma once
#include <cstdint>
#include <string>

// Decimal digits of n, with a minus sign when negative, no leading blanks.
std::string LongToText(int32_t n);
// s right-aligned in width by leading blanks; s unchanged when it is not shorter.
std::string PadLeftText(const std::string& s, int width);
