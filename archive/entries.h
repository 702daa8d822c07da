// An archive's entries as the viewer reads them, walked once for every reader of a whole guide
// (the search's scan and index, the dump's print and check, the web export): each entry its titles
// (grouped by FirstLine, in the order of their data records) and the lines from its FirstLine up to
// the first stored form feed, the text and the references apart. The builder writes a source line
// of a form feed alone as such a record, so the lines behind it, up to the entry's terminator,
// belong to no entry: no title leads to them. VAGA.STR is read a block of many records at a time.
// Plain values; the caller owns the descriptor, which must be open for reading.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/records.h"

// One title of the archive: its data record's number and FirstLine.
struct TitledRecord {
  std::string Title;
  int32_t Record = 0;
  int32_t FirstLine = 0;
};

// The titles of one entry: those whose records hold the same FirstLine, in record order.
struct EntryTitles {
  int32_t FirstLine = 0;
  std::vector<std::string> Titles;
};

// The records grouped into entries, sorted by FirstLine.
std::vector<EntryTitles> GroupTitles(std::vector<TitledRecord> records);

// The line records of VAGA.STR in file order, read LineRecordSize * Block bytes a transfer.
struct LineRecordReader {
  static constexpr size_t Block = 4096;
  int Fd = -1;
  std::vector<uint8_t> Buf;
  size_t Have = 0, At = 0;
  int64_t Offset = 0;
  int32_t Next = 0;    // the number of the record the next call hands out
  int Errno = 0;       // the failure's errno; 0 while the reads succeed
};
void StartLineRecords(LineRecordReader& r, int fd);
// The next whole record (its LineRecordSize bytes, valid until the next call); null at the end
// of the file (a partial last record is no record) or when a read failed (Errno set).
const uint8_t* NextLineRecord(LineRecordReader& r);

// One entry as the walk hands it out, valid during the call.
struct ArchiveEntry {
  int32_t FirstLine = 0;
  size_t Group = 0;                                  // its place in the groups walked
  const std::vector<std::string>* Titles = nullptr;  // the group's
  std::vector<std::string> Text;                     // its text lines, CP437
  std::vector<std::string> References;               // the titles its references name (no "#")
  std::vector<int32_t> ReferenceRecords;             // the record of each reference
};

// Reads the line file from its first record and calls each for every group whose FirstLine is
// the first record of an entry (record 0, or the one after a stored form feed), in file order;
// each returns false to stop the walk. A group whose FirstLine lies inside an entry or past the end
// is never called; missing (when not null) gets the first such group's index, or groups.size().
// False when the file could not be read (errno kept in *readErrno when not null).
bool ForEachEntry(int fd, const std::vector<EntryTitles>& groups, const std::function<bool(const ArchiveEntry&)>& each,
                  size_t* missing = nullptr, int* readErrno = nullptr);
// The same over the entries' FirstLines alone (ascending), for a caller that keeps the titles
// itself: Titles is null.
bool ForEachEntryAt(int fd, const std::vector<int32_t>& firstLines, const std::function<bool(const ArchiveEntry&)>& each,
                    size_t* missing = nullptr, int* readErrno = nullptr);
