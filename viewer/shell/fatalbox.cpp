#include "viewer/shell/fatalbox.h"

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "engine/engine.h"

namespace {

constexpr int BoxTopRow = 18, BoxLeftCol = 5;
constexpr uint8_t BoxAttr = 0x0F;

void DrawErrorBox(const std::string rows[6]) {
  for (int i = 0; i < 6; ++i) WriteAt(rows[i], BoxTopRow + i, BoxLeftCol, BoxAttr);
  PresentScreen();
}

void FatalBeep(int hz, int ms) {
  ToneOn(hz);
  PauseMs(ms);
  ToneOff();
}

// Any key, or a click.
void WaitKey() { GetKeyOrClick(); }

// The whole screen is the output area again; the cursor goes to row 24, column 1, the attribute
// loses its intensity bit and row 24 is blanked from the cursor on.
void ResetScreen() {
  WholeScreenTextWindow();
  LowVideo();
  GotoInWindow(24, 1);
  ClearToLineEnd();
  PresentScreen();
}

}  // namespace

void InstallFatalHooks() {
  FatalHooks hooks;
  hooks.Beep = FatalBeep;
  hooks.DrawErrorBox = DrawErrorBox;
  hooks.WaitKey = WaitKey;
  hooks.ResetScreen = ResetScreen;
  SetFatalHooks(hooks);
}
