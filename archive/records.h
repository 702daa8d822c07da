// The archive's own records: the LineRecord of VAGA.STR and the EntryRecord of VAGA.DAT, packed
// into and read out of their on-disk images. Plain functions over caller-owned byte arrays;
// nothing to free. Never hand a record image of another size than the constants below.
//
// LineRecord, one record of VAGA.STR (no file header; record n starts at byte 76 * n):
//   offset  width  field
//   0       1      length of the line, 0 to 75
//   1       75     the line's characters (CP437); bytes past the length carry no meaning
//                  (written as zeros here)
// An entry is its lines followed by one EntryTerminator: length 1, a form feed, 74 zero bytes.
// A line of at least 2 characters beginning with "#" is a reference to the title after the "#".
//
// EntryRecord, one data record of VAGA.DAT (record 0 is the engine's file header):
//   offset  width  field
//   0       1      Title length, 1 to 75
//   1       75     Title characters (CP437); bytes past the length written as zeros
//   76      4      FirstLine: signed 32-bit little-endian record number in VAGA.STR of the
//                  entry's first line (of its terminator for an entry without lines)
// VAGA.IDX holds one key per EntryRecord, the Title byte for byte, without duplicates.
#pragma once
#include <cstdint>
#include <string>

constexpr uint16_t LineRecordBytes = 76;
constexpr uint16_t EntryRecordBytes = 80;
constexpr uint8_t TitleKeyLength = 75;  // capacity of Title, and the index's key length
constexpr size_t MaxLineLength = 75;
constexpr int EntryFirstLineOffset = 76;
constexpr char FormFeed = '\x0C';

// The archive's fixed file names, as the builder passes them to the engine.
constexpr const char* SourceFileName = "VAGA.TXT";
constexpr const char* LineFileName = "VAGA.STR";
constexpr const char* DataFileName = "VAGA.Dat";
constexpr const char* IndexFileName = "VAGA.Idx";

// Fills rec with the line (cut to 75 characters) and zeros behind it.
void PackLine(const std::string& line, uint8_t rec[LineRecordBytes]);
// The line a record holds; a length byte above 75 is read as 75.
std::string UnpackLine(const uint8_t rec[LineRecordBytes]);
// The terminator image.
void PackTerminator(uint8_t rec[LineRecordBytes]);
// True when line is the one-character string of a form feed.
bool IsTerminatorLine(const std::string& line);
// True when line has at least 2 characters and begins with "#": a reference to line.substr(1).
bool IsReferenceText(const std::string& line);

// Fills rec with the title (cut to 75 characters), zeros behind it, and firstLine.
void PackEntry(const std::string& title, int32_t firstLine, uint8_t rec[EntryRecordBytes]);
// Sets only the first line number of an image.
void SetEntryFirstLine(uint8_t rec[EntryRecordBytes], int32_t firstLine);
// Sets only the title of an image (cut to 75 characters, zeros behind it).
void SetEntryTitle(uint8_t rec[EntryRecordBytes], const std::string& title);
// Reads an image; a length byte above 75 is read as 75.
void UnpackEntry(const uint8_t rec[EntryRecordBytes], std::string& title, int32_t& firstLine);
