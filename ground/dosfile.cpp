#include "ground/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr int OpKinds = 7;
constexpr size_t TextChunk = 65536;
constexpr char CtrlZ = 0x1A;

// The fault seam: per kind of operation, how many more operations pass before one fails.
struct FaultState {
  int Countdown[OpKinds] = {};  // 0: no fault armed
  int Code[OpKinds] = {};
  long Done[OpKinds] = {};
  std::string Struck;           // the file of the operation a fault failed
};
FaultState Faults;

// The system's error number behind the last failure, 0 when the failure had none (an injected
// fault, a short transfer): DosReason words it.
int LastErrno = 0;
int LastCode = 0;  // the result code LastErrno led to
const char* LastNote = nullptr;  // a reason of the file layer's own, when it refused a file

// The fault that strikes: the operation on the named file fails with the armed code. Out of line,
// so that the check on every transfer saves no registers for it.
[[gnu::cold, gnu::noinline]] int StrikeFault(int k, const std::string& name) {
  Faults.Struck = name;
  LastErrno = 0;
  LastNote = nullptr;
  return Faults.Code[k];
}

// Counts the operation; true when a fault is armed for its kind (CountDownFault then decides).
inline bool CountOp(FileOp op) {
  int k = static_cast<int>(op);
  Faults.Done[k]++;
  return Faults.Countdown[k] != 0;
}

// For an operation already counted with a fault armed: the armed code when this is the one that
// must fail, else 0.
inline int CountDownFault(FileOp op, const std::string& name) {
  int k = static_cast<int>(op);
  if (--Faults.Countdown[k] != 0) return DosOk;
  return StrikeFault(k, name);
}

// Counts the operation on the named file and returns the armed code when this is the one that
// must fail, else 0.
inline int InjectedFault(FileOp op, const std::string& name) {
  if (!CountOp(op)) return DosOk;
  return CountDownFault(op, name);
}

int CodeOfErrno(int err, int fallback) {
  switch (err) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return DosAccessDenied;
    case EBADF: return DosInvalidHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DosWriteError;
    default: return fallback;
  }
}

int DosCodeOf(int err, int fallback) {
  LastErrno = err;
  LastNote = nullptr;
  LastCode = CodeOfErrno(err, fallback);
  return LastCode;
}

// A transfer that moved less than a whole record without a system error.
int ShortTransfer(int code) {
  LastErrno = 0;
  LastNote = nullptr;
  return code;
}

// Refusals of the file layer's own, with their reasons: only plain files are read and written (a
// folder, a pipe or a device in the place of one is refused as access denied, 5, before anything
// could block on it); a file opened for reading only is never written (5); a lock that another
// program holds (33).
constexpr const char* NotPlain = "not a regular file";
constexpr const char* ReadingOnly = "opened for reading only";
constexpr const char* HeldElsewhere = "locked by another program";
constexpr const char* NotOwnFolder = "not a folder of this user's alone";
int Refuse(const char* note, int code = DosAccessDenied) {
  LastErrno = 0;
  LastNote = note;
  LastCode = code;
  return code;
}

// Opens path without blocking (a pipe with no writer would block an ordinary open) and keeps it
// only when it is a plain file; the descriptor goes back to blocking mode. -1 with *code set.
int OpenPlain(const std::string& path, int flags, int* code) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A folder opened for writing, a socket, a link where links are not followed: the system
    // says so before we could look.
    bool notPlain = errno == EISDIR || errno == ENXIO || (errno == ELOOP && (flags & O_NOFOLLOW));
    *code = notPlain ? Refuse(NotPlain) : DosCodeOf(errno, DosAccessDenied);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *code = Refuse(NotPlain);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool SameIgnoringCase(const char* a, const std::string& b) {
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The path to use for `name`: an existing entry of its directory whose name matches ignoring ASCII
// case (an exact match first), else the name itself, with its last part in upper case when it is
// to be created.
std::string ResolveName(const std::string& name, bool forCreate) {
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string prefix = slash == std::string::npos ? std::string() : dir;
  if (base.empty() || base == "." || base == "..") return name;
  std::string match;
  bool exact = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (base == e->d_name) {
        exact = true;
        break;
      }
      if (match.empty() && SameIgnoringCase(e->d_name, base)) match = e->d_name;
    }
    closedir(d);
  }
  if (exact) return name;
  if (!match.empty()) return prefix + match;
  if (!forCreate) return name;
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return prefix + base;
}

int OpenFd(DosFile& f, const std::string& name, uint16_t recSize, int flags, bool create, FileOp op) {
  f.Fd = -1;
  f.RecSize = recSize;
  f.Name = name;
  f.Position = 0;
  f.ReadOnly = (flags & O_ACCMODE) == O_RDONLY;
  if (int code = InjectedFault(op, name)) return code;
  std::string path = ResolveName(name, create);
  int code = 0;
  int fd = OpenPlain(path, create ? flags | O_CREAT : flags, &code);
  if (fd < 0) return code;
  // Emptied only once it is known to be a plain file.
  if (create && ftruncate(fd, 0) != 0) {
    code = DosCodeOf(errno, DosAccessDenied);
    close(fd);
    return code;
  }
  f.Fd = fd;
  return DosOk;
}

// Full transfers of `count` bytes at `offset`, retrying partial ones; the bytes moved.
long ReadAt(int fd, void* buf, size_t count, off_t offset, int& err) {
  size_t done = 0;
  err = 0;
  while (done < count) {
    ssize_t n = pread(fd, static_cast<char*>(buf) + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

long WriteAt(int fd, const void* buf, size_t count, off_t offset, int& err) {
  size_t done = 0;
  err = 0;
  while (done < count) {
    ssize_t n = pwrite(fd, static_cast<const char*>(buf) + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

off_t OffsetOf(const DosFile& f) { return static_cast<off_t>(f.Position) * f.RecSize; }

// Makes at least one unread byte available unless the file is at its end; 0 or a read code.
int FillText(DosText& t) {
  if (t.Pos < t.Buf.size() || t.AtFileEnd) return DosOk;
  t.Buf.resize(TextChunk);
  ssize_t n;
  do {
    n = read(t.Fd, t.Buf.data(), TextChunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    t.Buf.clear();
    t.Pos = 0;
    return DosCodeOf(errno, DosReadError);
  }
  t.Buf.resize(static_cast<size_t>(n));
  t.Pos = 0;
  if (n == 0) t.AtFileEnd = true;
  return DosOk;
}

}  // namespace

bool DosIsOpen(const DosFile& f) { return f.Fd >= 0; }

int DosRewrite(DosFile& f, const std::string& name, uint16_t recSize) {
  return OpenFd(f, name, recSize, O_RDWR, true, FileOp::Create);
}

int DosReset(DosFile& f, const std::string& name, uint16_t recSize, bool readOnly) {
  return OpenFd(f, name, recSize, readOnly ? O_RDONLY : O_RDWR, false, FileOp::Open);
}

namespace {

// The seek and the record read are on every page the engine fetches, so their common way is kept
// free of calls: an armed fault and a transfer that does not complete at once go out of line, as
// tail calls that take over the whole operation.

int SeekTo(DosFile& f, int32_t rec) {
  if (f.Fd < 0) return DosFileNotOpen;
  if (rec < 0) return DosReadError;
  f.Position = rec;
  return DosOk;
}

// The rest of a record read whose first pread moved `got` bytes (or failed, -1).
[[gnu::noinline]] int FinishRead(DosFile& f, void* buf, long got, int& moved) {
  int err = got < 0 ? errno : 0;
  long n = got < 0 ? 0 : got;
  if (err == EINTR || (err == 0 && got > 0)) {
    long rest = ReadAt(f.Fd, static_cast<char*>(buf) + n, f.RecSize - static_cast<size_t>(n),
                       OffsetOf(f) + n, err);
    n += rest;
  }
  if (n == f.RecSize) {
    moved = 1;
    f.Position++;
    return DosOk;
  }
  return err ? DosCodeOf(err, DosReadError) : ShortTransfer(DosReadError);
}

int ReadRecord(DosFile& f, void* buf, int& moved) {
  if (f.Fd < 0) return DosFileNotOpen;
  ssize_t n = pread(f.Fd, buf, f.RecSize, OffsetOf(f));
  if (n == f.RecSize) [[likely]] {
    moved = 1;
    f.Position++;
    return DosOk;
  }
  return FinishRead(f, buf, n, moved);
}

[[gnu::noinline]] int SeekArmed(DosFile& f, int32_t rec) {
  if (int code = CountDownFault(FileOp::Seek, f.Name)) return code;
  return SeekTo(f, rec);
}

[[gnu::noinline]] int ReadArmed(DosFile& f, void* buf, int& moved) {
  if (int code = CountDownFault(FileOp::Read, f.Name)) return code;
  return ReadRecord(f, buf, moved);
}

}  // namespace

int DosSeek(DosFile& f, int32_t rec) {
  if (CountOp(FileOp::Seek)) [[unlikely]] return SeekArmed(f, rec);
  return SeekTo(f, rec);
}

int DosRead(DosFile& f, void* buf, int& moved) {
  moved = 0;
  if (CountOp(FileOp::Read)) [[unlikely]] return ReadArmed(f, buf, moved);
  return ReadRecord(f, buf, moved);
}

int DosWrite(DosFile& f, const void* buf, int& moved) {
  moved = 0;
  if (int code = InjectedFault(FileOp::Write, f.Name)) return code;
  if (f.Fd < 0) return DosFileNotOpen;
  if (f.ReadOnly) return Refuse(ReadingOnly);
  int err;
  long n = WriteAt(f.Fd, buf, f.RecSize, OffsetOf(f), err);
  if (n == f.RecSize) {
    moved = 1;
    f.Position++;
    return DosOk;
  }
  return err ? DosCodeOf(err, DosWriteError) : ShortTransfer(DosWriteError);
}

int DosWriteRecords(DosFile& f, const void* buf, int count, int& moved) {
  moved = 0;
  if (int code = InjectedFault(FileOp::Write, f.Name)) return code;
  if (f.Fd < 0) return DosFileNotOpen;
  if (f.ReadOnly) return Refuse(ReadingOnly);
  if (count <= 0) return DosOk;
  int err;
  size_t bytes = static_cast<size_t>(count) * f.RecSize;
  long n = WriteAt(f.Fd, buf, bytes, OffsetOf(f), err);
  if (n > 0) {
    moved = static_cast<int>(static_cast<size_t>(n) / f.RecSize);
    f.Position += moved;
  }
  if (n >= 0 && static_cast<size_t>(n) == bytes) return DosOk;
  return err ? DosCodeOf(err, DosWriteError) : ShortTransfer(DosWriteError);
}

int DosReadBytes(DosFile& f, void* buf, int count, int& moved) {
  moved = 0;
  if (int code = InjectedFault(FileOp::Read, f.Name)) return code;
  if (f.Fd < 0) return DosFileNotOpen;
  if (count <= 0) return DosOk;
  int err;
  long n = ReadAt(f.Fd, buf, static_cast<size_t>(count), OffsetOf(f), err);
  moved = static_cast<int>(n);
  return err ? DosCodeOf(err, DosReadError) : DosOk;
}

int DosFileSize(DosFile& f, int32_t& records) {
  records = 0;
  if (f.Fd < 0) return DosFileNotOpen;
  struct stat st;
  if (fstat(f.Fd, &st) != 0) return DosCodeOf(errno, DosInvalidHandle);
  if (f.RecSize == 0) return DosOk;
  long long n = static_cast<long long>(st.st_size) / f.RecSize;
  records = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
  return DosOk;
}

int DosClose(DosFile& f) {
  int code = InjectedFault(FileOp::Close, f.Name);
  if (f.Fd < 0) return code ? code : DosFileNotOpen;
  int rc = close(f.Fd);
  f.Fd = -1;
  if (code) return code;
  return rc == 0 ? DosOk : DosCodeOf(errno, DosInvalidHandle);
}

void DosDrop(DosFile& f) {
  if (f.Fd >= 0) close(f.Fd);
  f = DosFile{};
}

int DosErase(const std::string& name) {
  if (int code = InjectedFault(FileOp::Erase, name)) return code;
  std::string path = ResolveName(name, false);
  if (unlink(path.c_str()) != 0) return DosCodeOf(errno, DosAccessDenied);
  return DosOk;
}

int TextReset(DosText& t, const std::string& name) {
  t.Fd = -1;
  t.Name = name;
  t.Buf.clear();
  t.Pos = 0;
  t.AtFileEnd = false;
  if (int code = InjectedFault(FileOp::Open, name)) return code;
  std::string path = ResolveName(name, false);
  int code = 0;
  int fd = OpenPlain(path, O_RDONLY, &code);
  if (fd < 0) return code;
  t.Fd = fd;
  return DosOk;
}

int TextReadLine(DosText& t, std::string& line, size_t maxLen) {
  line.clear();
  if (int code = InjectedFault(FileOp::Read, t.Name)) return code;
  if (t.Fd < 0) return DosFileNotOpen;
  if (int code = t.PendingError) {
    t.PendingError = 0;
    return code;
  }
  for (;;) {
    if (int code = FillText(t)) return code;
    if (t.Pos >= t.Buf.size()) return DosOk;  // end of file
    // The characters up to the next line end or Ctrl-Z in the buffer, taken at once.
    const char* from = t.Buf.data() + t.Pos;
    const char* end = t.Buf.data() + t.Buf.size();
    const char* stop = end;
    for (char c : {'\n', '\r', CtrlZ})
      if (const void* at = std::memchr(from, c, static_cast<size_t>(stop - from))) stop = static_cast<const char*>(at);
    size_t run = static_cast<size_t>(stop - from);
    if (line.size() < maxLen) line.append(from, std::min(run, maxLen - line.size()));
    t.Pos += run;
    if (stop == end) continue;
    char c = *stop;
    if (c == CtrlZ) return DosOk;  // the text ends here; the Ctrl-Z stays unread
    t.Pos++;
    if (c == '\n') return DosOk;
    if (int code = FillText(t)) return code;  // after CR: an LF with it is the same line end
    if (t.Pos < t.Buf.size() && t.Buf[t.Pos] == '\n') t.Pos++;
    return DosOk;
  }
}

bool TextEof(DosText& t) {
  if (t.Fd < 0) return true;
  if (t.PendingError) return false;
  if (int code = FillText(t)) {
    t.PendingError = code;
    return false;
  }
  return t.Pos >= t.Buf.size() || t.Buf[t.Pos] == CtrlZ;
}

int TextClose(DosText& t) {
  int code = InjectedFault(FileOp::Close, t.Name);
  if (t.Fd < 0) return code ? code : DosFileNotOpen;
  int rc = close(t.Fd);
  t.Fd = -1;
  t.Buf.clear();
  t.Pos = 0;
  if (code) return code;
  return rc == 0 ? DosOk : DosCodeOf(errno, DosInvalidHandle);
}

void TextDrop(DosText& t) {
  if (t.Fd >= 0) close(t.Fd);
  t = DosText{};
}

void TextUseBytes(DosText& t, std::string bytes) {
  t.Buf = std::move(bytes);
  t.Pos = 0;
  t.AtFileEnd = true;
  t.PendingError = 0;
}

void FailNthFileOp(FileOp op, int n, int code) {
  int k = static_cast<int>(op);
  Faults.Countdown[k] = n > 0 ? n : 0;
  Faults.Code[k] = code;
  Faults.Struck.clear();
}

void ClearFileFaults() {
  for (int k = 0; k < OpKinds; k++) Faults.Countdown[k] = 0;
}

long FileOpsDone(FileOp op) { return Faults.Done[static_cast<int>(op)]; }

int DosCheckPlain(const std::string& name) {
  struct stat st;
  if (lstat(ResolveName(name, false).c_str(), &st) != 0) return errno == ENOENT ? DosOk : DosCodeOf(errno, DosAccessDenied);
  return S_ISREG(st.st_mode) ? DosOk : Refuse(NotPlain);
}

int DosMakeDir(const std::string& name) {
  if (mkdir(name.c_str(), 0700) != 0) return DosCodeOf(errno, DosAccessDenied);
  return DosOk;
}

int DosEnterOwnFolder(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? Refuse(NotOwnFolder) : DosCodeOf(errno, DosPathNotFound);
  struct stat st {};
  int code = DosOk;
  if (fstat(fd, &st) != 0)
    code = DosCodeOf(errno, DosPathNotFound);
  else if (st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    code = Refuse(NotOwnFolder);
  else if (fchdir(fd) != 0)
    code = DosCodeOf(errno, DosPathNotFound);
  close(fd);
  return code;
}

bool DosExists(const std::string& name) {
  struct stat st;
  return stat(ResolveName(name, false).c_str(), &st) == 0;
}

int DosRename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return DosCodeOf(errno, DosAccessDenied);
  return DosOk;
}

int DosFlush(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return DosCodeOf(errno, DosAccessDenied);
  int code = fsync(fd) == 0 ? DosOk : DosCodeOf(errno, DosWriteError);
  close(fd);
  return code;
}

int DosCodeOfErrno(int err, int fallback) { return DosCodeOf(err, fallback); }

namespace {

// The entry of the folder open as dirFd that `base` names, matched ignoring case as ResolveName
// matches (an exact match first), in target; else base in upper case. 5 ("not a regular file") when
// any entry it matches is not a plain file: a link there is neither followed nor replaced.
int PlainTarget(int dirFd, const std::string& base, std::string& target) {
  int fd = dup(dirFd);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return DosCodeOf(errno, DosAccessDenied);
  }
  target.clear();
  int code = DosOk;
  while (dirent* e = readdir(d)) {
    if (!SameIgnoringCase(e->d_name, base)) continue;
    struct stat st;
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) code = Refuse(NotPlain);
    if (base == e->d_name || target.empty()) target = e->d_name;
  }
  closedir(d);
  if (target.empty()) {
    target = base;
    for (char& c : target)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return code;
}

bool WriteAll(int fd, const std::string& bytes, int& err) {
  err = 0;
  return WriteAt(fd, bytes.data(), bytes.size(), 0, err) == static_cast<long>(bytes.size());
}

}  // namespace

int DosReplaceWhole(const std::string& name, const std::string& bytes) {
  if (int code = InjectedFault(FileOp::Create, name)) return code;
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return DosCodeOf(errno, DosPathNotFound);
  std::string target;
  int code = PlainTarget(dirFd, base, target);
  // A new file of our own (O_EXCL: never an existing entry, never through a link), filled and
  // flushed to the disk, then renamed over the old one: a reader sees the old report or the whole
  // new one, and a failed write leaves nothing behind.
  std::string temp;
  int fd = -1;
  for (int n = 0; code == DosOk && fd < 0 && n < 100; n++) {
    temp = "." + target + "-" + std::to_string(getpid()) + "-" + std::to_string(n);
    fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) code = DosCodeOf(errno, DosAccessDenied);
  }
  if (code == DosOk && fd < 0) code = DosCodeOf(EEXIST, DosAccessDenied);
  if (code == DosOk) {
    int err = 0;
    if (int injected = InjectedFault(FileOp::Write, name)) {
      code = injected;
    } else if (!WriteAll(fd, bytes, err)) {
      code = err ? DosCodeOf(err, DosWriteError) : ShortTransfer(DosWriteError);
    } else if (fsync(fd) != 0) {
      code = DosCodeOf(errno, DosWriteError);
    }
  }
  if (fd >= 0 && close(fd) != 0 && code == DosOk) code = DosCodeOf(errno, DosWriteError);
  if (code == DosOk && renameat(dirFd, temp.c_str(), dirFd, target.c_str()) != 0) code = DosCodeOf(errno, DosAccessDenied);
  if (code != DosOk && fd >= 0) unlinkat(dirFd, temp.c_str(), 0);
  close(dirFd);
  return code;
}

namespace {

bool SameFile(int fd, const std::string& name) {
  struct stat mine, named;
  return fstat(fd, &mine) == 0 && lstat(name.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

// Nanoseconds of the monotonic clock: a wait measured in whole milliseconds would end up to one
// millisecond early.
int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int DosLockFile(DosLock& lock, const std::string& name) {
  lock = DosLock{-1, name};
  for (int attempt = 0; attempt < 100; attempt++) {
    int code = 0;
    // Never through a link: a dangling one would have the file it names created.
    int fd = OpenPlain(name, O_RDWR | O_CREAT | O_NOFOLLOW, &code);
    if (fd < 0) return code;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      if (err == EWOULDBLOCK) break;
      return DosCodeOf(err, DosAccessDenied);
    }
    if (SameFile(fd, name)) {
      lock.Fd = fd;
      return 0;
    }
    close(fd);  // the file we locked was removed by the holder before us
  }
  return Refuse(HeldElsewhere, LockViolation);
}

void DosUnlockAndRemove(DosLock& lock) {
  if (lock.Fd < 0) return;
  unlink(lock.Path.c_str());
  DosUnlock(lock);
}

int DosLockFolder(DosLock& lock, const std::string& folder, bool shared, int waitMs) {
  lock = DosLock{-1, folder};
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return DosCodeOf(errno, DosAccessDenied);
  int64_t until = MonotonicNs() + static_cast<int64_t>(waitMs) * 1000000;
  while (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int err = errno;
    if ((err != EWOULDBLOCK && err != EINTR) || MonotonicNs() >= until) {
      close(fd);
      if (err != EWOULDBLOCK && err != EINTR) return DosCodeOf(err, DosAccessDenied);
      return Refuse(HeldElsewhere, LockViolation);
    }
    timespec pause{0, 2 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  lock.Fd = fd;
  return 0;
}

void DosUnlock(DosLock& lock) {
  if (lock.Fd >= 0) close(lock.Fd);  // closing the only descriptor lets go of the lock
  lock.Fd = -1;
}

std::string DosReason(int code) {
  if (LastNote && LastCode == code) return LastNote;
  if (LastErrno != 0 && LastCode == code) return std::strerror(LastErrno);
  switch (code) {
    case DosFileNotFound: return std::strerror(ENOENT);
    case DosPathNotFound: return std::strerror(ENOTDIR);
    case DosTooManyOpenFiles: return std::strerror(EMFILE);
    case DosAccessDenied: return std::strerror(EACCES);
    case DosInvalidHandle: return std::strerror(EBADF);
    case DosReadError: return "unexpected end of file";
    case DosWriteError: return std::strerror(ENOSPC);
    case DosFileNotOpen: return "file not open";
    case LockViolation: return HeldElsewhere;
    default: return std::strerror(EIO);
  }
}

const std::string& FaultStruckFile() { return Faults.Struck; }
