/*
 * Lets a program that ends by exiting run many times inside one process. EnterScratchDirectory
 * comes first, since the file names used afterwards are relative to the directory it enters. Each
 * run then goes through BeginRun and RunUntilEnd, where the end handler throws a FuzzEnded that
 * becomes a FuzzOutcome. CheckWithoutEnd builds on the same unwinding and passes an unexpected end
 * to Finding, which deletes the scratch directory and aborts.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "builder/convert.h"
#include "builder/output.h"
#include "builder/source.h"
#include "builder/warnings.h"
#include "console/console.h"
#include "console/menu.h"
#include "console/system.h"
#include "console/window.h"
#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "ground/program.h"
#include "engine/indexfile.h"
#include "viewer/accessories/calculator.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/linelist.h"
#include "viewer/main.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"
#include "tests/support/state.h"

namespace {

struct FuzzEnded {
  int Code;
};

[[noreturn]] void ThrowEnd(int code) { throw FuzzEnded{code}; }

std::string ScratchDir;

void RemoveScratch() {
  // Empty until mkdtemp has succeeded, so a Finding raised before that deletes nothing.
  if (ScratchDir.empty()) return;
  std::error_code ec;
  // Steps out of the directory before deleting it; the error_code overloads keep a failure from
  // throwing inside an exit handler.
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(ScratchDir, ec);
}

// Scratch directories of runs that were killed (or left through _Exit) are removed by the next
// run: their names carry the process id.
void RemoveStaleScratch(const std::string& base, const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
    std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // strtol stops at the dash after the process id: "vaga-viewer-4242-Ab12Cd" gives 4242. A name
    // without a number gives 0 and is left alone.
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 only probes. ESRCH means no such process; a refusal with EPERM means that it lives
    // under another user, so its directory stays.
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
  }
}

}  // namespace

void EnterScratchDirectory(const char* harness) {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string prefix = std::string("vaga-") + harness + "-";
  RemoveStaleScratch(base, prefix);
  // mkdtemp replaces the six X in place, so the string must be writable and holds the final path
  // afterwards.
  std::string templ = base + "/" + prefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(templ.data())) Finding("cannot create a scratch directory under " + base);
  ScratchDir = templ;
  std::filesystem::current_path(ScratchDir);
  std::atexit(RemoveScratch);
  // RuntimeError reports on standard output; millions of runs must not flood the log.
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    // Text still buffered goes to the old standard output before the descriptor is redirected.
    std::fflush(stdout);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ForceFreeMemory(1L << 30);  // the start-up memory check, without reading /proc each run
}

void BeginRun() {
  ResetProgramState();  // whatever a run left open or allocated: each module drops its own
  RemoveFile(ErrorFileName);
}

FuzzOutcome RunUntilEnd(const std::function<void()>& body) {
  FuzzOutcome out;
  SetEndHandler(ThrowEnd);
  try {
    body();
  } catch (const FuzzEnded& e) {
    // Ended tells an end with code 0 from a plain return, which leaves Code at 0 too.
    out.Ended = true;
    out.Code = e.Code;
  }
  SetEndHandler(nullptr);
  return out;
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  RemoveScratch();  // abort() runs no exit handler; the input that libFuzzer keeps is enough
  std::abort();
}

void CheckWithoutEnd(const std::string& what, const std::function<void()>& check) {
  FuzzOutcome end = RunUntilEnd(check);
  if (!end.Ended) return;
  std::string report = FileBytes(ErrorFileName);
  size_t error = report.find("\r\nError ");  // the third line: "Error <code>: <text>"
  // Skips the CR LF and stops before the next CR: a match at 40 and a CR at 70 give 28 characters
  // from 42. With no later CR, substr stops at the end of the report.
  std::string line = error == std::string::npos ? "no report" : report.substr(error + 2, report.find('\r', error + 2) - error - 2);
  Finding(what + " ended the program with code " + std::to_string(end.Code) + " (" + line + ")");
}

void WriteFileBytes(const char* name, const void* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Finding(std::string("cannot write ") + name);
}

bool FileExists(const char* name) { return access(name, F_OK) == 0; }

void RemoveFile(const char* name) { unlink(name); }

bool IsDosIoCode(int code) {
  switch (code) {
    case DosFileNotFound: case DosPathNotFound: case DosTooManyOpenFiles: case DosAccessDenied:
    case DosInvalidHandle: case DosReadError: case DosWriteError: case DosFileNotOpen:
      return true;
    default: return false;
  }
}

int OpenDescriptors() {
  int n = 0;
  // The iterator's own descriptor is counted as well, which cancels out when two counts are
  // compared.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}
