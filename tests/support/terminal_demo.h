// The terminal demo: a small console program on the real terminal backend, run by a test binary of
// its own when VAGA_TERMINAL_DEMO is set (terminal_demo_main.cpp is that binary's main), so the
// terminal modules' tests drive it in tmux or on a pseudo-terminal. It shows a framed window, the
// sixteen colours, the adapter and the code of every key read on row 3; "q" ends it with code 0,
// "x" with 7, "c" toggles the compact font, "r" a text on row 24, "u" the cursor on row 24.
#pragma once
#include <string>

#include "tests/support/pty.h"
#include "tests/support/tmux.h"

// The demo itself; never returns.
[[noreturn]] void RunTerminalDemo();
// This test binary, which runs the demo when VAGA_TERMINAL_DEMO is set.
std::string Self();
// The demo in t's pane on the terminal type term.
bool StartDemo(Tmux& t, const std::string& term = "tmux-256color");
// The demo set up to run on run's pseudo-terminal; ignoreHup: it ignores SIGHUP, so that only the
// input's end tells it the terminal has gone.
void SetUpDemo(PtyRun& run, bool ignoreHup);
