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
#include "engine/fatal.h"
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
  // The private folder's path and its three files, ready for the signal handler.
  char Paths[4][PATH_MAX] = {};
  char LockPath[PATH_MAX] = {};  // the lock file while we hold it, else empty
};
AsideState Aside;

// The builder makes only these three files in its private folder (new files get upper-case names).
constexpr const char* BuiltNames[3] = {LineFileName, DataFileName, IndexFileName};

// Removes the three files and the folder: nothing but unlink and rmdir, so that it works with no
// file handle to spare and inside a signal handler.
void RemoveBuilt() {
  for (int i = 1; i < 4; i++) unlink(Aside.Paths[i]);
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

void TakeBuildLock() {
  std::string path = Aside.Start + "/" + BuildLockName;
  int code = DosLockFile(Aside.BuildLock, path);
  if (code == LockViolation) FailProgram(1, "another build is running in this folder");
  if (code != 0) RuntimeError(code, "create", BuildLockName);
  std::snprintf(Aside.LockPath, PATH_MAX, "%s", path.c_str());
  SetCleanupHook(EndBuild);
}

void OnSignal(int sig) {
  RemoveBuilt();
  if (Aside.LockPath[0] != '\0') unlink(Aside.LockPath);
  signal(sig, SIG_DFL);
  raise(sig);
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

// Anything but a plain file in the way of the new archive (a folder, say) ends the build before a
// file is moved, so the archive is never left half replaced.
void CheckWay(const char* name) {
  for (const std::string& n : Matching(name)) {
    if (int code = DosCheckPlain(Aside.Start + "/" + n)) RuntimeError(code, "replace", n);
  }
}

void Move(const std::string& from, const std::string& to) {
  if (int code = DosRename(Aside.Private + "/" + from, Aside.Start + "/" + to)) RuntimeError(code, "replace", to);
}

// The data file and the index land under their upper-case names, and old ones under other cases
// go, as when they were deleted and created anew; the line file replaces the old one under its own
// name, as when it was emptied and rewritten.
void MoveRecreated(const char* name) {
  Move(name, name);
  for (const std::string& n : Matching(name)) {
    if (n != name) unlink((Aside.Start + "/" + n).c_str());
  }
}

void MoveRewritten(const char* name) {
  std::vector<std::string> old = Matching(name);
  Move(name, old.empty() ? std::string(name) : old.front());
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
  if (int code = DosMakeDir(name)) RuntimeError(code, "create", name);
  Aside.Private = Aside.Start + "/" + name;
  std::snprintf(Aside.Paths[0], PATH_MAX, "%s", Aside.Private.c_str());
  for (int i = 0; i < 3; i++) std::snprintf(Aside.Paths[i + 1], PATH_MAX, "%s/%s", Aside.Private.c_str(), BuiltNames[i]);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
  SetReportFolder(Aside.Start, /*usersCurrentFolder=*/true);
  if (chdir(Aside.Private.c_str()) != 0) RuntimeError(DosPathNotFound, "enter", Aside.Private);
}

void LandBuild() {
  for (const char* n : BuiltNames) CheckWay(n);
  // A reader opening the archive holds the folder's lock shared: it sees all three files old or
  // all three new. The line file last, for a reader that does not lock.
  DosLockFolder(Aside.Landing, Aside.Start, /*shared=*/false, LandingWaitMs);
  MoveRecreated(DataFileName);
  MoveRecreated(IndexFileName);
  MoveRewritten(LineFileName);
  DosUnlock(Aside.Landing);
  RemovePrivate();
  ReleaseBuildLock();
  SetCleanupHook(nullptr);
}
