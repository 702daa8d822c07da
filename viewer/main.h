// The viewer's main program: start-up, the menu loop with its command dispatch, and shutdown.
// `Viewer` holds the program-wide state of the loop; the menu itself is `MainMenu` (shell), the
// archive and `Connected` belong to the browser. main() only creates the terminal backend; tests
// drive RunViewer with a headless one.
// Callers must not call RunViewer twice in one process without the end handler unwinding.
#pragma once
#include <cstdint>

#include "console/backend.h"

struct ViewerState {
  int32_t MenuCode = 0;  // the code of the last MenuRun
  uint8_t MenuKey = 0;   // the key that ended it: CharReturn or CharEsc (console/keys.h)
};
extern ViewerState Viewer;

// The start-up steps in order: console and menu layers, engine state, random seed, splash (which
// installs the first layout), Connected false, the main menu. Stops with exit code 1 and a message
// when the menu runs out of memory.
void StartViewer(Backend* out);
// Runs the command of a menu code (its low 16 bits); codes without a command do nothing.
void RunMenuCommand(int32_t code);
// Shows the menu and runs the chosen commands until a code of 999 comes back.
void RunMainLoop();
// Closes the archive when connected, gives an EGA or VGA its standard font back, clears the
// screen and ends the program with exit code 0.
[[noreturn]] void ShutDownViewer();
// The whole program over the given backend; never returns.
[[noreturn]] void RunViewer(Backend* out);
