// The console state of the viewer: the virtual screen, the window stack, the current text window
// and attribute, the pending scan code, the last mouse event, the display adapter and the active
// backend. One instance, `Console`, lives for the whole run; InitConsole sets it up and registers
// its terminal restore with EndProgram. Callers must not push or pop Console.Windows directly:
// use window.h.
#pragma once
#include <cstdint>
#include <vector>

#include "console/adapter.h"
#include "console/backend.h"
#include "console/screen.h"

struct Window;  // console/window.h

struct TextWindowRect {
  int X1 = 1, Y1 = 1, X2 = 80, Y2 = 25;  // absolute, inclusive
};

struct ConsoleState {
  TextScreen Screen;
  Backend* Out = nullptr;         // not owned
  std::vector<Window*> Windows;   // the stack, top at the back
  TextWindowRect TextWin;         // current text window
  uint8_t TextAttr = 0x07;        // current text attribute
  int VideoMode = VideoColour80;  // TextVideoMode: colour text, or VideoMono on a Hercules
  // The one display adapter of the run (adapter.h): detected at InitConsole, then the splash's
  // AdapterCode, which InitGraph writes (a negative code when graphics detection fails).
  int16_t Adapter = AdapterVga;
  int PendingScan = -1;           // scan code left by GetKey, or -1
  MouseEvent Mouse;               // the mouse event a read returned last
  // One input read ahead by KeyOrClickWaiting (a key, or a click with its event), taken by the
  // next read before anything from the backend.
  bool HaveAhead = false;
  uint16_t AheadKey = 0;
  MouseEvent AheadMouse;
};
extern ConsoleState Console;

// Resets the console state to an empty 25-row screen in 07h and makes `out` the backend.
// Adapter comes from out->DetectAdapter() (AdapterCga without a backend), VideoMode from it.
void InitConsole(Backend* out);
// Decides the adapter again from the terminal's present size, as InitConsole does, when the
// adapter is one that the size chose (a colour terminal's CGA, EGA or VGA); any other stays.
void RedetectAdapter();
// Shows the virtual screen through the backend (done before every key read and pause).
void PresentScreen();
// Restores the real terminal (registered with EndProgram by InitConsole).
void RestoreConsole();
// A long step of the program's (a search): while one lives, a typed Ctrl-C ends the program with
// 130 at once (Backend::LongStep).
struct LongStep {
  LongStep();
  ~LongStep();
  LongStep(const LongStep&) = delete;
  LongStep& operator=(const LongStep&) = delete;
};
