#include "builder/source.h"

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <new>
#include <vector>

#include "archive/records.h"
#include "builder/output.h"
#include "ground/cp437.h"
#include "ground/program.h"

SourceFormState SourceForm;

void ResetSourceForm() {
  DosDrop(SourceForm.Raw);
  SourceForm = SourceFormState{};
}

namespace {

constexpr uint16_t ChunkBytes = 32768;  // the source is read as records of this size
constexpr size_t ListedAtMost = 20;     // characters without a form listed one by one

// Line and column of the character last counted, by the text reader's line ends (CR LF, CR, LF).
struct Place {
  long Line = 1, Column = 0;
  bool AfterCr = false;
};

void Count(Place& p, char32_t c) {
  if (c == '\n' || c == '\r') {
    if (!(c == '\n' && p.AfterCr)) p.Line++;
    p.Column = 0;
    p.AfterCr = c == '\r';
    return;
  }
  p.Column++;
  p.AfterCr = false;
}

// Reads the named file from its start as bytes, a chunk at a time, into fn(bytes, count) until fn
// returns false, and closes it. Returns 0 or the DOS code of the failing step (the file is closed
// then too).
template <typename Fn>
int ReadChunks(const std::string& name, Fn fn) {
  DosFile& f = SourceForm.Raw;
  if (DosIsOpen(f)) DosClose(f);  // left open by a run that ended inside (tests run many)
  if (int code = DosReset(f, name, ChunkBytes, true)) return code;
  std::vector<uint8_t> buf(ChunkBytes);
  int code = 0;
  for (int32_t chunk = 0; code == 0; chunk++) {
    int moved = 0;
    code = DosSeek(f, chunk);
    if (code == 0) code = DosReadBytes(f, buf.data(), ChunkBytes, moved);
    if (code != 0 || moved == 0) break;
    if (!fn(buf.data(), static_cast<size_t>(moved)) || moved < ChunkBytes) break;
  }
  int closed = DosClose(f);
  return code ? code : closed;
}

// What a first look at every byte finds.
struct Survey {
  bool Valid = true;   // the bytes are UTF-8
  long Multibyte = 0;  // characters of more than one byte
  bool ByteOrderMark = false;
  size_t Bytes = 0;
};

int SurveySource(const std::string& name, Survey& s) {
  Utf8Decoder d;
  size_t offset = 0;
  int code = ReadChunks(name, [&](const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n && s.Valid; i++, offset++) {
      Utf8Step step = FeedUtf8(d, bytes[i]);
      if (step == Utf8Step::Bad || step == Utf8Step::BadBefore) s.Valid = false;
      if (step == Utf8Step::Char && bytes[i] >= 0x80) {
        s.Multibyte++;
        if (offset == 2 && d.Cp == 0xFEFF) s.ByteOrderMark = true;
      }
    }
    return s.Valid;  // code page 437 once a byte is not UTF-8: the rest need not be read
  });
  if (d.Need > 0) s.Valid = false;  // the last character is cut short
  s.Bytes = offset;
  return code;
}

// The usual way to write what code page 437 lacks: Italian capitals with the accent as an
// apostrophe, straight quotes, a hyphen for every dash.
struct Hint {
  const char* Text;
  char32_t For[8];
};
constexpr Hint Hints[] = {
    {"write A' instead", {0x00C0, 0x00C1}},
    {"write E' instead", {0x00C8}},
    {"write I' instead", {0x00CC, 0x00CD}},
    {"write O' instead", {0x00D2, 0x00D3}},
    {"write U' instead", {0x00D9, 0x00DA}},
    {"write ' instead", {0x2018, 0x2019, 0x201A, 0x201B}},
    {"write \" instead", {0x201C, 0x201D, 0x201E, 0x201F}},
    {"write - instead", {0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2212}},
    {"write ... instead", {0x2026}},
    {"write EUR instead", {0x20AC}},
    {"write -> instead (its code page 437 byte would end the text)", {0x2192}},
    {"its code page 437 byte would end the line", {0x25D9, 0x266A}},
    {"a byte order mark counts only at the start of the file: remove it", {0xFEFF}},
};

std::string HintFor(char32_t cp) {
  for (const Hint& h : Hints)
    for (char32_t c : h.For)
      if (c == cp) return std::string("; ") + h.Text;
  if (cp >= 0x0300 && cp <= 0x036F) return "; write the letter and its accent as one character";
  return "";
}

std::string Where(long line, long column) {
  return SourceForm.Name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

std::string CodeOf(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string ByteOf(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", b);
  return buf;
}

// Decodes the UTF-8 source into out, its code page 437 form (the byte order mark skipped), and
// reports on standard error what has no form there. Returns 0 or a DOS code; faults counts them.
int DecodeSource(const std::string& name, std::string& out, long& faults) {
  Utf8Decoder d;
  Place p;
  long offset = 0;
  faults = 0;
  auto fault = [&](const std::string& what) {
    if (++faults <= static_cast<long>(ListedAtMost)) PrintErrorLine(what);
  };
  // Bytes that are not UTF-8 only meet a file that changed since the survey: refused as well.
  auto broken = [&](const std::string& what) {
    Count(p, '?');
    fault(Where(p.Line, p.Column) + what + " is not UTF-8");
    out += '?';
  };
  int code = ReadChunks(name, [&](const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++, offset++) {
      uint8_t b = bytes[i];
      Utf8Step step = FeedUtf8(d, b);
      if (step == Utf8Step::BadBefore) {
        broken("a character cut short");
        step = FeedUtf8(d, b);
      }
      if (step == Utf8Step::Bad) broken("byte " + ByteOf(b));
      if (step != Utf8Step::Char) continue;
      if (offset == 2 && d.Cp == 0xFEFF && SourceForm.ByteOrderMark) continue;
      Count(p, d.Cp);
      uint8_t ch;
      if (SourceCharToCp437(d.Cp, ch)) {
        out += static_cast<char>(ch);
      } else {
        fault(Where(p.Line, p.Column) + "'" + UnicodeAsUtf8(d.Cp) + "' (" + CodeOf(d.Cp) +
              ") has no form in code page 437" + HintFor(d.Cp));
        out += '?';
      }
    }
    return true;
  });
  if (code == 0 && d.Need > 0) broken("the last character, cut short,");
  return code;
}

}  // namespace

bool SourceCharToCp437(char32_t cp, uint8_t& ch) {
  if (cp == 0x25D9 || cp == 0x266A || cp == 0x2192) return false;  // the glyphs of LF, CR, Ctrl-Z
  return Cp437FromUnicode(cp, ch);
}

int PrepareSource(DosText& source) {
  SourceForm.Name = source.Name;
  SourceForm.Path = source.Name;
  if (char* cwd = getcwd(nullptr, 0)) {
    if (source.Name.empty() || source.Name[0] != '/') SourceForm.Path = std::string(cwd) + "/" + source.Name;
    std::free(cwd);
  }
  SourceForm.Encoding = SourceEncoding::Cp437;
  SourceForm.ByteOrderMark = false;
  Survey s;
  if (int code = SurveySource(source.Name, s)) return code;
  if (!s.Valid || s.Multibyte == 0) return 0;  // code page 437, read exactly as before
  SourceForm.Encoding = SourceEncoding::Utf8;
  SourceForm.ByteOrderMark = s.ByteOrderMark;
  std::string decoded;
  long faults = 0;
  try {
    decoded.reserve(s.Bytes);  // one byte or more a character
    if (int code = DecodeSource(source.Name, decoded, faults)) return code;
  } catch (const std::bad_alloc&) {
    if (DosIsOpen(SourceForm.Raw)) DosClose(SourceForm.Raw);
    PrintErrorLine(SourceForm.Name + ": not enough memory to read the source as UTF-8");
    EndProgram(1);
  }
  if (faults > 0) {
    if (faults > static_cast<long>(ListedAtMost))
      PrintErrorLine(SourceForm.Name + ": and " + std::to_string(faults - static_cast<long>(ListedAtMost)) +
                     " more characters that code page 437 cannot hold");
    EndProgram(1);
  }
  TextUseBytes(source, std::move(decoded));
  return 0;
}

SourceLine ReadSourceLine(const std::string& raw, bool firstLine) {
  SourceLine line;
  size_t i = 0;
  if (firstLine && SourceForm.ByteOrderMark && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  bool utf8 = SourceForm.Encoding == SourceEncoding::Utf8;
  Utf8Decoder d;
  while (i < raw.size()) {
    auto b = static_cast<uint8_t>(raw[i++]);
    uint8_t ch = static_cast<uint8_t>('?');
    bool control = b < 0x20 || b == 0x7F;
    if (!utf8) {
      ch = b;
    } else {
      Utf8Step step = FeedUtf8(d, b);
      if (step == Utf8Step::More) continue;
      if (step == Utf8Step::BadBefore) {
        d = Utf8Decoder{};
        i--;  // this byte begins the next character
        control = false;
      } else if (step == Utf8Step::Char && !SourceCharToCp437(d.Cp, ch)) {
        ch = static_cast<uint8_t>('?');
      }
    }
    if (line.Text.size() == MaxLineLength) {
      line.Longer = true;
      break;
    }
    line.Text += static_cast<char>(ch);
    if (control && line.ControlColumn == 0) line.ControlColumn = static_cast<int>(line.Text.size());
  }
  if (utf8 && d.Need > 0 && !line.Longer) {
    if (line.Text.size() == MaxLineLength)
      line.Longer = true;
    else
      line.Text += '?';
  }
  return line;
}
