#include "ground/program.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ground/dosfile.h"

namespace {
RestoreHook Restore = nullptr;
RestoreHook Cleanup = nullptr;
EndHandler Handler = nullptr;
std::string Note;

// The restore runs once: a report written after it must not restore again.
void RestoreOnce() {
  if (RestoreHook r = Restore) {
    // Cleared before the call, so a hook that itself ends the program does not run a second time.
    Restore = nullptr;
    r();
  }
}

// The hooks of an end by a signal, read by the handler.
RestoreHook volatile SignalHooks[SignalHookSlots] = {};
volatile sig_atomic_t SignalHookCount = 0;

// The end note as the end by a signal writes it ("<program>: <note>\n"), in two buffers: the
// handler reads the one last filled, while SetEndNote fills the other.
constexpr size_t NoteBytes = 1024;
char SignalNotes[2][NoteBytes] = {};
volatile sig_atomic_t SignalNoteLength[2] = {0, 0};
volatile sig_atomic_t SignalNoteIndex = 0;

void KeepNoteForSignal(const std::string& line) {
  int next = 1 - SignalNoteIndex;
  size_t n = 0;
  if (!line.empty()) {
    int w = std::snprintf(SignalNotes[next], NoteBytes, "%s: %s\n", program_invocation_short_name, line.c_str());
    n = w < 0 ? 0 : std::min(static_cast<size_t>(w), NoteBytes - 1);
    if (n > 0 && SignalNotes[next][n - 1] != '\n') SignalNotes[next][n - 1] = '\n';
  }
  SignalNoteLength[next] = static_cast<sig_atomic_t>(n);
  SignalNoteIndex = next;
}

void EndBySignal(int sig) { EndNowBySignal(sig); }
}  // namespace

[[noreturn]] void EndNowBySignal(int sig) {
  for (int i = SignalHookCount - 1; i >= 0; i--)
    if (RestoreHook h = SignalHooks[i]) h();
  int at = SignalNoteIndex;
  if (SignalNoteLength[at] > 0) {
    ssize_t w = write(STDERR_FILENO, SignalNotes[at], static_cast<size_t>(SignalNoteLength[at]));
    (void)w;
  }
  _exit(128 + sig);
}

void EndOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = EndBySignal;
  sigemptyset(&sa.sa_mask);
  // One hook at a time: a second signal waits until the first has ended the program.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&sa.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
}

bool AddSignalHook(RestoreHook hook) {
  for (int i = 0; i < SignalHookCount; i++)
    if (SignalHooks[i] == hook) return true;
  if (SignalHookCount >= SignalHookSlots) return false;
  SignalHooks[SignalHookCount] = hook;
  // The count grows only after the slot is filled, so a signal arriving between the two lines
  // never reaches a slot not yet set.
  SignalHookCount = SignalHookCount + 1;
  return true;
}

void SetRestoreHook(RestoreHook hook) { Restore = hook; }
void SetCleanupHook(RestoreHook hook) { Cleanup = hook; }
void SetEndHandler(EndHandler handler) { Handler = handler; }
void SetEndNote(const std::string& line) {
  Note = line;
  KeepNoteForSignal(line);
}
const std::string& EndNote() { return Note; }

const char* ProgramName() { return program_invocation_short_name; }

[[noreturn]] void EndProgram(int code) {
  RestoreOnce();
  if (!Note.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", ProgramName(), Note.c_str());
    Note.clear();
    KeepNoteForSignal("");
  }
  if (RestoreHook c = Cleanup) {
    Cleanup = nullptr;
    c();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (Handler) Handler(code);
  std::exit(code);
}

// The address is folded to the segment:offset form of the old report: the high 16 bits of the
// low 32 as segment, the low 16 as offset.
[[noreturn]] __attribute__((noinline)) void RuntimeError(int code, const char* action, const std::string& file) {
  auto addr = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  // Fetched before the restore, since file calls made by the hook could replace the last system
  // error that the reason comes from.
  std::string reason = DosReason(code);
  RestoreOnce();
  // An address whose low 32 bits are 0x12345678 prints as 1234:5678.
  std::printf("Runtime error %d at %04X:%04X\n", code, static_cast<unsigned>((addr >> 16) & 0xFFFF),
              static_cast<unsigned>(addr & 0xFFFF));
  std::fflush(stdout);
  std::fprintf(stderr, "%s: cannot %s %s: %s\n", ProgramName(), action, file.c_str(), reason.c_str());
  EndProgram(code);
}

[[noreturn]] void FailProgram(int code, const std::string& what) {
  RestoreOnce();
  std::fflush(stdout);
  size_t at = 0;
  // Testing at the bottom gives an empty text one line too. "a\nb" prints two lines, and "a\n"
  // only one, because at is then 2, the size.
  do {
    size_t end = what.find('\n', at);
    if (end == std::string::npos) end = what.size();
    std::fprintf(stderr, "%s: %.*s\n", ProgramName(), static_cast<int>(end - at), what.c_str() + at);
    at = end + 1;
  } while (at < what.size());
  EndProgram(code);
}

[[noreturn]] void EndWithLine(int code, const std::string& line) {
  RestoreOnce();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  EndProgram(code);
}
