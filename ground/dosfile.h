// DOS-style file services over POSIX: record files with a fixed record size and text files read by
// line, all reporting DOS result codes (0 ok, 2 not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 bad handle, 100 read past the end, 101 short write or disk full, 103 not open).
// Names match existing directory entries without regard to ASCII case; a new file is created with
// its name in upper case. The caller owns each DosFile / DosText and must close it.
#pragma once
#include <cstdint>
#include <string>

struct DosFile {
  int Fd = -1;
  uint16_t RecSize = 0;
  std::string Name;     // the name as the caller passed it (reports show it)
  int32_t Position = 0; // record number of the next transfer
};

bool DosIsOpen(const DosFile& f);
// Create or truncate for reading and writing.
int DosRewrite(DosFile& f, const std::string& name, uint16_t recSize);
// Open an existing file for reading and writing, or reading only.
int DosReset(DosFile& f, const std::string& name, uint16_t recSize, bool readOnly = false);
int DosSeek(DosFile& f, int32_t rec);
// One record at the position; `moved` is the number of whole records moved (0 or 1). A record
// that cannot be read whole gives 100, one that cannot be written whole 101. The position advances
// by the records moved.
int DosRead(DosFile& f, void* buf, int& moved);
int DosWrite(DosFile& f, const void* buf, int& moved);
// Reads `count` bytes of the record at the position (a partial record); moved is bytes moved.
// The position does not move; a short read is not an error here.
int DosReadBytes(DosFile& f, void* buf, int count, int& moved);
int DosFileSize(DosFile& f, int32_t& records);
int DosClose(DosFile& f);
int DosErase(const std::string& name);

// A text file read by line: a line ends at CR LF, CR or LF; Ctrl-Z or the end of the file ends
// the text.
struct DosText {
  int Fd = -1;
  std::string Name;
  std::string Buf;     // read-ahead
  size_t Pos = 0;
  bool AtFileEnd = false;
  int PendingError = 0;  // a read that failed while TextEof looked ahead; TextReadLine reports it
};
int TextReset(DosText& t, const std::string& name);
// Reads the next line into line, cut to maxLen characters (the rest of the line skipped).
int TextReadLine(DosText& t, std::string& line, size_t maxLen);
// True when the next character is Ctrl-Z or there is none. A read that fails while looking ahead is
// not the end of the text: TextEof then says false and the next TextReadLine returns the error.
bool TextEof(DosText& t);
int TextClose(DosText& t);
// Makes bytes the rest of an open text in place of the file's: the lines read from now on come
// from them, by the same rules (the file stays open until TextClose). The builder so reads a
// source that it has turned into code page 437 in memory.
void TextUseBytes(DosText& t, std::string bytes);

// Test seam: the n-th (1-based, counted from now) operation of the kind fails with code, once.
enum class FileOp { Read, Write, Seek, Close, Open, Create, Erase };
void FailNthFileOp(FileOp op, int n, int code);
void ClearFileFaults();
// How many operations of the kind were attempted since the program started (tests count transfers).
long FileOpsDone(FileOp op);
