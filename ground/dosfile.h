// DOS-style file services over POSIX: record files with a fixed record size and text files read by
// line, all reporting the DOS result codes of DosResult. Names match existing directory entries
// without regard to ASCII case; a new file is created with its name in upper case. Only plain
// files are opened, without ever blocking: a folder, a pipe or a device in the place of one is
// refused with DosAccessDenied ("not a regular file"). A file opened for reading only refuses every
// write with DosAccessDenied, as DOS did. The caller owns each DosFile / DosText and must close it.
#pragma once
#include <cstdint>
#include <string>

// The result codes, as DOS and its run-time library number them.
enum DosResult : int {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosInvalidHandle = 6,
  DosReadError = 100,   // a read past the end, or one that failed
  DosWriteError = 101,  // a short write, or the disk full
  DosFileNotOpen = 103,
};

struct DosFile {
  int Fd = -1;
  uint16_t RecSize = 0;
  std::string Name;     // the name as the caller passed it (reports show it)
  int32_t Position = 0; // record number of the next transfer
  bool ReadOnly = false; // opened for reading only: DosWrite refuses with 5 and writes nothing
};

bool DosIsOpen(const DosFile& f);
// Create or truncate for reading and writing.
int DosRewrite(DosFile& f, const std::string& name, uint16_t recSize);
// Open an existing file for reading and writing, or for reading only.
int DosReset(DosFile& f, const std::string& name, uint16_t recSize, bool readOnly = false);
int DosSeek(DosFile& f, int32_t rec);
// One record at the position; `moved` is the number of whole records moved (0 or 1). A record
// that cannot be read whole gives DosReadError, one that cannot be written whole DosWriteError.
// The position advances by the records moved.
int DosRead(DosFile& f, void* buf, int& moved);
int DosWrite(DosFile& f, const void* buf, int& moved);
// Writes count records from buf at the position in one transfer (one operation for the fault seam);
// moved is the number of whole records written, and the position advances by them. Anything short
// of all of them gives DosWriteError (or the system's code).
int DosWriteRecords(DosFile& f, const void* buf, int count, int& moved);
// Reads `count` bytes of the record at the position (a partial record); moved is bytes moved.
// The position does not move; a short read is not an error here.
int DosReadBytes(DosFile& f, void* buf, int count, int& moved);
int DosFileSize(DosFile& f, int32_t& records);
int DosClose(DosFile& f);
// For a run cut short (tests): closes the descriptor, when open, past the fault seam and the
// counters, and leaves f as a fresh DosFile.
void DosDrop(DosFile& f);
int DosErase(const std::string& name);
// 0 when name is a plain file or there is none; 5 (reason "not a regular file") for a folder, a
// pipe, a device or a link in its place.
int DosCheckPlain(const std::string& name);
// Makes a folder that only its owner may enter.
int DosMakeDir(const std::string& name);
// Makes name the current folder when it is a folder (not a link to one) that this user owns and
// no one else may enter; else 5 ("not a folder of this user's alone") or the code of the failure.
int DosEnterOwnFolder(const std::string& name);
// True when name, matched ignoring case as an open would match it, names an existing entry.
bool DosExists(const std::string& name);
// Moves a file to a new name, replacing a file of exactly that name; both names are used as given
// (no matching of case), and the two must lie on one file system.
int DosRename(const std::string& from, const std::string& to);
// Flushes a file or a folder to the disk (fsync), opened for reading without following a link or
// blocking: 0 or the code of the failure.
int DosFlush(const std::string& name);
// The code of a failure that the system reported with errno err (fallback when none fits), kept
// for DosReason.
int DosCodeOfErrno(int err, int fallback);
// Replaces the file `name` (matched ignoring case, as an open matches it; created in upper case)
// with exactly `bytes`: they are written to a new file beside it, flushed to the disk and renamed
// over it, so that the name holds the old file or the whole new one. Any entry the name matches
// that is not a plain file (a link, a folder, a pipe) refuses it with 5 ("not a regular file"):
// nothing is followed and nothing replaced. 0, or the code of the failure, with nothing left.
int DosReplaceWhole(const std::string& name, const std::string& bytes);
// Advisory locks (flock) between the programs that share a folder. A DosLock owns its descriptor;
// DosUnlock (or DosUnlockAndRemove) releases it, and so does any end of the program.
struct DosLock {
  int Fd = -1;
  std::string Path;  // the file or folder locked, as given
};
constexpr int LockViolation = 33;  // DOS's code for a region another program has locked
// Opens the plain file name (creating it when missing, never through a link) and locks it
// exclusively without waiting: 0 when held, 33 when another open of it holds it, else the code of
// the failed open (5 "not a regular file" for a folder, a pipe or a link in its place). A holder
// that removes the file as it lets go (DosUnlockAndRemove) is safe: the one that got the lock it
// let go finds the name gone and tries again with a new file.
int DosLockFile(DosLock& lock, const std::string& name);
// Removes the lock file, then lets go of the lock; nothing when none is held.
void DosUnlockAndRemove(DosLock& lock);
// Locks the folder itself, shared or exclusive, trying for at most waitMs milliseconds: 0 when
// held, 33 when the time ran out, else the code of the failed open.
int DosLockFolder(DosLock& lock, const std::string& folder, bool shared, int waitMs);
void DosUnlock(DosLock& lock);

// The system's reason for a failure with result code `code`, as a user reads it ("No such file
// or directory"): the error the system gave for the last failure when it led to that code, else
// the usual reason for the code.
std::string DosReason(int code);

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
// DosDrop for a text file: t is left as a fresh DosText.
void TextDrop(DosText& t);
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
// The file, named as its caller passed it, whose operation the armed fault failed; empty until a
// fault strikes after FailNthFileOp.
const std::string& FaultStruckFile();
