// Fuzz harness: the whole viewer, headless, on the shipped archive, driven by an arbitrary key
// sequence. The input is the byte stream a PC keyboard gives GetKey: a 0 followed by a scan code is
// an extended key, any other byte the character with its scan code; the first byte also picks
// the adapter (CGA, EGA, Hercules, VGA). The harness runs the viewer's start-up, then its main loop
// (the same steps as RunMainLoop) checking around every command that it returned with the window
// stack as deep as before, the text window and attribute as before, and, for every command but the
// consultations and the screen options, every cell and the cursor as before; after the menu is taken
// off, the screen must be what it was before the menu came up.
// When the input runs out, sixteen Esc keys follow, which leave every command and every selection
// window, so that a run cut short never ends inside a command that holds line lists (the program
// would exit; the harness must not leak them). A Ctrl-C in the input ends the input there, and is
// typed after those Esc keys.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/backend_headless.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/window.h"
#include "engine/fatal.h"
#include "tests/fuzz/fuzz_support.h"
#include "viewer/browser/connect.h"
#include "viewer/main.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

#ifndef VAGA_FUZZ_ARCHIVE_DIR
#error "VAGA_FUZZ_ARCHIVE_DIR names the directory of the shipped archive"
#endif

namespace {

constexpr int DrainEscapes = 16;
// VAGA_FUZZ_TRACE set: each command run and the way the run ended go to standard error.
const bool Trace = std::getenv("VAGA_FUZZ_TRACE") != nullptr;
constexpr int Adapters[4] = {1, 3, 7, 9};
const char* const ArchiveFiles[3] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"};
std::string Shipped[3];
int64_t Written[3];  // modification times of the copies in the scratch directory

int64_t ModifiedAt(const char* name) {
  struct stat st {};
  if (stat(name, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct Snapshot {
  TextScreen Screen;
  TextWindowRect TextWin;
  uint8_t TextAttr;
  size_t Depth;
};

Snapshot Take() { return {Console.Screen, Console.TextWin, Console.TextAttr, Console.Windows.size()}; }

// Every cell the same; on the key-help row a blank may differ in its foreground, since the help
// lines are erased with blanks in attribute 0 whatever was there before.
bool SameCells(const TextScreen& a, const TextScreen& b) {
  if (a.Rows != b.Rows) return false;
  int helpRow = Shell.Scheme.BottomRow;
  for (int i = 0; i < a.Rows * ScreenCols; i++) {
    const Cell &x = a.Cells[i], &y = b.Cells[i];
    if (x.Ch == y.Ch && x.Attr == y.Attr) continue;
    bool blanks = (x.Ch == ' ' || x.Ch == 0) && (y.Ch == ' ' || y.Ch == 0) && (x.Attr & 0xF0) == (y.Attr & 0xF0);
    if (!(blanks && i / ScreenCols + 1 == helpRow)) {
      std::fprintf(stderr, "row %d col %d: %02X/%02X, was %02X/%02X\n", i / ScreenCols + 1, i % ScreenCols + 1,
                   x.Ch, x.Attr, y.Ch, y.Attr);
      return false;
    }
  }
  return true;
}

void CheckAfterCommand(int32_t code, const Snapshot& before) {
  std::string what = "command " + std::to_string(code & 0xFFFF) + ": ";
  if (Console.Windows.size() != before.Depth) Finding(what + "window stack depth changed");
  const TextWindowRect& w = Console.TextWin;
  bool consult = code == CodeConsultGuide || code == CodeConsultIndex;
  if (static_cast<uint16_t>(code) == CodeScreenOptions) {
    if (w.X1 != 1 || w.Y1 != 1 || w.X2 != ScreenCols || w.Y2 != Console.Screen.Rows)
      Finding(what + "the text window is not the whole screen");
    if (Console.TextAttr != before.TextAttr) Finding(what + "text attribute changed");
    return;
  }
  const TextWindowRect& v = before.TextWin;
  if (w.X1 != v.X1 || w.Y1 != v.Y1 || w.X2 != v.X2 || w.Y2 != v.Y2) Finding(what + "text window changed");
  if (Console.TextAttr != before.TextAttr) Finding(what + "text attribute changed");
  if (consult && Browser.Connected) return;  // it hides the menu and clears the screen
  if (!SameCells(Console.Screen, before.Screen)) Finding(what + "the screen was not restored");
  const TextScreen& a = Console.Screen;
  const TextScreen& b = before.Screen;
  if (a.CursorRow != b.CursorRow || a.CursorCol != b.CursorCol || a.Cursor != b.Cursor)
    Finding(what + "the cursor was not restored");
}

// RunMainLoop, step by step, with the checks around each command.
void MainLoopChecked() {
  int32_t code = 0;
  do {
    ClearTextWindow();
    Snapshot clean = Take();
    uint8_t key = 0;
    code = MenuRun(MainMenu, key);
    if (MenuOutOfMemory()) Finding("the menu ran out of memory");
    bool ran = key == 13;
    if (ran) {
      if (Trace) std::fprintf(stderr, "  command %d\n", code & 0xFFFF);
      Snapshot before = Take();
      RunMenuCommand(code);
      CheckAfterCommand(code, before);
    }
    MenuHide(MainMenu, false);
    bool changesScreen = static_cast<uint16_t>(code) == CodeScreenOptions ||
                         ((code == CodeConsultGuide || code == CodeConsultIndex) && Browser.Connected);
    if (!(ran && changesScreen) && !SameCells(Console.Screen, clean.Screen))
      Finding("the menu left cells behind after command " + std::to_string(code & 0xFFFF));
    if (Console.Windows.size() != 0) Finding("a window is open at the main loop");
  } while (code != CodeExit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    for (int i = 0; i < 3; i++) {
      Shipped[i] = FileBytes((std::string(VAGA_FUZZ_ARCHIVE_DIR "/") + ArchiveFiles[i]).c_str());
      if (Shipped[i].empty()) Finding(std::string("the shipped archive lacks ") + ArchiveFiles[i]);
    }
    EnterScratchDirectory("viewer");
    for (int i = 0; i < 3; i++) {
      WriteFileBytes(ArchiveFiles[i], Shipped[i].data(), Shipped[i].size());
      Written[i] = ModifiedAt(ArchiveFiles[i]);
    }
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  BeginRun();

  HeadlessBackend backend;
  backend.Adapter = Adapters[data[0] & 3];
  backend.StartTime = ClockTime{2026, 3, 14, 6, 10, 30, 0, 0};
  bool breakKey = false;
  for (size_t i = 1; i < size && !breakKey; i++) {
    uint8_t b = data[i];
    if (b == 0) {
      if (++i < size) backend.Keys.push_back(static_cast<uint16_t>(data[i] << 8));
    } else if (b == 3) {
      breakKey = true;
    } else {
      backend.Keys.push_back(KeyOfChar(b));
    }
  }
  for (int i = 0; i < DrainEscapes; i++) backend.Keys.push_back(KeyEsc);
  if (breakKey) backend.Keys.push_back(KeyCtrlC);

  FuzzOutcome end = RunUntilEnd([&] {
    StartViewer(&backend);
    MainLoopChecked();
    ShutDownViewer();
  });
  if (Trace)
    std::fprintf(stderr, "  ended with %d after %zu of %zu keys\n", end.Code, backend.NextKey, backend.Keys.size());
  if (!end.Ended) Finding("the viewer returned instead of ending");
  if (end.Code != 0 && end.Code != HeadlessKeysExhausted && end.Code != 130)
    Finding("the viewer ended with code " + std::to_string(end.Code));
  if (FileExists(ErrorFileName)) Finding("the viewer wrote a fatal error report");
  if (end.Code == 0 && backend.NextKey > backend.Keys.size()) Finding("keys read past the script");
  BeginRun();
  // The viewer rewrites the table's headers when it closes the archive, but never changes a byte.
  for (int i = 0; i < 3; i++) {
    int64_t at = ModifiedAt(ArchiveFiles[i]);
    if (at == Written[i]) continue;
    if (FileBytes(ArchiveFiles[i]) != Shipped[i]) Finding(std::string("the viewer changed ") + ArchiveFiles[i]);
    Written[i] = at;
  }
  return 0;
}
