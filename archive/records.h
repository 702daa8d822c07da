// The archive's format, written down once: the LineRecord of VAGA.STR and the EntryRecord of
// VAGA.DAT with their sizes and the key length of VAGA.IDX, the fixed file names, the tests on a
// stored line, and the fallback titles. Plain functions over caller-owned records and files; nothing
// to free, and nothing here ends the program: the caller decides what a failed transfer means.
// Never hand a record image of another size than LineRecordSize or EntryRecordSize.
//
// LineRecord, one record of VAGA.STR (no file header; record n starts at byte 76 * n):
//   offset  width  field
//   0       1      length of the line, 0 to 75
//   1       75     the line's characters (CP437); bytes past the length carry no meaning
//                  (written as zeros here, ignored when read)
// An entry is its lines followed by one EntryTerminator: length 1, a form feed, 74 zero bytes. Read
// back, a line is the terminator when it is the one-character string of a form feed. A line of at
// least 2 characters beginning with "#" is a reference to the title after the "#"; every other line
// ("#" alone included) is text.
//
// EntryRecord, one data record of VAGA.DAT (record 0 is the engine's file header):
//   offset  width  field
//   0       1      Title length, 1 to 75
//   1       75     Title characters (CP437); bytes past the length written as zeros, ignored when read
//   76      4      FirstLine: signed 32-bit little-endian record number in VAGA.STR of the
//                  entry's first line (of its terminator for an entry without lines)
// VAGA.IDX holds one key per EntryRecord, the Title byte for byte, without duplicates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ground/dosfile.h"

constexpr size_t MaxLineLength = 75;                           // capacity of a stored line
constexpr uint16_t LineRecordSize = 1 + MaxLineLength;         // 76
constexpr uint8_t TitleKeyLength = 75;                         // capacity of Title, and the key length
constexpr int EntryFirstLineOffset = 1 + TitleKeyLength;       // 76
constexpr uint16_t EntryRecordSize = EntryFirstLineOffset + 4;  // 80
static_assert(LineRecordSize == 76 && EntryRecordSize == 80, "the record sizes are the archive's format");

// The archive's fixed file names. The viewer forms its three from the base name and the
// extensions; the builder passes the data and index names to the table calls in mixed case (names
// match without regard to case, and a fatal error report shows the name as passed).
constexpr const char* ArchiveBaseName = "VAGA";
constexpr const char* LineFileExtension = ".STR";
constexpr const char* DataFileExtension = ".DAT";
constexpr const char* IndexFileExtension = ".IDX";
constexpr const char* SourceFileName = "VAGA.TXT";
constexpr const char* LineFileName = "VAGA.STR";
constexpr const char* DataFileName = "VAGA.DAT";
constexpr const char* IndexFileName = "VAGA.IDX";
constexpr const char* BuilderDataFileName = "VAGA.Dat";
constexpr const char* BuilderIndexFileName = "VAGA.Idx";

// The landing record: a builder writes it in the guide's folder before it moves the files of a
// build into place and removes it once they are all there. A folder that holds one is a guide
// being replaced (a builder was killed half-way): readers refuse it, the next builder finishes
// the landing first.
constexpr const char* LandingRecordName = ".vaga-landing";
// Why a reader refuses such a folder, for its message after the record's name.
constexpr const char* LandingRecordReason =
    "the guide is being replaced: a build was cut short while it moved its files into place (the next build finishes it)";
// True when the folder holds an entry of that name, whatever it is.
bool LandingRecordIn(const std::string& folder);

// The titles the viewer falls back on when a title is not in the archive, in the order of the
// lookup's random ranges; an archive for the viewer holds entries under all three.
inline constexpr const char* FallbackTitles[3] = {"Zorn", "Ondessa", "Spazzolino da denti"};

// An EntryRecord as the programs hold it.
struct EntryRecord {
  std::string Title;      // at most TitleKeyLength characters
  int32_t FirstLine = 0;
};

// Fills rec with the line (cut to 75 characters) and zeros behind it.
void PackLine(const std::string& line, uint8_t rec[LineRecordSize]);
// The line a record holds; a length byte above 75 is read as 75.
std::string UnpackLine(const uint8_t rec[LineRecordSize]);
// True when line is the one-character string of a form feed.
bool IsTerminatorLine(const std::string& line);
// True when line has at least 2 characters and begins with "#": a reference to line.substr(1).
bool IsReferenceLine(const std::string& line);

// Fills rec with the title (cut to 75 characters), zeros behind it, and FirstLine.
void PackEntry(const EntryRecord& entry, uint8_t rec[EntryRecordSize]);
// Reads an image into entry; a length byte above 75 is read as 75.
void UnpackEntry(const uint8_t rec[EntryRecordSize], EntryRecord& entry);

// Reads the LineRecord at f's position (f opened with LineRecordSize) into line. Returns the DOS
// result code: 0, the file layer's code, or 100 when no whole record is left; line is unchanged
// on failure.
int ReadLineRecord(DosFile& f, std::string& line);
// Writes line as a LineRecord at f's position (cut to 75 characters), or the EntryTerminator.
// Returns the file layer's DOS result code.
int WriteLineRecord(DosFile& f, const std::string& line);
int WriteEntryTerminator(DosFile& f);

// Line records gathered for one transfer: packed behind each other as the file holds them, and
// written at the file's position by FlushLineRecords. The first two blocks hold one record each, so
// that a file that cannot be written is found at its first line and its first terminator; from
// there each block holds twice as many as the one before, up to Records. The owner keeps it;
// nothing to free.
struct LineBlock {
  static constexpr int Records = 1024;  // the largest block: (1 + 75) * 1024 bytes
  std::vector<uint8_t> Bytes;
  int Count = 0;
  int Limit = 1;    // the records of the current block
  int Flushed = 0;  // blocks written
};
// Packs the line (cut to 75 characters), or the EntryTerminator, behind the others. True when the
// block is full and must be flushed before the next.
bool AddLineRecord(LineBlock& block, const std::string& line);
bool AddEntryTerminator(LineBlock& block);
// Writes the gathered records at f's position in one transfer and empties the block (also when
// it fails). Returns the file layer's DOS result code.
int FlushLineRecords(DosFile& f, LineBlock& block);
