// The sixteen PC colours as a terminal shows them: the VGA palette, the xterm 256-colour index
// closest to each, and the ANSI colour of each low three bits. Constant tables only; the terminal
// backend and the graphics display read them, nothing writes them.
#pragma once
#include <cstdint>

// The VGA palette, red, green, blue.
inline constexpr uint8_t PcRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
// PC colour -> xterm 256-colour index, within 10/255 of the VGA palette whatever the user's theme.
inline constexpr short Xterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};
// PC colour (low three bits) -> ANSI colour, in the order of curses and of SGR 30-37: black red
// green yellow blue magenta cyan white. The bright PC colours are the same with the bright bit.
inline constexpr short AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
