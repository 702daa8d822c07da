// Code page 437 as Unicode and back, and the one UTF-8 encoder: the console's screen, keys and
// graphics display, the builder and the archive dump tool all go through them. Pure functions over
// one fixed table; nothing to free. 0x00 and 0x20 are blanks and 0x01-0x1F and 0x7F their PC
// glyphs, so no byte of a file ever reaches a terminal as a control character.
#pragma once
#include <cstdint>
#include <string>

// The Unicode code point drawn for a CP437 byte.
char32_t Cp437Glyph(uint8_t ch);
// A CP437 string as UTF-8, every byte through the table.
std::string Cp437AsUtf8(const std::string& s);
// Appends a code point (up to U+10FFFF) to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// The same as a string of its own.
std::string UnicodeAsUtf8(char32_t cp);
// The CP437 byte for a code point: ASCII (controls included) is itself, every other glyph of the
// table gives its byte, and a few characters that CP437 draws with the glyph of another (Greek
// beta as sharp s, micro as mu, ...) give that byte. False, ch unchanged, when CP437 has none.
bool Cp437FromUnicode(char32_t cp, uint8_t& ch);
