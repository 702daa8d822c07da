#include "builder/aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "archive/records.h"
#include "builder/output.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "ground/program.h"

namespace {

constexpr const char* AsidePrefix = ".vaga-build-";

// How long the landing waits for readers that are opening the archive (they hold the folder's
// lock shared for a moment); after that the files are moved all the same.
constexpr int LandingWaitMs = 5000;

struct AsideState {
  std::string Start;    // absolute path of the folder the builder was started in
  std::string Private;  // absolute path of the private folder; empty when there is none
  DosLock BuildLock;    // the folder's build lock, held from BeginBuildAside to the end
  DosLock Landing;      // the folder itself, locked while the files are moved into place
  // The private folder's path and its files, ready for the signal handler.
  // The record's own path (written there, then moved into the start folder) follows them.
  char Paths[LandedCount + 2][PATH_MAX] = {};
  // Set once the landing record is in the start folder: the files it names are no longer ours to
  // remove, whatever ends the program.
  volatile sig_atomic_t RecordPlaced = 0;
  char LockPath[PATH_MAX] = {};  // the lock file while we hold it, else empty
};
AsideState Aside;

// Removes the built files and the folder: nothing but unlink and rmdir, so that it works with no
// file handle to spare and inside a signal handler.
void RemoveBuilt() {
  if (Aside.RecordPlaced) return;
  for (int i = 1; i <= LandedCount + 1; i++) unlink(Aside.Paths[i]);
  rmdir(Aside.Paths[0]);
}

// A folder of ours from an earlier run: its entries, then the folder.
void RemoveFolder(int parentFd, const char* name) {
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* d = fdopendir(fd)) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          unlinkat(dirfd(d), e->d_name, 0);
      }
      closedir(d);
    } else {
      close(fd);
    }
  }
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

void RemovePrivate() {
  if (Aside.Private.empty() || Aside.RecordPlaced) return;
  if (chdir(Aside.Start.c_str()) != 0) {
    // The start folder is gone: there is nothing to go back to.
  }
  RemoveBuilt();
  Aside.Private.clear();
  SetReportFolder("");
}

// Lets go of the build lock, removing its file (safe while we hold it: see DosLockFile).
void ReleaseBuildLock() {
  Aside.LockPath[0] = '\0';
  DosUnlockAndRemove(Aside.BuildLock);
}

// Every end but a landing: what was built goes, and the lock.
void EndBuild() {
  DosUnlock(Aside.Landing);
  RemovePrivate();
  ReleaseBuildLock();
}

// The end by a signal (EndOnSignals): the same, with nothing but unlink and rmdir.
void RemoveOnSignal() {
  RemoveBuilt();
  if (Aside.LockPath[0] != '\0') unlink(Aside.LockPath);
}

void TakeBuildLock() {
  std::string path = Aside.Start + "/" + BuildLockName;
  int code = DosLockFile(Aside.BuildLock, path);
  if (code == LockViolation) FailProgram(1, "another build is running in this folder");
  if (code != 0) RuntimeError(code, "create", BuildLockName);
  std::snprintf(Aside.LockPath, PATH_MAX, "%s", path.c_str());
  AddSignalHook(RemoveOnSignal);
  SetCleanupHook(EndBuild);
}

// Private folders whose builder no longer runs (killed before it could clean up).
void RemoveAbandoned() {
  DIR* d = opendir(".");
  if (!d) return;
  size_t n = std::strlen(AsidePrefix);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, AsidePrefix, n) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(e->d_name + n, &end, 10);
    if (end == e->d_name + n || *end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    if (pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    RemoveFolder(dirfd(d), e->d_name);
  }
  closedir(d);
}

// The entries of the start folder whose names match name ignoring ASCII case.
std::vector<std::string> Matching(const std::string& name) {
  std::vector<std::string> found;
  if (DIR* d = opendir(Aside.Start.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) found.push_back(e->d_name);
    }
    closedir(d);
  }
  return found;
}

// Anything but a plain file in the way of the new archive (a folder, a link) ends the build before
// a file is moved, so the archive is never left half replaced; a rename replaces the name itself,
// never what a link there points to.
void CheckWay(const char* name) {
  for (const std::string& n : Matching(name)) {
    if (int code = DosCheckPlain(Aside.Start + "/" + n)) RuntimeError(code, "replace", n);
  }
}

// One step of a landing: a file of the private folder moved to its name in the start folder, or
// an old file of the start folder removed. Each can be done again after a kill: a move whose file
// has left the private folder was made, a removal of a name that is gone was made.
struct LandingStep {
  bool Move = false;
  std::string From;  // in the private folder (moves only)
  std::string To;    // in the start folder
};

// What the landing of the files built does, moves first. A file made anew lands under its
// upper-case name, and old ones under other cases go, as when they were deleted and created anew;
// a file rewritten replaces the old one under its own name, as when it was emptied and rewritten;
// an optional file the build did not make takes the old ones of its name away.
std::vector<LandingStep> PlanLanding() {
  std::vector<LandingStep> moves, removals;
  for (const LandedFile& f : LandedFiles) {
    std::vector<std::string> old = Matching(f.Name);
    if (f.Optional && !DosExists(Aside.Private + "/" + f.Name)) {
      for (const std::string& n : old) removals.push_back({false, "", n});
      continue;
    }
    std::string to = f.Rewritten && !old.empty() ? old.front() : std::string(f.Name);
    moves.push_back({true, f.Name, to});
    for (const std::string& n : old)
      if (n != to) removals.push_back({false, "", n});
  }
  moves.insert(moves.end(), removals.begin(), removals.end());
  return moves;
}

constexpr const char* RecordHeader = "vagapedia landing 1";

std::string RecordText(const std::string& folder, const std::vector<LandingStep>& steps) {
  std::string text = std::string(RecordHeader) + "\nfolder " + folder + "\n";
  for (const LandingStep& s : steps) text += s.Move ? "move " + s.From + " " + s.To + "\n" : "remove " + s.To + "\n";
  return text + "end\n";
}

// One of the names a landing handles, in any case; never a path.
bool IsLandedName(const std::string& name, bool exactly) {
  for (const LandedFile& f : LandedFiles)
    if (exactly ? name == f.Name : strcasecmp(name.c_str(), f.Name) == 0) return true;
  return false;
}

bool IsPrivateFolderName(const std::string& name) {
  size_t n = std::strlen(AsidePrefix);
  if (name.size() <= n || name.size() > n + 10 || name.compare(0, n, AsidePrefix) != 0) return false;
  for (size_t i = n; i < name.size(); i++)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// A record as RecordText writes it, naming only the landed files and a private folder; else false.
bool ParseRecord(const std::string& text, std::string& folder, std::vector<LandingStep>& steps) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) return false;
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  if (lines.size() < 3 || lines.front() != RecordHeader || lines.back() != "end") return false;
  if (lines[1].compare(0, 7, "folder ") != 0) return false;
  folder = lines[1].substr(7);
  if (!IsPrivateFolderName(folder)) return false;
  steps.clear();
  for (size_t i = 2; i + 1 < lines.size(); i++) {
    const std::string& l = lines[i];
    LandingStep s;
    if (l.compare(0, 5, "move ") == 0) {
      size_t blank = l.find(' ', 5);
      if (blank == std::string::npos) return false;
      s.Move = true;
      s.From = l.substr(5, blank - 5);
      s.To = l.substr(blank + 1);
      if (!IsLandedName(s.From, true) || strcasecmp(s.From.c_str(), s.To.c_str()) != 0) return false;
    } else if (l.compare(0, 7, "remove ") == 0) {
      s.To = l.substr(7);
      if (!IsLandedName(s.To, false)) return false;
    } else {
      return false;
    }
    steps.push_back(s);
  }
  return true;
}

void FlushOrFail(const std::string& path, const std::string& shown) {
  if (int code = DosFlush(path)) RuntimeError(code, "flush", shown);
}

// The steps, from the private folder privatePath into the start folder. A step that cannot be
// made is the run-time error; the record stays for the next builder.
void RunSteps(const std::string& privatePath, const std::vector<LandingStep>& steps) {
  for (const LandingStep& s : steps) {
    std::string to = Aside.Start + "/" + s.To;
    if (s.Move) {
      std::string from = privatePath + "/" + s.From;
      struct stat st;
      if (lstat(from.c_str(), &st) != 0 && errno == ENOENT) continue;  // moved before a kill
      if (int code = DosRename(from, to)) RuntimeError(code, "replace", s.To);
    } else if (unlink(to.c_str()) != 0 && errno != ENOENT) {
      RuntimeError(DosCodeOfErrno(errno, DosAccessDenied), "remove", s.To);
    }
  }
}

// The record's end: the moves made durable, then the record removed, durably too.
void EndLanding() {
  FlushOrFail(Aside.Start, "the guide's folder");
  if (unlink((Aside.Start + "/" + LandingRecordName).c_str()) != 0 && errno != ENOENT)
    RuntimeError(DosCodeOfErrno(errno, DosAccessDenied), "remove", LandingRecordName);
  FlushOrFail(Aside.Start, "the guide's folder");
}

// A landing that a killed builder began: its record, read without following a link, finished
// before anything else is touched; its private folder goes after it. A record that is not one a
// builder writes ends the build, touching nothing.
void FinishCutLanding() {
  if (!LandingRecordIn(Aside.Start)) return;
  std::string path = Aside.Start + "/" + LandingRecordName;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  std::string text;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 4096) {
    char buf[4097];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) close(fd);
  std::string folder;
  std::vector<LandingStep> steps;
  // The files come only from a folder of this user's own, never through a link.
  bool ours = ParseRecord(text, folder, steps);
  if (ours) {
    struct stat dir {};
    if (lstat((Aside.Start + "/" + folder).c_str(), &dir) == 0)
      ours = S_ISDIR(dir.st_mode) && dir.st_uid == getuid();
    else
      ours = errno == ENOENT;  // gone with its files: the moves were all made
  }
  if (!ours)
    FailProgram(1, std::string("the guide's folder holds a ") + LandingRecordName +
                       " that no builder wrote; nothing was changed (remove it to build here)");
  DosLockFolder(Aside.Landing, Aside.Start, /*shared=*/false, LandingWaitMs);
  RunSteps(Aside.Start + "/" + folder, steps);
  EndLanding();
  DosUnlock(Aside.Landing);
  int dirFd = open(Aside.Start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    RemoveFolder(dirFd, folder.c_str());
    close(dirFd);
  }
  PrintErrorLine(std::string(ProgramName()) + ": finished moving into place the files of a build that was cut short");
}

}  // namespace

const std::string& StartFolder() { return Aside.Start; }

void LockBuildFolder() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) RuntimeError(DosPathNotFound, "find", "the current folder");
  Aside.Start = cwd;
  TakeBuildLock();
  FinishCutLanding();
}

void BeginBuildAside() {
  Aside.RecordPlaced = 0;  // a run in the same process before (tests) may have left it set
  RemoveAbandoned();
  std::string name = AsidePrefix + std::to_string(getpid());
  RemoveFolder(AT_FDCWD, name.c_str());  // a folder of this name can only be a dead one's
  // mkdir never follows a link: one planted under the name is refused as an existing entry.
  if (int code = DosMakeDir(name)) RuntimeError(code, "create", name);
  Aside.Private = Aside.Start + "/" + name;
  std::snprintf(Aside.Paths[0], PATH_MAX, "%s", Aside.Private.c_str());
  for (int i = 0; i < LandedCount; i++)
    std::snprintf(Aside.Paths[i + 1], PATH_MAX, "%s/%s", Aside.Private.c_str(), LandedFiles[i].Name);
  std::snprintf(Aside.Paths[LandedCount + 1], PATH_MAX, "%s/LANDING", Aside.Private.c_str());
  SetReportFolder(Aside.Start, /*usersCurrentFolder=*/true);
  // Entered only as the folder just made: one swapped in under its name, or a link, is refused.
  if (int code = DosEnterOwnFolder(name)) RuntimeError(code, "enter", name);
}

void LandBuild() {
  for (const LandedFile& f : LandedFiles) CheckWay(f.Name);
  // A reader opening the archive holds the folder's lock shared: it sees the files all old or all
  // new. After a kill, the record says the folder holds neither until the next builder finishes.
  DosLockFolder(Aside.Landing, Aside.Start, /*shared=*/false, LandingWaitMs);
  std::vector<LandingStep> steps = PlanLanding();
  for (const LandingStep& s : steps)
    if (s.Move) FlushOrFail(Aside.Private + "/" + s.From, s.From);
  std::string record = RecordText(Aside.Private.substr(Aside.Private.rfind('/') + 1), steps);
  int fd = open(Aside.Paths[LandedCount + 1], O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) RuntimeError(DosCodeOfErrno(errno, DosAccessDenied), "create", LandingRecordName);
  bool written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size()) && fsync(fd) == 0;
  int err = errno;
  close(fd);
  if (!written) RuntimeError(DosCodeOfErrno(err, DosWriteError), "write", LandingRecordName);
  FlushOrFail(Aside.Private, Aside.Private.substr(Aside.Private.rfind('/') + 1));
  // From the record's move on, the private folder's files are the next builder's to land.
  Aside.RecordPlaced = 1;
  if (int code = DosRename(Aside.Paths[LandedCount + 1], Aside.Start + "/" + LandingRecordName))
    RuntimeError(code, "create", LandingRecordName);
  FlushOrFail(Aside.Start, "the guide's folder");
  RunSteps(Aside.Private, steps);
  EndLanding();
  Aside.RecordPlaced = 0;
  DosUnlock(Aside.Landing);
  RemovePrivate();
  ReleaseBuildLock();
  SetCleanupHook(nullptr);
}
