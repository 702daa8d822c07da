#include "ground/cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The one code page 437 glyph table: the console screen draws its cells through it, and the
// builder and the dump tool print their text through it.
constexpr char32_t Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

// The lead byte tells the length and holds the top bits, each later byte six more: U+20AC gives E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Characters that CP437 shows with one glyph for two meanings (German sharp s / Greek beta,
// micro / Greek mu, and so on): written either way they give the same byte.
struct Alias {
  char32_t Cp;
  uint8_t Ch;
};
// No code point here may also stand in Glyphs or appear twice: the sort keeps no order among
// equals, so the byte found for it would be arbitrary.
constexpr Alias Aliases[] = {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2205, 0xED}, {0x03D5, 0xED},
                             {0x2208, 0xEE}, {0x2126, 0xEA}, {0x2211, 0xE4}, {0x220E, 0xFE}};

// Every glyph outside ASCII with its byte (0x01-0x1F, 0x7F, 0x80-0xFF) and the aliases, sorted by
// code point for a binary search: sources of millions of accented letters go through it.
constexpr size_t ReverseCount = 31 + 1 + 128 + std::size(Aliases);
using ReverseTable = std::array<Alias, ReverseCount>;

ReverseTable MakeReverse() {
  ReverseTable t{};
  size_t n = 0;
  // Byte 0 is left out because its glyph is the space, and 0x20-0x7E because Cp437FromUnicode
  // answers ASCII before it searches. What is taken here and the aliases must together match
  // ReverseCount, 160 + 8 = 168, or the writes run past the array.
  for (int i = 1; i < 256; i++)
    if (i < 0x20 || i >= 0x7F) t[n++] = {Glyphs[i], static_cast<uint8_t>(i)};
  for (const Alias& a : Aliases) t[n++] = a;
  std::sort(t.begin(), t.end(), [](const Alias& a, const Alias& b) { return a.Cp < b.Cp; });
  return t;
}

}  // namespace

bool Cp437FromUnicode(char32_t cp, uint8_t& ch) {
  if (cp < 0x80) {
    ch = static_cast<uint8_t>(cp);
    return true;
  }
  static const ReverseTable reverse = MakeReverse();
  auto it = std::lower_bound(reverse.begin(), reverse.end(), cp, [](const Alias& a, char32_t c) { return a.Cp < c; });
  // The search stops at the first entry not below cp, which may be another character: U+20AC lands
  // on U+2126 and without the comparison would come out as 0xEA.
  if (it == reverse.end() || it->Cp != cp) return false;
  ch = it->Ch;
  return true;
}

char32_t Cp437Glyph(uint8_t ch) { return Glyphs[ch]; }

namespace {
// The typographic characters that text copied from the web holds, and what they read as.
struct Plain {
  char32_t Cp;
  const char* Text;
};
constexpr Plain Plains[] = {
    {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"},   // figure dash, en dash, em dash
    {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"},   // single quotes: left, right, low
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""},  // double quotes: left, right, low
    {0x2026, "..."},                                 // ellipsis
    {0x2032, "'"}, {0x2033, "\""},                  // prime, double prime
    {0x2212, "-"},                                   // minus sign
};
}  // namespace

const char* TypographicPlain(char32_t cp) {
  for (const Plain& p : Plains)
    if (p.Cp == cp) return p.Text;
  return nullptr;
}

std::string FoldTypographic(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); i++) {
    // All of them are three bytes long, E2 80-88 xx: anything else is copied as it is.
    const auto b = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
    if (b(i) == 0xE2 && i + 2 < utf8.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
      const char32_t cp = 0x2000 | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      if (const char* plain = TypographicPlain(cp)) {
        out += plain;
        i += 2;
        continue;
      }
    }
    out += utf8[i];
  }
  return out;
}

std::string UnicodeAsUtf8(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

std::string Cp437AsUtf8(const std::string& s) {
  // Every glyph's UTF-8 form, made once: at most 3 bytes, the glyphs lying below U+10000.
  struct Form {
    char Bytes[4];
    uint8_t Length;
  };
  static const std::array<Form, 256> forms = [] {
    std::array<Form, 256> f{};
    for (int b = 0; b < 256; b++) {
      std::string u = UnicodeAsUtf8(Glyphs[b]);
      f[static_cast<size_t>(b)].Length = static_cast<uint8_t>(u.size());
      u.copy(f[static_cast<size_t>(b)].Bytes, u.size());
    }
    return f;
  }();
  std::string out;
  out.reserve(s.size() * 3);
  for (char c : s) {
    // Where char is signed, a byte from 0x80 up is negative and would index far outside the table
    // without the cast.
    const Form& f = forms[static_cast<uint8_t>(c)];
    out.append(f.Bytes, f.Length);
  }
  return out;
}

Utf8Step FeedUtf8(Utf8Decoder& d, uint8_t b) {
  if (d.Need > 0) {
    // The byte is not consumed here. With Need back at 0 the second feeding takes it as a first
    // byte, so it cannot give BadBefore again: C3 41 yields More, BadBefore, then Char for 41.
    if (b < d.Low || b > d.High) {
      d.Need = 0;
      return Utf8Step::BadBefore;
    }
    d.Cp = (d.Cp << 6) | (b & 0x3F);
    // A narrowed range holds for the second byte of a character only.
    d.Low = 0x80;
    d.High = 0xBF;
    return --d.Need == 0 ? Utf8Step::Char : Utf8Step::More;
  }
  // A character broken off after E0 leaves Low at 0xA0, so the range is set afresh for each new
  // one.
  d.Low = 0x80;
  d.High = 0xBF;
  const bool strict = d.Rules == Utf8Rules::Strict;
  if (b < 0x80) {
    d.Cp = b;
    return Utf8Step::Char;
  }
  // C0 and C1 could only begin overlong ASCII: C1 81 would decode to 0x41.
  if (b >= (strict ? 0xC2 : 0xC0) && b <= 0xDF) {
    d.Cp = b & 0x1F;
    d.Need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.Cp = b & 0x0F;
    d.Need = 2;
    if (strict && b == 0xE0) d.Low = 0xA0;   // no overlong forms
    if (strict && b == 0xED) d.High = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= (strict ? 0xF4 : 0xF7)) {
    d.Cp = b & 0x07;
    d.Need = 3;
    // Below 0x90 the code would fit in three bytes: F0 8F BF BF is U+FFFF.
    if (strict && b == 0xF0) d.Low = 0x90;
    if (strict && b == 0xF4) d.High = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return Utf8Step::Bad;
  }
  return Utf8Step::More;
}

std::string Utf8AsCp437(const std::string& s) {
  std::string out;
  Utf8Decoder d;
  d.Rules = Utf8Rules::Lax;
  for (size_t i = 0; i < s.size(); i++) {
    Utf8Step step = FeedUtf8(d, static_cast<uint8_t>(s[i]));
    if (step == Utf8Step::BadBefore) {
      out += '?';
      // The same byte may still begin a character, so it is not lost with the broken one: C3 41
      // becomes "?A".
      step = FeedUtf8(d, static_cast<uint8_t>(s[i]));
    }
    if (step == Utf8Step::Bad) out += '?';
    if (step != Utf8Step::Char) continue;
    uint8_t ch;
    out += Cp437FromUnicode(d.Cp, ch) ? static_cast<char>(ch) : '?';
  }
  // An unfinished character has added nothing so far, so E2 82 at the end gives a single '?'.
  if (d.Need > 0) out += '?';
  return out;
}

bool Cp437FromUtf8(const std::string& utf8, std::string& out, std::string& why) {
  out.clear();
  why.clear();
  Utf8Decoder d;  // strict
  for (char c : utf8) {
    Utf8Step step = FeedUtf8(d, static_cast<uint8_t>(c));
    if (step == Utf8Step::More) continue;
    // Bad and BadBefore both end the conversion, so no byte needs feeding twice here.
    if (step != Utf8Step::Char) {
      why = "it is not valid UTF-8";
      return false;
    }
    uint8_t ch = 0;
    if (!Cp437FromUnicode(d.Cp, ch)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(d.Cp));
      why = "'" + UnicodeAsUtf8(d.Cp) + "' (" + code + ") has no form in code page 437";
      return false;
    }
    out += static_cast<char>(ch);
  }
  // A text ending inside a character has only returned More for it, which the loop passes over, so
  // the cut shows only here.
  if (d.Need > 0) {
    why = "it is not valid UTF-8";
    return false;
  }
  return true;
}
