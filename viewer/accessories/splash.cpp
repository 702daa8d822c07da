// Placeholder: detects the adapter, installs the first layout and clears the screen.
#include "viewer/accessories/splash.h"

#include "console/console.h"
#include "console/window.h"
#include "viewer/shell/layout.h"

void ShowSplash() {
  Shell.AdapterCode = static_cast<int16_t>(Console.Out->DetectAdapter());
  SetInitialLayout();
  ClearTextWindow();
}
