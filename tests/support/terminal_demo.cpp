/*
 * Runs a small interactive screen on the real terminal and lets tests launch it in tmux or on a
 * pseudo-terminal. StartDemo and SetUpDemo name the running test binary as the program and set
 * VAGA_TERMINAL_DEMO, which makes its main enter RunTerminalDemo. That loop redraws everything,
 * waits for a key and acts on it, so a toggle shows on the next pass.
 */
#include "tests/support/terminal_demo.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "ground/program.h"
#include "tests/support/state.h"

namespace {

std::string Hex4(uint16_t k) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", k);
  return buf;
}

}  // namespace

[[noreturn]] void RunTerminalDemo() {
  Backend* out = NewTerminalBackend();
  // Code 3 keeps a missing terminal apart from the 0 and 7 of the keys "q" and "x".
  if (!out) {
    std::fputs("no terminal\n", stderr);
    std::exit(3);
  }
  InitConsole(out);
  // Comes after InitConsole, so that it replaces any SIGHUP handler set up there.
  if (std::getenv("VAGA_DEMO_IGNORE_HUP")) signal(SIGHUP, SIG_IGN);  // leaves only the input's end
  bool compact = false, row24 = false, cursor24 = false;
  uint16_t last = 0;
  while (true) {
    ClearTextWindow();
    WriteAt("Demo adapter " + std::to_string(Console.Adapter) + " rows " +
                std::to_string(Console.Screen.Rows),
            1, 1, 0x07);
    // Colour c takes two cells from column 1 + 2c: colour 15 lands on columns 31 and 32.
    for (int c = 0; c < 16; c++) WriteAt("\xDB\xDB", 2, 1 + 2 * c, static_cast<uint8_t>(c));
    WriteAt("BLU", 2, 40, 0x1E);
    WriteAt("BLINK", 2, 50, 0x8F);
    WriteAt("ROSSO", 2, 60, 0x4E);
    WriteAt("Key " + Hex4(last), 3, 1, 0x07);
    WriteAt("Fine", Console.Screen.Rows, 1, 0x0E);
    if (row24) WriteAt("Riga 24", 24, 1, 0x07);
    Window* w = nullptr;
    if (BuildWindow(w, {30, 8, 60, 14, 0x1F, 0x1E, 0x1A, true, true, false, " Finestra "}) &&
        PushWindow(w))
      WriteInWindow("\x85 \x01 \x1B controllo", 2, 2, 0x1F);
    if (cursor24) {
      SetCursor(24, 5);
    }
    SetCursorShape(cursor24 ? CursorShape::Underline : CursorShape::Hidden);
    last = GetKeyCode();
    PopWindow();
    FreeWindow(w);
    if ((last & 0xFF) == 'q') EndProgram(0);
    if ((last & 0xFF) == 'x') EndProgram(7);
    if ((last & 0xFF) == 'r') row24 = !row24;
    if ((last & 0xFF) == 'u') cursor24 = !cursor24;
    if ((last & 0xFF) == 'c') {
      compact = !compact;
      SetCompactFont(compact);
    }
  }
}

std::string Self() {
  char buf[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

bool StartDemo(Tmux& t, const std::string& term) {
  return t.Start(Self(), CurrentDir(), term, {}, {"VAGA_TERMINAL_DEMO=1"});
}

void SetUpDemo(PtyRun& run, bool ignoreHup) {
  run.Program = Self();
  run.Env = {"TERM=tmux-256color", "VAGA_TERMINAL_DEMO=1"};
  if (ignoreHup) run.Env.push_back("VAGA_DEMO_IGNORE_HUP=1");
}
