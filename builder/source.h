// How the builder reads VAGA.TXT before the grammar sees it: in the encoding the author named
// (--encoding, any name iconv knows), else UTF-8 when the file is valid UTF-8 holding a character
// of more than one byte (or begins with the byte order mark, skipped), else code page 437 as it is,
// unless Windows-1252 (or Latin-1) is clearly the better reading: that source is refused. A source
// in another encoding than code page 437 becomes its code page 437 form in memory, character by
// character; one with a character code page 437 cannot hold ends the build before any file is
// touched. Owns SourceForm (the decision); nothing to free. Hand PrepareSource a text just opened.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ground/dosfile.h"

// Converted: from the named encoding by iconv; the code page 437 form is kept in Converted.
enum class SourceEncoding { Cp437, Utf8, Converted };

struct SourceFormState {
  std::string Name = "VAGA.TXT";  // the source as it was opened, as messages name it
  std::string Path = "VAGA.TXT";  // where to read it again: the build goes on in a folder of its own
  SourceEncoding Encoding = SourceEncoding::Cp437;
  bool ByteOrderMark = false;  // a UTF-8 source that begins with EF BB BF
  DosFile Raw;                 // the source read as bytes while deciding; closed in between
  std::string Named;           // the encoding the author gave, empty for none (set before PrepareSource)
  std::string Converted;       // a Converted source as UTF-8, as iconv gave it
  // The first Ctrl-Z, which ends the text: its line and column (characters), 0 for none, and
  // whether anything follows it.
  long CtrlZLine = 0, CtrlZColumn = 0;
  bool AfterCtrlZ = false;
  bool Refused = false;  // the source cannot be read right: its errors are among the findings
};
extern SourceFormState SourceForm;
// For a run cut short (tests): drops the raw source when open and returns SourceForm to its start.
void ResetSourceForm();

// Decides the encoding of the open source and, for any but code page 437, makes its code page 437
// form the rest of the text. Returns 0, or the DOS code of a read that failed. A source with
// characters that code page 437 cannot hold, or bytes that are not of the named encoding: an error
// among the findings for each, and Refused. A source that reads clearly better as Windows-1252 or
// Latin-1: one error naming --encoding, and Refused. Both plausible: a warning, code page 437.
int PrepareSource(DosText& source);
// True when iconv can read the named encoding.
bool IsKnownEncoding(const std::string& name);

// The code page 437 byte that a character of a UTF-8 source becomes. False for a character code
// page 437 lacks, and for the PC glyphs of line feed, carriage return and Ctrl-Z (their bytes would
// end the line or the text).
bool SourceCharToCp437(char32_t cp, uint8_t& ch);

// A line of the source as the text reader gives it (raw bytes, without its line end), read in the
// decided encoding: its code page 437 form cut to 75 characters (typographic quotes, dashes and the
// ellipsis in their plain form, TypographicPlain of ground/cp437.h, which counts for the cut), the
// source column (characters from 1) of each of them, whether the line held more and the column of
// the first character cut, the first control character written as such among the 75 with its
// column (0 for none), and the typographic characters folded into the 75 with their columns. The first line of a source with a
// byte order mark starts with it. Bytes that are not UTF-8 and characters without a code page 437
// form (refused by the decoding) become '?'.
struct SourceLine {
  std::string Text;
  uint8_t Columns[75] = {};  // of Text[i]; a line's stored characters come from its first 75
  bool Longer = false;
  long CutColumn = 0;
  long ControlColumn = 0;
  uint8_t ControlChar = 0;
  std::vector<std::pair<long, char32_t>> Folds;
};
SourceLine ReadSourceLine(const std::string& raw, bool firstLine);
// Raw bytes the text reader must keep of a line for ReadSourceLine: 76 characters of 4 bytes.
constexpr size_t SourceLineBytes = 76 * 4;
