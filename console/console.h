// The console state of the viewer: the virtual screen, the window stack, the current text window
// and attribute, the pending scan code and the active backend. One instance, `Console`, lives for
// the whole run; InitConsole sets it up and registers its terminal restore with EndProgram.
// Callers must not push or pop Console.Windows directly: use window.h.
#pragma once
#include <cstdint>
#include <vector>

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
  int VideoMode = 3;              // 3 colour text; 7 monochrome (Hercules)
  int Adapter = 9;                // the adapter the terminal stands for (for SetCompactFont)
  int PendingScan = -1;           // scan code left by GetKey, or -1
};
extern ConsoleState Console;

// Resets the console state to an empty 25-row screen in 07h and makes `out` the backend.
// VideoMode and Adapter come from out->DetectAdapter() (7 gives mode 7, others mode 3).
void InitConsole(Backend* out);
// Shows the virtual screen through the backend (done before every key read and pause).
void PresentScreen();
// Restores the real terminal (registered with EndProgram by InitConsole).
void RestoreConsole();
