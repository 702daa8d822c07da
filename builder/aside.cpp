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
  char Paths[LandedCount + 1][PATH_MAX] = {};
  char LockPath[PATH_MAX] = {};  // the lock file while we hold it, else empty
};
AsideState Aside;

// Removes the built files and the folder: nothing but unlink and rmdir, so that it works with no
// file handle to spare and inside a signal handler.
void RemoveBuilt() {
  for (int i = 1; i <= LandedCount; i++) unlink(Aside.Paths[i]);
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
  if (Aside.Private.empty()) return;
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

void Move(const std::string& from, const std::string& to) {
  if (int code = DosRename(Aside.Private + "/" + from, Aside.Start + "/" + to)) RuntimeError(code, "replace", to);
}

// A file made anew lands under its upper-case name, and old ones under other cases go, as when
// they were deleted and created anew; a file rewritten replaces the old one under its own name, as
// when it was emptied and rewritten.
void Land(const LandedFile& f) {
  if (f.Optional && !DosExists(Aside.Private + "/" + f.Name)) {
    for (const std::string& n : Matching(f.Name)) unlink((Aside.Start + "/" + n).c_str());
    return;
  }
  if (!f.Rewritten) {
    Move(f.Name, f.Name);
    for (const std::string& n : Matching(f.Name)) {
      if (n != f.Name) unlink((Aside.Start + "/" + n).c_str());
    }
    return;
  }
  std::vector<std::string> old = Matching(f.Name);
  Move(f.Name, old.empty() ? std::string(f.Name) : old.front());
}

}  // namespace

const std::string& StartFolder() { return Aside.Start; }

void LockBuildFolder() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) RuntimeError(DosPathNotFound, "find", "the current folder");
  Aside.Start = cwd;
  TakeBuildLock();
}

void BeginBuildAside() {
  RemoveAbandoned();
  std::string name = AsidePrefix + std::to_string(getpid());
  RemoveFolder(AT_FDCWD, name.c_str());  // a folder of this name can only be a dead one's
  // mkdir never follows a link: one planted under the name is refused as an existing entry.
  if (int code = DosMakeDir(name)) RuntimeError(code, "create", name);
  Aside.Private = Aside.Start + "/" + name;
  std::snprintf(Aside.Paths[0], PATH_MAX, "%s", Aside.Private.c_str());
  for (int i = 0; i < LandedCount; i++)
    std::snprintf(Aside.Paths[i + 1], PATH_MAX, "%s/%s", Aside.Private.c_str(), LandedFiles[i].Name);
  SetReportFolder(Aside.Start, /*usersCurrentFolder=*/true);
  // Entered only as the folder just made: one swapped in under its name, or a link, is refused.
  if (int code = DosEnterOwnFolder(name)) RuntimeError(code, "enter", name);
}

void LandBuild() {
  for (const LandedFile& f : LandedFiles) CheckWay(f.Name);
  // A reader opening the archive holds the folder's lock shared: it sees the files all old or all
  // new. They land in the order of the list, the line file last, for a reader that does not lock.
  DosLockFolder(Aside.Landing, Aside.Start, /*shared=*/false, LandingWaitMs);
  for (const LandedFile& f : LandedFiles) Land(f);
  DosUnlock(Aside.Landing);
  RemovePrivate();
  ReleaseBuildLock();
  SetCleanupHook(nullptr);
}
