// The screen layout in force: the colour scheme of the browser windows and dialog boxes and the
// row of the key-help lines. `Scheme` is overwritten whole by each layout routine; `AdapterCode`
// is set once by the start-up splash. Nothing here is saved between runs.
#pragma once
#include <cstdint>
#include <string>

struct WindowSpec {
  uint8_t X1, Y1, X2, Y2;
  uint8_t BodyAttr, FrameAttr, TitleAttr;
  bool Framed, ClearOnShow, KeepContents;
  std::string Caption;
};

struct ColourScheme {
  WindowSpec RefsWindow, IndexWindow, TextWindow, PromptWindow;
  uint8_t BoxFrameAttr, BoxBodyAttr, BoxTitleAttr;
  uint8_t BottomRow;
};

struct ShellState {
  ColourScheme Scheme;
  int16_t AdapterCode = -1;
};
extern ShellState Shell;

void SetMonoLayout();
void SetColourLayout();
void SetLayout43();
void SetLayout50();
// The initial layout for Shell.AdapterCode (unknown codes: the 25-row colour layout).
void SetInitialLayout();
// The "Opzioni schermo" dialog (menu code 10).
void ScreenOptions();
