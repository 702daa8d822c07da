// Code page 437 as Unicode and back, and the one UTF-8 encoder and decoder: the console's screen,
// keys and graphics display, the builder and the archive dump tool all go through them. Pure functions over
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

// Typographic characters read on input as their plain forms: ’ ‘ ‚ ′ as "'", “ ” „ ″ as "\"", – — ‒ −
// as "-", … as "...". The plain form of cp, or nullptr for every other character (the
// non-breaking blank among them: code page 437 has it, 0xFF).
const char* TypographicPlain(char32_t cp);
// A UTF-8 text with each of those characters in its plain form; every other byte as it was,
// bytes that are not UTF-8 included.
std::string FoldTypographic(const std::string& utf8);

// The one UTF-8 decoder, fed a byte at a time. Strict takes only the shortest form of each
// character, no surrogates and nothing beyond U+10FFFF (the builder's source). Lax takes every lead
// byte C0-F7 with whatever continuation bytes 80-BF follow, overlong forms, surrogates and codes
// beyond U+10FFFF included, for text whose characters are looked up in code page 437 anyway.
enum class Utf8Rules { Strict, Lax };
struct Utf8Decoder {
  Utf8Rules Rules = Utf8Rules::Strict;
  char32_t Cp = 0;
  int Need = 0;                     // continuation bytes still to come
  uint8_t Low = 0x80, High = 0xBF;  // the range of the next one
};
enum class Utf8Step {
  More,       // inside a character
  Char,       // Cp is a whole character
  Bad,        // this byte can begin no character
  BadBefore,  // the character begun before is broken off; feed this byte again
};
Utf8Step FeedUtf8(Utf8Decoder& d, uint8_t b);
// A UTF-8 string as CP437 bytes by the lax rules: a character CP437 lacks, a byte that begins no
// character and a character broken off or cut short at the end each become one '?'.
std::string Utf8AsCp437(const std::string& s);
// A UTF-8 text as CP437 bytes by the strict rules; false with the reason in why ("it is not valid
// UTF-8", "'€' (U+20AC) has no form in code page 437") when it cannot be, out then undefined.
bool Cp437FromUtf8(const std::string& utf8, std::string& out, std::string& why);
