// Our signal handlers go in before curses starts, so curses leaves these signals alone. A resize
// stays blocked except while the backend waits (WaitMask), so its handler never interrupts a draw;
// SIGTERM, SIGHUP, SIGINT and SIGQUIT are never blocked: their handler puts the terminal back with
// bytes and modes made ready at the start (async-signal-safe: write and tcsetattr) and ends the
// program at once with 128 + n (EndNowBySignal), whatever it is doing, a long search included.
#include "console/terminal_modes.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/terminal_resize.h"
#include "ground/program.h"

namespace {

// What puts the terminal back from inside a signal handler: the bytes of the restore (bracketed
// paste and mouse reporting off, attributes reset, the cursor shown, the keypad and the screen
// the shell's) and the terminal's modes from before the start; used while AsyncActive.
char AsyncRestoreBytes[512];
size_t AsyncRestoreLength = 0;
termios ShellModes;
volatile sig_atomic_t AsyncActive = 0;

void RestoreTerminalOnSignal() {
  if (!AsyncActive) return;
  AsyncActive = 0;
  ssize_t w = write(STDOUT_FILENO, AsyncRestoreBytes, AsyncRestoreLength);
  (void)w;
  tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
}

void OnSignal(int sig) {
  if (sig == SIGWINCH) {
    NoteResize();
    return;
  }
  EndNowBySignal(sig);
}

void AddRestoreBytes(const char* bytes) {
  if (!bytes || bytes == reinterpret_cast<const char*>(-1)) return;
  size_t n = std::strlen(bytes);
  if (AsyncRestoreLength + n > sizeof AsyncRestoreBytes) return;
  std::memcpy(AsyncRestoreBytes + AsyncRestoreLength, bytes, n);
  AsyncRestoreLength += n;
}

// The terminal's modes while a long step runs (its raw modes, with the interrupt key on), and the
// raw ones to go back to; LongStepDepth counts the steps open.
termios LongStepRaw;
int LongStepDepth = 0;

// The user's locale where it is UTF-8, else C.UTF-8 for the characters: curses writes UTF-8.
void UseUtf8Locale() {
  const char* loc = setlocale(LC_ALL, "");
  if (!loc || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

// Each handler waits for the others (they all end the program); only a resize is blocked outside
// the waits.
void CatchSignals(TerminalModes& m) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : TerminalSignals) sigaddset(&sa.sa_mask, sig);
  for (int i = 0; i < TerminalSignalCount; i++) sigaction(TerminalSignals[i], &sa, &m.OldActions[i]);
  sigset_t resize, ends;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize, &m.OldMask);
  sigemptyset(&ends);
  for (int sig : TerminalSignals)
    if (sig != SIGWINCH) sigaddset(&ends, sig);
  sigprocmask(SIG_UNBLOCK, &ends, nullptr);
  m.WaitMask = m.OldMask;
  for (int sig : TerminalSignals) sigdelset(&m.WaitMask, sig);
}

void PutSignalsBack(TerminalModes& m) {
  for (int i = 0; i < TerminalSignalCount; i++) sigaction(TerminalSignals[i], &m.OldActions[i], nullptr);
  sigprocmask(SIG_SETMASK, &m.OldMask, nullptr);
}

// Raw keys (Ctrl-C is a key), no echo, keypad decoding, reads that never block inside curses.
void SetRawModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
}

}  // namespace

bool StartModes(TerminalModes& m) {
  UseUtf8Locale();
  if (tcgetattr(STDIN_FILENO, &ShellModes) != 0) return false;
  CatchSignals(m);
  if (!newterm(nullptr, stdout, stdin)) {
    PutSignalsBack(m);
    return false;
  }
  m.Active = true;
  SetRawModes();
  return true;
}

void PrepareSignalRestore(bool pasteOn, bool mouseOn) {
  AsyncRestoreLength = 0;
  if (pasteOn) AddRestoreBytes("\033[?2004l");
  if (mouseOn) AddRestoreBytes("\033[?1006l\033[?1002l\033[?1000l");
  AddRestoreBytes(tigetstr(const_cast<char*>("sgr0")));
  AddRestoreBytes(tigetstr(const_cast<char*>("cnorm")));
  AddRestoreBytes(tigetstr(const_cast<char*>("rmkx")));
  AddRestoreBytes(tigetstr(const_cast<char*>("rmcup")));
  AsyncActive = 1;
  AddSignalHook(RestoreTerminalOnSignal);
}

void StopSignalRestore() { AsyncActive = 0; }

// The terminal's interrupt key on while a long step runs: a typed Ctrl-C is then SIGINT, which
// ends the program (130) at once; Ctrl-\ and Ctrl-Z stay keys.
void LongStepModes(const TerminalModes& m, bool begin) {
  if (!m.Active) return;
  if (begin) {
    if (LongStepDepth++ > 0 || tcgetattr(STDIN_FILENO, &LongStepRaw) != 0) return;
    termios t = LongStepRaw;
    t.c_lflag |= ISIG;
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  } else if (LongStepDepth > 0 && --LongStepDepth == 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &LongStepRaw);
  }
}

int WaitLettingSignalsIn(const TerminalModes& m, pollfd* fds, int n, const timespec* wait) {
  return ppoll(fds, static_cast<nfds_t>(n), wait, &m.WaitMask);
}

void RestoreModes(TerminalModes& m) {
  endwin();
  m.Active = false;
  std::fflush(stdout);
}
