// The real terminal's modes: the UTF-8 locale, the signals the backend catches (their old handlers
// and mask kept, to be put back), curses started raw (Ctrl-C a key, no echo, no line translation,
// reads that never block), and the terminal given back with endwin. One TerminalModes per terminal,
// owned by the backend; every way out must reach RestoreModes, which is safe to call twice.
#pragma once
#include <poll.h>
#include <signal.h>
#include <time.h>

// The signals caught: a resize, and the ones that end the run at once (Ctrl-C and Ctrl-\ typed are
// keys in raw mode, so these come from kill, or from a Ctrl-C typed during a long step).
constexpr int TerminalSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int TerminalSignalCount = static_cast<int>(sizeof TerminalSignals / sizeof TerminalSignals[0]);

struct TerminalModes {
  bool Active = false;  // curses is up on the terminal
  sigset_t WaitMask{};  // the mask while waiting: a resize let through
  sigset_t OldMask{};   // the mask and handlers before the start
  struct sigaction OldActions[TerminalSignalCount] {};
};

// The locale, our signals, curses on standard input and output, raw modes. False when curses
// cannot start on the terminal (the signals are then put back as they were).
bool StartModes(TerminalModes& m);
// Makes ready the restore that a signal's end does from its handler, once the paste mode and the
// mouse are as the run keeps them; from then on a signal puts the terminal back before it ends.
void PrepareSignalRestore(bool pasteOn, bool mouseOn);
// The terminal is being put back the ordinary way: a signal now no longer writes the restore.
void StopSignalRestore();
// A long step (a search) begins or ends: while one runs, a typed Ctrl-C is SIGINT and ends the
// program with 130 at once. Steps may nest.
void LongStepModes(const TerminalModes& m, bool begin);
// ppoll on fds (none when n is 0) for at most wait (nullptr: no limit), our signals let in only
// meanwhile; ppoll's result.
int WaitLettingSignalsIn(const TerminalModes& m, pollfd* fds, int n, const timespec* wait);
// Ends curses and flushes standard output; Active false. The signals stay ours: the program ends
// right after, and a second hang-up must not kill it before it has exited with its code.
void RestoreModes(TerminalModes& m);
