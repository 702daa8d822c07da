// Record files: fixed-size records addressed by a signed 32-bit number, record 0 the FileHeader,
// and a chain of reusable records. The caller owns each DataFile: MakeFile/OpenFile fill it,
// CloseFile writes its header back and closes it. A file opened for reading only is never written:
// CloseFile then only closes it, and any write is the fatal report with 5 (access denied). Never use
// a DataFile that is not open (the program ends with "File not open"), and never copy one while it
// is open.
//
// On disk a file is a plain sequence of records of RecordSize bytes; record n occupies bytes
// n * RecordSize to (n + 1) * RecordSize - 1. Integers are little-endian. Record 0, the FileHeader:
//
//   offset  width            field        content
//   0       4                FreeHead     signed; first reusable record, -1 (FF FF FF FF) for none
//   4       4                FreeCount    signed count of records on the reusable chain
//   8       4                TreeRoot     signed; index files: root page, 0 for an empty tree;
//                                         data files: 0
//   12      2                RecordSize   unsigned record size in bytes
//   14      RecordSize - 14  reserved     zero bytes
//
// A record on the reusable chain holds in its first 4 bytes the signed number of the next one,
// -1 at the end. Every other record belongs to the caller and is neither read nor changed here.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "ground/bytes.h"
#include "ground/dosfile.h"

constexpr uint16_t MaxDataRecSize = 80;
constexpr uint16_t MinDataRecSize = 14;  // the header fields
constexpr int HeaderBytes = 14;
// Field offsets inside record 0.
constexpr int HeaderFreeHead = 0, HeaderFreeCount = 4, HeaderTreeRoot = 8, HeaderRecordSize = 12;
constexpr int MaxFileNameLength = 66;
// Header records and reusable-chain links pass through it: an index header is a whole page record,
// 3197 bytes at the largest key length (75), and the buffer is nine bytes larger than that.
constexpr int ScratchRecordSize = 3206;

struct DataFile {
  DosFile OsFile;            // handle, record size and the name as passed (cut to 66)
  int32_t FreeHead = 0;
  int32_t FreeCount = 0;
  int32_t TreeRoot = 0;
  uint16_t RecordSize = 0;
  int32_t RecordCount = 0;   // records in the file, record 0 included; kept in memory only
};

// Creates or truncates the file and writes a fresh header. EngineOK false when it cannot be
// created (f then holds only the name); a size outside 14..80 is fatal (ErrRecordTooLarge,
// ErrRecordTooSmall).
void MakeFile(DataFile& f, const std::string& name, uint16_t recSize);
// Opens an existing file and loads its header. EngineOK false when it cannot be opened; a bad
// size, a different stored size (ErrDataRecordSize) or a short header (DosReadError) is fatal.
void OpenFile(DataFile& f, const std::string& name, uint16_t recSize, FileAccess access = FileAccess::ReadWrite);
// Writes the header back (not for a file opened for reading only) and closes the file. EngineOK
// unchanged.
void CloseFile(DataFile& f);
// Stores the buffer (RecordSize bytes) as a new record; recNo gets its number.
void AddRec(DataFile& f, int32_t& recNo, const void* buffer);
// Reads record recNo into the buffer; a record outside the file is fatal (DosReadError).
void GetRec(DataFile& f, int32_t recNo, void* buffer);
// Writes the buffer as record recNo; writing past the end extends the file. A file opened for
// reading only refuses: fatal 5.
void PutRec(DataFile& f, int32_t recNo, const void* buffer);
// The number of a new record: the head of the reusable chain, else the next one at the end.
// The header on disk is not written here.
int32_t NextFreeRecord(DataFile& f);

// For the index layer, which creates and opens its files itself: a fresh header written as
// record 0 (RecordCount 1), and the header loaded at open (mismatchCode when the stored record
// size differs from recSize; DosReadError when the file is too short).
void WriteFreshHeader(DataFile& f, uint16_t recSize);
void LoadHeader(DataFile& f, uint16_t recSize, int16_t mismatchCode);
