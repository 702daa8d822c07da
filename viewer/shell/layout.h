// The screen layout in force: the colour scheme of the browser windows and dialog boxes and the
// row of the key-help lines. `Scheme` is overwritten whole by each layout routine; the layouts
// offered follow the adapter in Console.Adapter, set by the start-up splash. Nothing here is saved
// between runs.
#pragma once
#include <cstdint>

#include "console/window.h"  // WindowSpec

struct ColourScheme {
  WindowSpec RefsWindow, IndexWindow, TextWindow, PromptWindow;
  uint8_t BoxFrameAttr, BoxBodyAttr, BoxTitleAttr;
  uint8_t BottomRow;
};

struct ShellState {
  ColourScheme Scheme;
};
extern ShellState Shell;
// The scheme of a program that has set no layout yet.
void ResetShell();

void SetMonoLayout();
void SetColourLayout();
void SetLayout43();
void SetLayout50();
// The initial layout for Console.Adapter (unknown codes: the 25-row colour layout).
void SetInitialLayout();
// The "Opzioni schermo" dialog (menu code 10).
void ScreenOptions();
