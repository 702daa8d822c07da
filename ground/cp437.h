// Code page 437 as Unicode, and the one UTF-8 encoder: the console's screen and graphics display,
// the builder and the archive dump tool all print through them. Pure functions over one fixed
// table; nothing to free. 0x00 and 0x20 are blanks and 0x01-0x1F and 0x7F their PC glyphs, so no
// byte of a file ever reaches a terminal as a control character.
#pragma once
#include <cstdint>
#include <string>

// The Unicode code point drawn for a CP437 byte.
char32_t Cp437Glyph(uint8_t ch);
// A CP437 string as UTF-8, every byte through the table.
std::string Cp437AsUtf8(const std::string& s);
// Appends a code point (up to U+10FFFF) to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
