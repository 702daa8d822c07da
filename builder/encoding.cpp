#include "builder/encoding.h"

#include "ground/cp437.h"

namespace {

// What a byte is in a reading. Spaces, tabs, controls and the ends of a line are all Space.
enum Kind : uint8_t {
  Space, Lower, Upper, Digit, Punct, Greek, Box, Symbol, Open, Close, Apostrophe, Ellipsis, Dash, Bullet,
  Undefined, Blank
};

constexpr size_t PieceBytes = 4096;  // a longer line is weighed in pieces of this size
constexpr size_t WordBytes = 24;     // the most of a word a message quotes

// Bytes 80h-FFh in code page 437.
constexpr Kind High437[128] = {
    // 80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    Upper, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Upper, Upper,
    // 90: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    Upper, Lower, Upper, Lower, Lower, Lower, Lower, Lower, Lower, Upper, Upper, Symbol, Symbol, Symbol, Symbol, Symbol,
    // A0: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    Lower, Lower, Lower, Lower, Lower, Upper, Symbol, Symbol, Open, Symbol, Symbol, Symbol, Symbol, Open, Open, Close,
    // B0-DF: shades and box drawing
    Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box,
    Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box,
    Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box, Box,
    // E0: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    Greek, Lower, Greek, Greek, Greek, Greek, Greek, Greek, Greek, Greek, Greek, Greek, Symbol, Greek, Greek, Symbol,
    // F0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
    Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol,
    Symbol, Blank};

// Bytes 80h-FFh in Windows-1252 (A0h-FFh are Latin-1's).
constexpr Kind High1252[128] = {
    // 80: € - ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ - Ž -
    Symbol, Undefined, Open, Symbol, Open, Ellipsis, Symbol, Symbol, Symbol, Symbol, Upper, Open, Upper, Undefined,
    Upper, Undefined,
    // 90: - ‘ ’ “ ” • – — ˜ ™ š › œ - ž Ÿ
    Undefined, Open, Apostrophe, Open, Close, Bullet, Dash, Dash, Symbol, Symbol, Lower, Close, Lower, Undefined, Lower,
    Upper,
    // A0: no-break space ¡ ¢ £ ¤ ¥ ¦ § ¨ © ª « ¬ soft hyphen ® ¯
    Blank, Open, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Open, Symbol, Symbol, Symbol,
    Symbol,
    // B0: ° ± ² ³ ´ µ ¶ · ¸ ¹ º » ¼ ½ ¾ ¿
    Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Symbol, Close, Symbol, Symbol,
    Symbol, Open,
    // C0-DF: capitals, × among them, and ß
    Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Upper,
    Upper, Upper, Upper, Upper, Upper, Upper, Upper, Symbol, Upper, Upper, Upper, Upper, Upper, Upper, Upper, Lower,
    // E0-FF: small letters, ÷ among them
    Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower,
    Lower, Lower, Lower, Lower, Lower, Lower, Lower, Symbol, Lower, Lower, Lower, Lower, Lower, Lower, Lower, Lower};

// Windows-1252's 80h-9Fh as Unicode (0 for the undefined ones).
constexpr char32_t Low1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum Reading { R437, R1252 };

Kind KindOf(Reading r, uint8_t b) {
  if (b >= 0x80) return r == R437 ? High437[b - 0x80] : High1252[b - 0x80];
  if (b >= 'a' && b <= 'z') return Lower;
  if (b >= 'A' && b <= 'Z') return Upper;
  if (b >= '0' && b <= '9') return Digit;
  if (b <= 0x20 || b == 0x7F) return Space;
  return Punct;
}

bool IsLetter(Kind k) { return k == Lower || k == Upper; }

// Accented letters that are words of their own: Italian "è", "à", "ò" and the like.
bool IsWordAlone(Reading r, uint8_t b) {
  if (r == R437) return b == 0x85 || b == 0x8A || b == 0x82 || b == 0x8D || b == 0x95 || b == 0x97 || b == 0x90;
  return b == 0xE0 || b == 0xE8 || b == 0xE9 || b == 0xEC || b == 0xF2 || b == 0xF9 || b == 0xC0 || b == 0xC8 ||
         b == 0xC9;
}

// How plausible byte i of the line is in reading r: 2 fits well, 1 or 0 proves little, below 0 does
// not fit.
int Weigh(Reading r, const std::string& line, size_t i) {
  auto at = [&](size_t j) { return KindOf(r, static_cast<uint8_t>(line[j])); };
  auto b = static_cast<uint8_t>(line[i]);
  Kind k = at(i);
  Kind p = i > 0 ? at(i - 1) : Space, n = i + 1 < line.size() ? at(i + 1) : Space;
  // Quotes, dashes and the like stand one at a time: a row of them is letters read wrong.
  if (k >= Open && k <= Bullet && (p == k || n == k)) return -1;
  if (r == R1252) {
    // A price: the euro or the pound sign among digits, blanks and the marks of a number.
    auto numeric = [](Kind x) { return x == Space || x == Digit || x == Punct; };
    if ((b == 0x80 || b == 0xA3) && numeric(p) && numeric(n)) return 2;
    // Windows-1252's signs (dagger, per mille, trade mark) at the edge of a word.
    if ((b == 0x86 || b == 0x87 || b == 0x89 || b == 0x99) && !(IsLetter(p) && IsLetter(n))) return 2;
  }
  switch (k) {
    case Lower:
    case Upper: {
      if ((k == Upper && p == Lower) || (k == Lower && n == Upper)) return -1;  // the case turns inside a word
      size_t from = i, to = i + 1;
      while (from > 0 && IsLetter(at(from - 1))) from--;
      while (to < line.size() && IsLetter(at(to))) to++;
      if (to - from == 1) return IsWordAlone(r, b) ? 2 : -1;
      bool ascii = false;
      for (size_t j = from; j < to && !ascii; j++) ascii = static_cast<uint8_t>(line[j]) < 0x80;
      if (!ascii) return -1;  // a word of accented letters alone: box drawing read as letters
      // æ Æ ô ö at the edge of a word are also the bytes of Windows-1252's curly quotes.
      if (r == R437 && b >= 0x91 && b <= 0x94 && !(IsLetter(p) && IsLetter(n))) return 1;
      return 2;
    }
    case Greek: return IsLetter(p) || IsLetter(n) ? -2 : 0;
    case Box: return IsLetter(p) || IsLetter(n) ? -2 : 1;
    case Symbol:
      if (IsLetter(p) && IsLetter(n)) return -2;
      return p == Digit || n == Digit ? 1 : 0;
    case Open: return !IsLetter(p) && (IsLetter(n) || n == Digit || n == Punct || n == Open) ? 2 : -2;
    case Close:
      return (IsLetter(p) || p == Digit || p == Punct || p == Close || p == Ellipsis) && !IsLetter(n) ? 2 : -2;
    case Apostrophe:
      if (IsLetter(p)) return 2;  // inside a word, or closing a quote
      return IsLetter(n) || n == Digit ? 1 : -2;
    case Ellipsis: return IsLetter(n) || n == Digit ? -2 : 2;
    case Dash:
      if (!IsLetter(p) && !IsLetter(n)) return 2;
      return IsLetter(p) && IsLetter(n) ? 0 : -2;
    case Bullet: return p == Space && n == Space ? 2 : -2;
    case Undefined: return -3;
    default: return 0;
  }
}

// The word around byte i (up to the spaces on either side, at most WordBytes of it) as UTF-8.
std::string WordAt(const std::string& line, size_t i, Reading r) {
  size_t from = i, to = i + 1;
  while (from > 0 && KindOf(R437, static_cast<uint8_t>(line[from - 1])) != Space && i - from < WordBytes / 2) from--;
  while (to < line.size() && KindOf(R437, static_cast<uint8_t>(line[to])) != Space && to - from < WordBytes) to++;
  std::string word = line.substr(from, to - from);
  return r == R437 ? Cp437AsUtf8(word) : Windows1252AsUtf8(word);
}

void WeighPending(ReadingScale& s) {
  const std::string& line = s.Pending;
  for (size_t i = 0; i < line.size(); i++) {
    if (static_cast<uint8_t>(line[i]) < 0x80) continue;
    s.HighBytes++;
    int a = Weigh(R437, line, i), w = Weigh(R1252, line, i);
    s.Score437 += a;
    s.Score1252 += w;
    s.Bad437 += a < 0;
    s.Bad1252 += w < 0;
    auto b = static_cast<uint8_t>(line[i]);
    if (KindOf(R1252, b) == Undefined) s.Undefined1252 = true;
    if (b < 0xA0) s.C1 = true;
    long column = s.LineStart + static_cast<long>(i) + 1;
    ReadingScale::FirstPlace& first = s.First[b - 0x80];
    if (first.Line == 0) first = {s.Line, column, WordAt(line, i, R1252) + '\n' + WordAt(line, i, R437)};
    if (w - a > s.BestGap) {
      s.BestGap = w - a;
      s.BestByte = b;
    }
    if (a > 0 && w > 0 && s.BothLine == 0) {
      s.BothLine = s.Line;
      s.BothColumn = column;
      s.BothWord = WordAt(line, i, R437) + '\n' + WordAt(line, i, R1252);
    }
  }
  s.LineStart += static_cast<long>(line.size());
  s.Pending.clear();
}

void EndLine(ReadingScale& s) {
  WeighPending(s);
  s.Line++;
  s.LineStart = 0;
}

void SplitWord(const std::string& both, std::string& first, std::string& second) {
  size_t cut = both.find('\n');
  first = both.substr(0, cut);
  second = cut == std::string::npos ? "" : both.substr(cut + 1);
}

}  // namespace

void WeighBytes(ReadingScale& s, const uint8_t* bytes, size_t count) {
  if (s.Undefined1252) return;  // decided: nothing more can change the verdict
  for (size_t i = 0; i < count; i++) {
    uint8_t b = bytes[i];
    if (b == '\n' || b == '\r') {
      if (!(b == '\n' && s.AfterCr)) EndLine(s);
      s.AfterCr = b == '\r';
      continue;
    }
    s.AfterCr = false;
    s.Pending += static_cast<char>(b);
    if (s.Pending.size() >= PieceBytes && b < 0x80) WeighPending(s);
  }
}

ReadingVerdict WeighReadings(ReadingScale& s) {
  WeighPending(s);
  ReadingVerdict v;
  if (s.HighBytes == 0 || s.Undefined1252) return v;
  if (s.Score1252 - s.Score437 >= 2 && s.BestGap > 0) {
    v.Choice = ReadingChoice::Windows1252;
    const ReadingScale::FirstPlace& first = s.First[s.BestByte - 0x80];
    v.Line = first.Line;
    v.Column = first.Column;
    v.C1 = s.C1;
    SplitWord(first.Word, v.As1252, v.As437);
  } else if (s.Bad1252 == 0 && s.Score1252 > 0 && s.BothLine > 0) {
    v.Choice = ReadingChoice::Cp437Either;
    v.Line = s.BothLine;
    v.Column = s.BothColumn;
    SplitWord(s.BothWord, v.As437, v.As1252);
  }
  return v;
}

std::string Windows1252AsUtf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    char32_t cp = b;
    if (b >= 0x80 && b < 0xA0) cp = Low1252[b - 0x80] ? Low1252[b - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}
