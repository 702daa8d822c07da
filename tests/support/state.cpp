// ResetProgramState: each subsystem's own reset, the layers from the top down, so that what a
// higher layer holds open is dropped before the layer below is started again.
#include "tests/support/state.h"

#include "builder/convert.h"
#include "builder/findings.h"
#include "builder/output.h"
#include "builder/source.h"
#include "builder/warnings.h"
#include "console/console.h"
#include "console/graphics.h"
#include "console/menu.h"
#include "console/system.h"
#include "console/window.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "ground/program.h"
#include "search/scan.h"
#include "viewer/accessories/calculator.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/history.h"
#include "viewer/browser/linelist.h"
#include "viewer/main.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

void ResetProgramState() {
  ClearFileFaults();
  ResetBuilder();
  ResetFindings();
  ResetSourceForm();
  ResetAuthorWarnings();
  ResetBuilderOutput();
  ResetBrowser();
  ResetHistory();
  ResetFinder();
  ResetLineListCounters();
  ResetSearchCounters();
  FailNthLineAlloc(0);
  while (Window* w = PopWindow()) FreeWindow(w);
  if (MainMenu) MenuHide(MainMenu, false);
  ResetMainMenu();
  ResetMenuSystem();
  SetFatalHooks(FatalHooks{});
  SetEndHandler(nullptr);
  SetRestoreHook(nullptr);
  InitEngine();
  ResetCalculator();
  ResetShell();
  ResetViewer();
  ResetGraphics();
  InitConsole(nullptr);
  SetRestoreHook(nullptr);
  SeedRandom(1);
  ScriptRandom({});
}
