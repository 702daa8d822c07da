// A reader of the archive for tests, written from the file layouts alone: it decodes VAGA.STR,
// VAGA.DAT and every page of VAGA.IDX from their bytes, without the engine or the archive's own
// record code, so that a test has a second opinion beside them. It checks the files and the tree
// itself (sizes, headers, counts, key order, leaf level, links, every key against its record) and
// lists what it found wrong. Plain values; no file stays open. Never read files being written.
//
// The layouts it reads (all numbers little-endian):
//   VAGA.STR  records of 76 bytes, no header: length byte (0-75), 75 bytes of text.
//             A terminator is length 1 holding a form feed.
//   VAGA.DAT  records of 80 bytes; record 0 the file header (below); then entries: title length
//             (1-75), 75 bytes of title, FirstLine (signed 32-bit) at offset 76.
//   VAGA.IDX  records of (75 + 9) * 38 + 5 = 3197 bytes; record 0 the file header; then pages:
//             ItemCount (1 byte, 0-38), LeftPage (4), 38 items of 84 bytes at 5 + (i - 1) * 84:
//             RecNo (4), RightPage (4), key length (1, 0-75), 75 bytes of key.
//   header    FreeHead (4, -1 when none), FreeCount (4), TreeRoot (4; 0 in a data file and for
//             an empty tree), RecordSize (2), zero bytes to the end of the record.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RawFileHeader {
  int32_t FreeHead = 0, FreeCount = 0, TreeRoot = 0;
  uint16_t RecordSize = 0;
};

struct RawItem {
  int32_t RecNo = 0, RightPage = 0;
  std::string Key;
};

struct RawPage {
  int ItemCount = 0;
  int32_t LeftPage = 0;
  std::vector<RawItem> Items;  // the first ItemCount items
};

struct RawEntry {
  std::string Title;
  int32_t FirstLine = 0;
};

struct RawArchive {
  std::vector<std::string> Lines;  // each record of VAGA.STR: its first length bytes ("\f" ends an entry)
  RawFileHeader DataHeader, IndexHeader;
  std::vector<RawEntry> Entries;   // records 1.. of VAGA.DAT; Entries[0] is record 1
  std::vector<RawPage> Pages;      // records 1.. of VAGA.IDX; Pages[0] is page 1
  std::vector<std::pair<std::string, int32_t>> Keys;  // the tree walked in order: key, RecNo
  int Height = 0;      // levels of the tree; 0 when it is empty
  int LeafPages = 0;
  std::vector<std::string> Problems;  // empty when every file and the tree are sound
};

// Reads dir/VAGA.STR, dir/VAGA.DAT and dir/VAGA.IDX. A missing or malformed file is a problem; the
// rest is read as far as it can be.
RawArchive ReadRawArchive(const std::string& dir = ".");
// The lines of the entry whose first line is record first, up to its terminator (not included).
std::vector<std::string> RawEntryLines(const RawArchive& a, int32_t first);
// The problems as one text, one per line, for a failing assertion.
std::string ProblemText(const RawArchive& a);
