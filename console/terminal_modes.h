// The real terminal's modes: the UTF-8 locale, the signals the backend catches (their old handlers
// and mask kept, to be put back), curses started raw (Ctrl-C a key, no echo, no line translation,
// reads that never block), and the terminal given back with endwin. One TerminalModes per terminal,
// owned by the backend; every way out must reach RestoreModes, which is safe to call twice.
#pragma once
#include <poll.h>
#include <signal.h>
#include <time.h>

// The signals caught: a resize, and the ones that end the run (Ctrl-C and Ctrl-\ typed are keys in
// raw mode, so these come only from kill).
constexpr int TerminalSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int TerminalSignalCount = static_cast<int>(sizeof TerminalSignals / sizeof TerminalSignals[0]);

struct TerminalModes {
  bool Active = false;  // curses is up on the terminal
  sigset_t WaitMask{};  // the mask while waiting: our signals let through
  sigset_t OldMask{};   // the mask and handlers before the start
  struct sigaction OldActions[TerminalSignalCount] {};
};

// The locale, our signals, curses on standard input and output, raw modes. False when curses
// cannot start on the terminal (the signals are then put back as they were).
bool StartModes(TerminalModes& m);
// The signal caught that is to end the run, 0 for none.
int SignalToEnd();
// ppoll on fds (none when n is 0) for at most wait (nullptr: no limit), our signals let in only
// meanwhile; ppoll's result.
int WaitLettingSignalsIn(const TerminalModes& m, pollfd* fds, int n, const timespec* wait);
// Ends curses and flushes standard output; Active false. The signals stay ours: the program ends
// right after, and a second hang-up must not kill it before it has exited with its code.
void RestoreModes(TerminalModes& m);
