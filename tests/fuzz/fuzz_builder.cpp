// Fuzz harness: the builder's conversion of an arbitrary source text. The input is VAGA.TXT. The
// run must either return (the entry count printed last) or end through ConversionTrouble (its two
// lines printed last, exit code 1, no fatal report). A run that returns leaves an archive that
// holds the invariants of a complete archive, and the console lines must agree with it: every
// stored title printed with " added.", every refused one a key already present, the count the
// entries closed in VAGA.STR. A run that fails leaves the archive of the run before byte for byte,
// and nothing of its own. Beyond that, a model of the grammar written here on its own says what the
// console, VAGA.STR, VAGA.DAT and the keys must be, byte for byte, and the reader of the archive's
// bytes (tests/support/archive_reader.h) must find the same keys in a sound tree.
// The checks read the archive through the engine under the harness's end handling, so damage the
// engine finds there is a finding. VAGA_FUZZ_DAMAGE=root in the environment sets the index's root
// past its last page before the checks: the replay must then fail (a ctest case shows it does).
// Both encodings: the model reads the input as the builder must (UTF-8 when it is valid UTF-8 with
// a character of more than one byte or a byte order mark first, code page 437 otherwise). A UTF-8
// input with a character code page 437 cannot hold must end with exit code 1, its first fault
// reported at its line and column, the archive of the run before untouched. Every input is then
// built a second time in its other encoding, which must give the same console and the same files.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/records.h"
#include "builder/convert.h"
#include "builder/output.h"
#include "ground/cp437.h"
#include "tests/fuzz/archive_check.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/archive_reader.h"
#include "tests/support/state.h"

namespace {

// The builder's lines for a source that is not UTF-8 and reads as Windows-1252 too, after their
// place ("VAGA.TXT:<line>:<column>").
const char* const Windows1252 = ": error: this looks like ";
const char* const EitherReading = ": warning: read as code page 437 (";

// True when line is the builder's line part at its place: the text found anywhere else (a warning
// that quotes a source line holding it) is not that line.
bool AtPlace(const std::string& line, const std::string& part) {
  const std::string name = "VAGA.TXT";
  if (line.compare(0, name.size(), name) != 0) return false;
  size_t at = name.size();
  for (int field = 0; field < 2; field++) {
    if (at >= line.size() || line[at] != ':') return false;
    size_t digits = ++at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
    if (at == digits) return false;
  }
  return line.compare(at, part.size(), part) == 0;
}

// A model of the conversion, written from the grammar alone: the source read by line (a line ends
// at CR, CR LF or LF; Ctrl-Z or the end ends the text; lines cut to 75), the steps of the one pass,
// and what they must leave: the console text, VAGA.STR and VAGA.DAT byte for byte, the keys.
struct Model {
  const uint8_t* Src = nullptr;
  size_t Size = 0, Pos = 0;
  std::string Line, Printed, Lines, Records;  // Printed: the console text
  std::set<std::string> Keys;
  int32_t LineCount = 0, EntryCount = 0, FirstLine = 0;
  bool Trouble = false;

  bool EndOfText() const { return Pos >= Size || Src[Pos] == 0x1A; }
  void ReadLine() {
    Line.clear();
    while (Pos < Size && Src[Pos] != 0x1A) {
      char c = static_cast<char>(Src[Pos++]);
      if (c == '\n') return;
      if (c == '\r') {
        if (Pos < Size && Src[Pos] == '\n') Pos++;
        return;
      }
      if (Line.size() < 75) Line.push_back(c);
    }
  }
  static bool Title(const std::string& l) { return l.size() >= 2 && l[0] == '@'; }
  static bool Comment(const std::string& l) { return l.size() >= 2 && l[0] == '{'; }
  void Append(const std::string& l) {
    std::string rec(76, '\0');
    rec[0] = static_cast<char>(l.size());
    rec.replace(1, l.size(), l);
    Lines += rec;
    LineCount++;
  }
  void Print(const std::string& cp437) { Printed += Cp437AsUtf8(cp437) + "\n"; }

  void Run() {
    ReadLine();
    while (!EndOfText() && Line.empty()) ReadLine();
    while (!EndOfText()) {
      FirstLine = LineCount;
      while (!EndOfText() && !Title(Line)) {
        if (!Comment(Line)) Append(Line);
        ReadLine();
      }
      Append("\f");
      if (EndOfText()) {
        Print("Having trouble converting source file.");
        Print("Please check the input grammar. ");
        Trouble = true;
        return;
      }
      EntryCount++;
      while (!EndOfText() && Title(Line)) {
        std::string t = Line.substr(1);
        if (Keys.insert(t).second) {
          std::string rec(80, '\0');
          rec[0] = static_cast<char>(t.size());
          rec.replace(1, t.size(), t);
          for (int b = 0; b < 4; b++) rec[76 + b] = static_cast<char>(static_cast<uint32_t>(FirstLine) >> (8 * b));
          Records += rec;
          Print(t + " added.");
        } else {
          Print("Trouble on " + t);
        }
        ReadLine();
      }
      while (!EndOfText() && Line.empty()) ReadLine();
    }
    Print(std::to_string(EntryCount));
  }
};

// The input read as the builder must read it, written here on its own: whole sequences decoded
// by the table of valid UTF-8, characters mapped through the glyphs of ground/cp437 and the
// aliases the keyboard knows too, typographic quotes, dashes and the ellipsis in their plain form,
// the glyphs of LF, CR and Ctrl-Z refused.
struct Reading {
  bool Utf8 = false;
  long Faults = 0;  // characters refused
  long FaultLine = 0, FaultColumn = 0;  // of the first one
  std::string Cp437;
};

// One UTF-8 sequence at s[i]: its code point and length, or 0 when it is not valid UTF-8.
int Sequence(const uint8_t* s, size_t n, size_t i, char32_t& cp) {
  uint8_t b = s[i];
  int len;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    lo = b == 0xE0 ? 0xA0 : 0x80;
    hi = b == 0xED ? 0x9F : 0xBF;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    lo = b == 0xF0 ? 0x90 : 0x80;
    hi = b == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + static_cast<size_t>(len) > n || s[i + 1] < lo || s[i + 1] > hi) return 0;
  cp = b & (0x7F >> len);
  for (int k = 1; k < len; k++) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  return len;
}

Reading ReadInput(const uint8_t* s, size_t n) {
  static const std::map<char32_t, uint8_t> bytes = [] {
    std::map<char32_t, uint8_t> m;
    for (int b = 1; b < 256; b++)
      if (b != 0x20 && b != 0x0A && b != 0x0D && b != 0x1A) m[Cp437Glyph(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
    for (auto [cp, b] : {std::pair<char32_t, uint8_t>{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2205, 0xED}, {0x03D5, 0xED},
                         {0x2208, 0xEE}, {0x2126, 0xEA}, {0x2211, 0xE4}, {0x220E, 0xFE}})
      m[cp] = b;
    return m;
  }();
  Reading r;
  bool multibyte = false;
  char32_t cp;
  for (size_t i = 0; i < n;) {
    int len = Sequence(s, n, i, cp);
    if (len == 0) {
      r.Cp437.assign(reinterpret_cast<const char*>(s), n);
      return r;
    }
    multibyte = multibyte || len > 1;
    i += static_cast<size_t>(len);
  }
  if (!multibyte) {
    r.Cp437.assign(reinterpret_cast<const char*>(s), n);
    return r;
  }
  r.Utf8 = true;
  long line = 1, column = 0;
  size_t i = n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
  while (i < n) {
    int len = Sequence(s, n, i, cp);
    if (cp == '\r' || (cp == '\n' && !(i > 0 && s[i - 1] == '\r'))) {
      line++;
      column = 0;
    } else if (cp != '\n') {
      column++;
    }
    i += static_cast<size_t>(len);
    static const std::map<char32_t, const char*> plain = {
        {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x2032, "'"}, {0x201C, "\""}, {0x201D, "\""},
        {0x201E, "\""}, {0x2033, "\""}, {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2212, "-"},
        {0x2026, "..."}};
    if (cp < 0x80) {
      r.Cp437 += static_cast<char>(cp);
    } else if (auto p = plain.find(cp); p != plain.end()) {
      r.Cp437 += p->second;
    } else if (auto it = bytes.find(cp); it != bytes.end() && cp >= 0x80) {
      r.Cp437 += static_cast<char>(it->second);
    } else if (++r.Faults == 1) {
      r.FaultLine = line;
      r.FaultColumn = column;
    }
  }
  return r;
}

// A code page 437 text in UTF-8: ASCII as it is, every other byte as its glyph.
std::string AsUtf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) out += static_cast<uint8_t>(c) < 0x80 ? std::string(1, c) : Cp437AsUtf8(std::string(1, c));
  return out;
}

// The data file's header as a fresh table leaves it: no reusable record, record size 80.
std::string DataHeader() {
  std::string h(80, '\0');
  for (int b = 0; b < 4; b++) h[b] = '\xFF';
  h[12] = 80;
  return h;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start != text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// The lines of a standard error text that hold part.
size_t LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& l : lines) n += AtPlace(l, part);
  return n;
}

// Standard error without the line that holds part and without the summary line.
std::string WithoutLineOf(const std::string& errors, const std::string& part) {
  std::string out;
  std::vector<std::string> lines = SplitLines(errors);
  if (!lines.empty()) lines.pop_back();
  for (const std::string& l : lines)
    if (!AtPlace(l, part)) out += l + "\n";
  return out;
}

// The damage of VAGA_FUZZ_DAMAGE=root: the header's TreeRoot (offset 8) one past the last page.
void DamageTheRoot() {
  std::string idx = FileBytes("VAGA.IDX");
  if (idx.size() < 12) return;
  uint32_t pages = static_cast<uint32_t>(idx.size() / ((75 + 9) * 38 + 5));  // records, the header's too
  for (int b = 0; b < 4; b++) idx[8 + b] = static_cast<char>(pages >> (8 * b));
  WriteFileBytes("VAGA.IDX", idx.data(), idx.size());
}

bool DamageAsked() {
  static const bool damage = [] {
    const char* d = std::getenv("VAGA_FUZZ_DAMAGE");
    return d && std::string(d) == "root";
  }();
  return damage;
}

struct Build {
  FuzzOutcome End;
  std::string Console, Errors, Files;
};

const char* const ArchiveFiles[3] = {LineFileName, DataFileName, IndexFileName};

std::string ArchiveBytes() {
  std::string all;
  for (const char* f : ArchiveFiles) all += std::string(f) + (FileExists(f) ? "=" + FileBytes(f) : " missing") + "\n";
  return all;
}

// The builder on the source; the files it leaves are those an earlier build left, rebuilt.
Build RunBuild(const std::string& source) {
  BeginRun();
  WriteFileBytes("VAGA.TXT", source.data(), source.size());
  Build b;
  CaptureBuilderOutput(&b.Console, &b.Errors);
  b.End = RunUntilEnd([] { RunBuilder(); });
  ResetBuilderOutput();
  BeginRun();  // closes what a run ended by ConversionTrouble left open
  b.Files = ArchiveBytes();
  return b;
}

// A build of a source the builder must convert, whose code page 437 form is cp437: checked
// against the archive's invariants and the model of the grammar; a failed one against the archive
// that was there before (before, as ArchiveBytes gave it).
void CheckConversion(const Build& b, const std::string& cp437, const std::string& before) {
  const FuzzOutcome& end = b.End;
  const std::string& console = b.Console;
  std::vector<std::string> lines = SplitLines(console);
  bool trouble = false;
  if (end.Ended) {
    if (end.Code != 1) Finding("the builder ended with code " + std::to_string(end.Code));
    if (FileExists("VORBEX.ERR")) Finding("the builder ended with a fatal error report");
    trouble = lines.size() >= 2 && lines[lines.size() - 2] == "Having trouble converting source file." &&
              lines.back() == "Please check the input grammar. ";
    if (!trouble) Finding("the builder ended without its failure lines");
    lines.resize(lines.size() - 2);
    if (b.Files != before) Finding("a failed build changed the archive");
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind(".vaga-build", 0) == 0) Finding("a failed build left its folder");
  }

  if (DamageAsked()) DamageTheRoot();
  ArchiveFacts facts;
  RawArchive raw;
  if (!trouble) {
    std::string broken;
    CheckWithoutEnd("the archive check", [&] { broken = CheckArchive(facts); });
    if (!broken.empty()) Finding("archive after the build: " + broken);
    raw = ReadRawArchive();
    if (!raw.Problems.empty()) Finding("the archive's bytes: " + raw.Problems.front());
  }

  // The console lines against the archive: each key once as "<title> added.", every other title
  // line a refusal of a title that is keyed, then the count (not after a failure).
  // After a failure only the model's console is checked: the attempt left nothing to compare.
  std::multiset<std::string> rest(lines.begin(), lines.end());
  std::set<std::string> keys;
  if (trouble) rest.clear();
  for (const std::string& k : facts.Keys) {
    keys.insert(Cp437AsUtf8(k));
    auto it = rest.find(Cp437AsUtf8(k) + " added.");
    if (it == rest.end()) Finding("a stored title was not reported as added");
    rest.erase(it);
  }
  if (!trouble) {
    // A stored line of one form feed also reads as a terminator: the count lies between the
    // entries that kept a title and the terminators.
    std::set<int32_t> firstLines(facts.FirstLines.begin(), facts.FirstLines.end());
    std::string count = lines.empty() ? "" : lines.back();
    if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos ||
        (count.size() > 1 && count[0] == '0'))
      Finding("the last console line is not the entry count");
    long n = std::stol(count);
    if (n > facts.Terminators || n < static_cast<long>(firstLines.size()))
      Finding("the entry count " + count + " does not fit the archive");
    rest.erase(rest.find(count));
  }
  const std::string refused = "Trouble on ";
  for (const std::string& l : rest) {
    if (l.compare(0, refused.size(), refused) != 0) Finding("unexpected console line: " + l);
    if (!keys.count(l.substr(refused.size()))) Finding("a title was refused but is not keyed: " + l);
  }

  // And exactly what the model of the grammar says.
  Model m;
  m.Src = reinterpret_cast<const uint8_t*>(cp437.data());
  m.Size = cp437.size();
  m.Run();
  if (m.Trouble != trouble) Finding(trouble ? "a conversion failure the grammar does not call for" : "no failure where the grammar calls for one");
  if (console != m.Printed) Finding("the console lines differ from the grammar's");
  if (trouble) return;
  if (FileBytes(LineFileName) != m.Lines) Finding("VAGA.STR differs from the grammar's lines");
  if (FileBytes(DataFileName) != DataHeader() + m.Records) Finding("VAGA.DAT differs from the grammar's records");
  if (std::vector<std::string>(m.Keys.begin(), m.Keys.end()) != facts.Keys) Finding("the keys differ from the grammar's titles");
  std::vector<std::string> rawKeys;
  for (const auto& k : raw.Keys) rawKeys.push_back(k.first);
  if (rawKeys != facts.Keys) Finding("the index pages hold other keys than the engine lists");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (EnterScratchDirectory("builder"), true);
  (void)ready;
  std::string input(reinterpret_cast<const char*>(data), size);
  Reading reading = ReadInput(data, size);

  std::string before = (BeginRun(), ArchiveBytes());
  Build first = RunBuild(input);
  if (reading.Faults > 0) {
    // Refused before any file is touched: exit code 1, nothing on the console, each character an
    // error of standard error, the first at its place, then the summary.
    if (!first.End.Ended || first.End.Code != 1) Finding("a source with characters code page 437 lacks was not refused");
    if (!first.Console.empty()) Finding("a refused source printed console lines");
    if (first.Files != before) Finding("a refused source touched the archive");
    std::vector<std::string> errors = SplitLines(first.Errors);
    size_t listed = LinesWith(errors, ": error: ");
    if (listed != static_cast<size_t>(reading.Faults)) Finding("the refusal lists " + std::to_string(listed) + " errors");
    std::string place = "VAGA.TXT:" + std::to_string(reading.FaultLine) + ":" + std::to_string(reading.FaultColumn) +
                        ": error: ";
    size_t firstError = 0;
    while (firstError < errors.size() && !AtPlace(errors[firstError], ": error: ")) firstError++;
    if (firstError == errors.size() || errors[firstError].compare(0, place.size(), place) != 0)
      Finding("the first refused character is not reported at " + place);
    if (errors.empty() || errors.back().compare(0, 27, "VAGA.TXT: the build failed:") != 0)
      Finding("the refusal does not end with its summary");
    return 0;
  }
  if (!reading.Utf8 && first.Console.empty() && LinesWith(SplitLines(first.Errors), Windows1252) > 0) {
    // Weighed as Windows-1252 or Latin-1 rather than code page 437: refused with one error, exit
    // code 1, before any file is touched.
    if (!first.End.Ended || first.End.Code != 1) Finding("a source refused as Windows-1252 did not end with 1");
    if (LinesWith(SplitLines(first.Errors), ": error: ") != 1) Finding("the refusal as Windows-1252 is not one error");
    if (first.Files != before) Finding("a source refused as Windows-1252 touched the archive");
    return 0;
  }
  CheckConversion(first, reading.Cp437, before);

  // The same source in its other encoding: the same console, warnings (from code page 437 to
  // UTF-8, where a control character stays one) and files.
  std::string other = reading.Utf8 ? reading.Cp437 : AsUtf8(reading.Cp437);
  if (!reading.Utf8 && other == reading.Cp437) other = "\xEF\xBB\xBF" + other;  // no letter above ASCII: the mark says UTF-8
  Reading back = ReadInput(reinterpret_cast<const uint8_t*>(other.data()), other.size());
  if (back.Utf8 == reading.Utf8 || back.Cp437 != reading.Cp437) return 0;  // a code page 437 form that is UTF-8 by chance
  Build second = RunBuild(other);
  // The code page 437 form of a UTF-8 source may read better as Windows-1252, and be refused as
  // such (the weighing of single-byte sources): then there is nothing to compare.
  if (reading.Utf8 && second.End.Ended && LinesWith(SplitLines(second.Errors), Windows1252) > 0) return 0;
  if (second.End.Ended != first.End.Ended || second.End.Code != first.End.Code) Finding("the other encoding ended otherwise");
  if (second.Console != first.Console) Finding("the other encoding printed other console lines");
  // Only the code page 437 form can be read in Windows-1252 too, and be warned about it (which
  // the summary then counts).
  if (!reading.Utf8 && WithoutLineOf(second.Errors, EitherReading) != WithoutLineOf(first.Errors, EitherReading))
    Finding("the UTF-8 form warned otherwise than the code page 437 one");
  if (second.Files != first.Files) Finding("the other encoding built other files");
  return 0;
}
