// Our signal handlers go in before curses starts, so curses leaves these signals alone. They stay
// blocked except while the backend waits (WaitMask), so a handler never interrupts a draw.
#include "console/terminal_modes.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/terminal_resize.h"

namespace {

// The signal that is to end the run (0: none).
volatile sig_atomic_t GotEnd = 0;

void OnSignal(int sig) {
  if (sig == SIGWINCH)
    NoteResize();
  else if (GotEnd == 0)
    GotEnd = sig;
}

// The user's locale where it is UTF-8, else C.UTF-8 for the characters: curses writes UTF-8.
void UseUtf8Locale() {
  const char* loc = setlocale(LC_ALL, "");
  if (!loc || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

void CatchSignals(TerminalModes& m) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t ours;
  sigemptyset(&ours);
  for (int i = 0; i < TerminalSignalCount; i++) {
    sigaction(TerminalSignals[i], &sa, &m.OldActions[i]);
    sigaddset(&ours, TerminalSignals[i]);
  }
  sigprocmask(SIG_BLOCK, &ours, &m.OldMask);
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
  CatchSignals(m);
  if (!newterm(nullptr, stdout, stdin)) {
    PutSignalsBack(m);
    return false;
  }
  m.Active = true;
  SetRawModes();
  return true;
}

int SignalToEnd() { return GotEnd; }

int WaitLettingSignalsIn(const TerminalModes& m, pollfd* fds, int n, const timespec* wait) {
  return ppoll(fds, static_cast<nfds_t>(n), wait, &m.WaitMask);
}

void RestoreModes(TerminalModes& m) {
  endwin();
  m.Active = false;
  std::fflush(stdout);
}
