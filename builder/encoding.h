// Which single-byte reading a source that is not UTF-8 was written in: code page 437 (a DOS
// editor's) or Windows-1252 (which covers Latin-1 for text), weighed by how plausible each makes
// the text: letters among letters of a word that holds plain ASCII letters too, signs and quotes
// beside spaces, the euro and pound signs among digits and blanks, Windows-1252's other signs at
// the edges of words. Owns nothing beyond a ReadingScale, which the caller keeps and feeds in order.
// Feed only the bytes the builder reads (those before a Ctrl-Z).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ReadingScale {
  long Line = 1;         // of the bytes being gathered
  long LineStart = 0;    // column offset of Pending within its line
  bool AfterCr = false;  // the last line ended with CR: an LF now ends nothing
  std::string Pending;   // the current line, up to its end or a piece of it
  long Score437 = 0, Score1252 = 0;
  long Bad437 = 0, Bad1252 = 0;  // bytes that are implausible in that reading
  long HighBytes = 0;            // bytes 80h-FFh weighed
  bool Undefined1252 = false;    // a byte that Windows-1252 leaves undefined: it is not that
  bool C1 = false;               // a byte 80h-9Fh, which Latin-1 leaves to control characters
  // The strongest evidence for Windows-1252 (the byte value whose reading beats code page 437
  // most), shown at the first place of that byte value, and the first byte that both readings find
  // plausible, with the word around each.
  int BestGap = 0;
  uint8_t BestByte = 0;
  struct FirstPlace {
    long Line = 0, Column = 0;
    std::string Word;  // in Windows-1252, a line feed, in code page 437
  };
  FirstPlace First[128];  // of each byte 80h-FFh
  long BothLine = 0, BothColumn = 0;
  std::string BothWord;
};

// Adds bytes of the source to the scale, in order.
void WeighBytes(ReadingScale& scale, const uint8_t* bytes, size_t count);

enum class ReadingChoice {
  Cp437,        // code page 437 reads it well, or the bytes cannot be Windows-1252
  Cp437Either,  // code page 437, but Windows-1252 reads it plausibly too
  Windows1252,  // Windows-1252 is clearly the better reading
};
struct ReadingVerdict {
  ReadingChoice Choice = ReadingChoice::Cp437;
  long Line = 0, Column = 0;       // the evidence (1-based), for the two choices but the first
  std::string As437, As1252;       // the word there in each reading, UTF-8
  bool C1 = false;                 // a byte 80h-9Fh was met: Windows-1252 rather than Latin-1
};
// Weighs what was fed (the last line included) and says which reading to take.
ReadingVerdict WeighReadings(ReadingScale& scale);

// A Windows-1252 text as UTF-8; its undefined bytes become U+FFFD.
std::string Windows1252AsUtf8(const std::string& bytes);
