#include "builder/source.h"

#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <cstdio>
#include <new>
#include <vector>

#include "archive/records.h"
#include "builder/encoding.h"
#include "builder/findings.h"
#include "builder/output.h"
#include "archive/titles.h"
#include "ground/cp437.h"
#include "ground/program.h"

SourceFormState SourceForm;

void ResetSourceForm() {
  DosDrop(SourceForm.Raw);
  SourceForm = SourceFormState{};
}

namespace {

constexpr uint16_t ChunkBytes = 32768;  // the source is read as records of this size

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
  Place AtByte, AtChar;  // after the last byte before a Ctrl-Z: by bytes, and by UTF-8 characters
  bool CtrlZ = false;    // a Ctrl-Z was met
  bool AfterCtrlZ = false;
  ReadingScale Scale;    // the bytes before a Ctrl-Z weighed as code page 437 and as Windows-1252
};

int SurveySource(const std::string& name, Survey& s, bool weigh) {
  Utf8Decoder d;
  size_t offset = 0;
  int code = ReadChunks(name, [&](const uint8_t* bytes, size_t n) {
    size_t upto = 0;  // bytes of the chunk before a Ctrl-Z
    if (!s.CtrlZ) {
      upto = n;
      if (const void* z = std::memchr(bytes, 0x1A, n)) {
        upto = static_cast<size_t>(static_cast<const uint8_t*>(z) - bytes);
        s.CtrlZ = true;
        s.AfterCtrlZ = upto + 1 < n;
      }
      if (weigh) WeighBytes(s.Scale, bytes, upto);
    } else if (n > 0) {
      s.AfterCtrlZ = true;
    }
    for (size_t i = 0; i < n; i++, offset++) {
      uint8_t b = bytes[i];
      bool read = i < upto;  // before a Ctrl-Z: counted for its place
      if (read) Count(s.AtByte, b);
      if (!s.Valid) {
        if (!read) return false;  // past the Ctrl-Z: nothing more to learn
        continue;
      }
      Utf8Step step = FeedUtf8(d, b);
      if (step == Utf8Step::Bad || step == Utf8Step::BadBefore) s.Valid = false;
      if (step != Utf8Step::Char) continue;
      if (b >= 0x80) {
        s.Multibyte++;
        if (offset == 2 && d.Cp == 0xFEFF) {
          s.ByteOrderMark = true;
          continue;  // not a character of the text
        }
      }
      if (read) Count(s.AtChar, d.Cp);
    }
    return true;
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
  if (cp >= 0x80 && cp < 0xA0) return "; a sign of Windows-1252 read as Latin-1: give --encoding cp1252";
  return "";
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

// A character as a message shows it: in single quotes with its code, or its code alone for a
// control character, which would act on the terminal.
std::string Shown(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return CodeOf(cp);
  return "'" + UnicodeAsUtf8(cp) + "' (" + CodeOf(cp) + ")";
}

// Turns UTF-8 into its code page 437 form (the byte order mark skipped; typographic characters in
// their plain form), fed in order, and adds an error for what has no form there. Faults counts them.
struct Decoding {
  Decoding(std::string& out, bool skipMark) : Out(out), SkipMark(skipMark) {}
  std::string& Out;
  bool SkipMark = false;
  Utf8Decoder D;
  Place P;
  long Offset = 0;
  long Faults = 0;
  uint8_t Lead = 0;  // the first byte of the character being read

  void Fault(const std::string& what) {
    Faults++;
    AddFinding(P.Line, P.Column, FindingKind::Error, what);
  }
  // Bytes that are not UTF-8 (a file that changed since the survey, or a named encoding's bytes
  // that it does not hold): refused as well.
  void Broken(const std::string& what) {
    Count(P, '?');
    Fault(what);
    Out += '?';
  }
  void FeedBytes(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++, Offset++) {
      uint8_t b = bytes[i];
      if (D.Need == 0) Lead = b;
      Utf8Step step = FeedUtf8(D, b);
      if (step == Utf8Step::BadBefore) {
        Broken("byte " + ByteOf(Lead) + " is not UTF-8");
        Lead = b;
        step = FeedUtf8(D, b);
      }
      if (step == Utf8Step::Bad) Broken("byte " + ByteOf(b) + " is not UTF-8");
      if (step != Utf8Step::Char) continue;
      if (Offset == 2 && D.Cp == 0xFEFF && SkipMark) continue;
      Count(P, D.Cp);
      uint8_t ch;
      if (const char* plain = TypographicPlain(D.Cp)) {
        Out += plain;
      } else if (SourceCharToCp437(D.Cp, ch)) {
        Out += static_cast<char>(ch);
      } else {
        Fault(Shown(D.Cp) + " has no form in code page 437" + HintFor(D.Cp));
        Out += '?';
      }
    }
  }
  void Finish() {
    if (D.Need > 0) Broken("the last character, cut short, is not UTF-8");
  }
};

// Decodes the UTF-8 source into out. Returns 0 or a DOS code; faults counts what was reported.
int DecodeSource(const std::string& name, std::string& out, long& faults) {
  Decoding dec(out, SourceForm.ByteOrderMark);
  int code = ReadChunks(name, [&](const uint8_t* bytes, size_t n) {
    dec.FeedBytes(bytes, n);
    return true;
  });
  if (code == 0) dec.Finish();
  faults = dec.Faults;
  return code;
}

std::string Normalized(const std::string& name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_' && c != ' ') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

bool IsCp437Name(const std::string& name) {
  std::string n = Normalized(name);
  return n == "CP437" || n == "IBM437" || n == "437" || n == "CSPC8CODEPAGE437" || n == "PC437";
}

bool IsUtf8Name(const std::string& name) { return Normalized(name) == "UTF8"; }

// Reads the source in the named encoding through iconv and decodes it as UTF-8 into out, its code
// page 437 form. Bytes that are not of that encoding are reported with their place. Returns 0 or a
// DOS code; faults counts what was reported.
int ConvertNamed(const std::string& name, std::string& out, long& faults) {
  iconv_t cd = iconv_open("UTF-8", SourceForm.Named.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    PrintErrorLine(SourceForm.Name + ": iconv cannot read the encoding " + QuotedUtf8(SourceForm.Named));
    EndProgram(2);
  }
  Decoding dec(out, false);
  bool first = true;
  std::string carry;          // input bytes of a character that a chunk cut in two
  std::vector<char> utf8(4 * ChunkBytes + 16);
  auto pass = [&](char* from, size_t fromLen) {
    const auto* start = reinterpret_cast<const uint8_t*>(from);
    // A byte order mark that the conversion gives first is not a character of the text.
    if (first && fromLen >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
      start += 3;
      fromLen -= 3;
    }
    if (fromLen > 0) first = false;
    SourceForm.Converted.append(reinterpret_cast<const char*>(start), fromLen);
    dec.FeedBytes(start, fromLen);
  };
  auto convert = [&](std::string& in, bool last) {
    char* ip = in.data();
    size_t il = in.size();
    while (il > 0) {
      char* op = utf8.data();
      size_t ol = utf8.size();
      size_t rc = iconv(cd, &ip, &il, &op, &ol);
      pass(utf8.data(), utf8.size() - ol);
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      if (errno == EINVAL && !last) break;  // the rest comes with the next chunk
      dec.Broken("byte " + ByteOf(static_cast<uint8_t>(*ip)) + " is not " + SourceForm.Named);
      ip++;
      il--;
    }
    in.erase(0, in.size() - il);
  };
  int code = ReadChunks(name, [&](const uint8_t* bytes, size_t n) {
    carry.append(reinterpret_cast<const char*>(bytes), n);
    convert(carry, false);
    return true;
  });
  if (code == 0) convert(carry, true);
  iconv_close(cd);
  faults = dec.Faults;
  return code;
}

// The place of the first Ctrl-Z of a converted text, in its UTF-8 form (columns in characters).
void FindCtrlZ(const std::string& utf8) {
  size_t z = utf8.find('\x1A');
  if (z == std::string::npos) return;
  Place p;
  for (size_t i = 0; i < z; i++)
    if ((static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) Count(p, static_cast<uint8_t>(utf8[i]));
  SourceForm.CtrlZLine = p.Line;
  SourceForm.CtrlZColumn = p.Column + 1;
}

// Reads the whole source through read(out, faults) into its code page 437 form and makes that the
// rest of the text; faults (each an error among the findings) refuse the source. Returns 0 or a
// DOS code.
template <typename Read>
int UseDecoded(DosText& source, size_t bytes, Read read) {
  std::string decoded;
  long faults = 0;
  try {
    decoded.reserve(bytes);  // one byte or more a character
    if (int code = read(decoded, faults)) return code;
  } catch (const std::bad_alloc&) {
    if (DosIsOpen(SourceForm.Raw)) DosClose(SourceForm.Raw);
    PrintErrorLine(SourceForm.Name + ": not enough memory to read the source in code page 437");
    EndProgram(1);
  }
  if (faults > 0) SourceForm.Refused = true;
  if (SourceForm.Encoding == SourceEncoding::Converted) FindCtrlZ(SourceForm.Converted);
  TextUseBytes(source, std::move(decoded));
  return 0;
}

// The Ctrl-Z of the survey, at its place in the decided reading.
void KeepCtrlZ(const Survey& s, const Place& at) {
  if (!s.CtrlZ) return;
  SourceForm.CtrlZLine = at.Line;
  SourceForm.CtrlZColumn = at.Column + 1;
  SourceForm.AfterCtrlZ = s.AfterCtrlZ;
}

// A source that is not UTF-8: code page 437 unless Windows-1252 reads it clearly better (refused),
// with a warning when both read plausibly.
void WeighSingleByte(Survey& s) {
  ReadingVerdict v = WeighReadings(s.Scale);
  if (v.Choice == ReadingChoice::Windows1252) {
    // Latin-1 leaves 80h-9Fh to control characters: a source with one of them is Windows-1252.
    const char* name = v.C1 ? "Windows-1252" : "Latin-1";
    const char* option = v.C1 ? "cp1252" : "latin1";
    AddFinding(v.Line, v.Column, FindingKind::Error,
               std::string("this looks like ") + name + " (" + QuotedUtf8(v.As1252) + " would read " +
                   QuotedUtf8(v.As437) + " as code page 437): give --encoding " + option +
                   ", or --encoding cp437 if it is code page 437");
    SourceForm.Refused = true;
  }
  if (v.Choice == ReadingChoice::Cp437Either)
    AddFinding(v.Line, v.Column, FindingKind::Warning,
               "read as code page 437 (" + QuotedUtf8(v.As437) + "); in Windows-1252 or Latin-1 it would read " +
                   QuotedUtf8(v.As1252) + ": give --encoding cp437 or cp1252 to say which");
}

}  // namespace

bool SourceCharToCp437(char32_t cp, uint8_t& ch) {
  if (cp == 0x25D9 || cp == 0x266A || cp == 0x2192) return false;  // the glyphs of LF, CR, Ctrl-Z
  return Cp437FromUnicode(cp, ch);
}

bool IsKnownEncoding(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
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
  SourceForm.Converted.clear();
  SourceForm.CtrlZLine = SourceForm.CtrlZColumn = 0;
  SourceForm.AfterCtrlZ = false;
  SourceForm.Refused = false;
  const std::string& named = SourceForm.Named;
  bool convert = !named.empty() && !IsCp437Name(named) && !IsUtf8Name(named);
  Survey s;
  if (int code = SurveySource(source.Name, s, named.empty())) return code;
  if (convert) {
    SourceForm.Encoding = SourceEncoding::Converted;
    SourceForm.AfterCtrlZ = s.AfterCtrlZ;
    return UseDecoded(source, s.Bytes, [&](std::string& out, long& faults) {
      return ConvertNamed(source.Name, out, faults);
    });
  }
  bool utf8 = IsUtf8Name(named) || (named.empty() && s.Valid && (s.Multibyte > 0 || s.ByteOrderMark));
  if (!utf8) {
    KeepCtrlZ(s, s.AtByte);
    if (named.empty() && !s.Valid) WeighSingleByte(s);
    return 0;  // code page 437, read exactly as before
  }
  SourceForm.Encoding = SourceEncoding::Utf8;
  SourceForm.ByteOrderMark = s.ByteOrderMark;
  KeepCtrlZ(s, s.AtChar);
  return UseDecoded(source, s.Bytes, [&](std::string& out, long& faults) {
    return DecodeSource(source.Name, out, faults);
  });
}

SourceLine ReadSourceLine(const std::string& raw, bool firstLine) {
  SourceLine line;
  size_t i = 0;
  if (firstLine && SourceForm.ByteOrderMark && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  long column = 0;  // of the character being put
  // Adds a character of the result; false when the line is full (the character is cut).
  auto put = [&](uint8_t ch, bool control) {
    if (line.Text.size() == MaxLineLength) {
      line.Longer = true;
      if (line.CutColumn == 0) line.CutColumn = column;
      return false;
    }
    line.Columns[line.Text.size()] = static_cast<uint8_t>(column);
    line.Text += static_cast<char>(ch);
    if (control && line.ControlColumn == 0) {
      line.ControlColumn = column;
      line.ControlChar = ch;
    }
    return true;
  };
  if (SourceForm.Encoding == SourceEncoding::Cp437) {  // code page 437 as it is: the bytes themselves
    for (; i < raw.size(); i++) {
      column++;
      auto b = static_cast<uint8_t>(raw[i]);
      if (!put(b, b < 0x20 || b == 0x7F)) break;
    }
    return line;
  }
  Utf8Decoder d;
  while (i < raw.size()) {
    auto b = static_cast<uint8_t>(raw[i++]);
    Utf8Step step = FeedUtf8(d, b);
    if (step == Utf8Step::More) continue;
    column++;
    if (step == Utf8Step::BadBefore) {
      d = Utf8Decoder{};
      i--;  // this byte begins the next character
      if (!put('?', false)) break;
      continue;
    }
    if (step == Utf8Step::Bad) {
      if (!put('?', false)) break;
      continue;
    }
    if (const char* plain = TypographicPlain(d.Cp)) {
      size_t before = line.Text.size();
      bool whole = true;
      for (const char* p = plain; *p && whole; p++) whole = put(static_cast<uint8_t>(*p), false);
      if (line.Text.size() > before) line.Folds.emplace_back(column, d.Cp);
      if (!whole) break;
      continue;
    }
    uint8_t ch = static_cast<uint8_t>('?');
    if (!SourceCharToCp437(d.Cp, ch)) ch = static_cast<uint8_t>('?');
    if (!put(ch, d.Cp < 0x20 || d.Cp == 0x7F)) break;
  }
  if (d.Need > 0 && !line.Longer) {
    column++;
    put('?', false);
  }
  return line;
}
