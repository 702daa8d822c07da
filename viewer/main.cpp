// The viewer: the menu loop over the shell, browser and accessories. Compiled twice: as the
// program, and without main() as the library that tests drive (VAGA_VIEWER_NO_MAIN).
#include "viewer/main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "archive/records.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/system.h"
#include "console/window.h"
#include "engine/engine.h"
#include "ground/program.h"
#include "viewer/accessories/calculator.h"
#include "viewer/accessories/clock.h"
#include "viewer/accessories/notices.h"
#include "viewer/accessories/puzzle.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/consult.h"
#include "viewer/browser/places.h"
#include "viewer/shell/fatalbox.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"
#include "viewer/splash.h"

ViewerState Viewer;

namespace {

// The menu component could not get memory: the loop could never end, so stop here.
[[noreturn]] void StopOutOfMemory() {
  RestoreConsole();
  FailProgram(1, "not enough memory for the menu");
}

}  // namespace

void StartViewer(Backend* out) {
  InitConsole(out);  // screen, keys and timing, the window stack (empty), the editor
  MenuInit();
  InstallFatalHooks();  // before the engine starts: its memory check may already report
  InitEngine();
  SeedRandomFromClock();
  ShowSplash();  // detects the adapter, installs the first layout, clears the screen
  Browser.Connected = false;
  Browser.NetworkMessage = ShowNetworkMessage;
  Viewer = ViewerState{};
  BuildMainMenu(MainMenu);
  if (MenuOutOfMemory()) StopOutOfMemory();
  MainMenu->HotScan = ScanF7;  // the search, from the bar and from every list
}

void RunMenuCommand(int32_t code) {
  switch (static_cast<uint16_t>(code)) {
    case CodeAbout:
      ShowAbout(Browser.Connected);
      break;
    case CodeHelp:
      ShowHelp();
      break;
    case CodePuzzle:
      RunPuzzle();
      break;
    case CodeCalculator:
      RunCalculator();
      break;
    case CodeConnect:
      ConnectArchive(Browser.ArchiveBase, Browser.IndexList, Browser.Connected);
      break;
    case CodeConsultGuide:
      ConsultGuide(Browser.IndexList);
      break;
    case CodeConsultIndex:
      ConsultIndex(Browser.IndexList);
      break;
    case CodeBoss:
      ShowBoss();
      break;
    case CodeConfiguration:
      ShowConfiguration();
      break;
    case CodeScreenOptions:
      ScreenOptions();
      break;
    case CodeClock:
      RunGalacticClock();
      break;
    case CodeDoNotChoose:
      ShowDoNotChoose();
      break;
    default:  // 0 (Esc on the bar), 999 (the exit items) and any other code
      break;
  }
}

void RunMainLoop() {
  do {
    ClearTextWindow();
    Viewer.MenuCode = MenuRun(MainMenu, Viewer.MenuKey);
    if (MenuOutOfMemory()) StopOutOfMemory();
    if (Viewer.MenuKey == CharReturn) {
      RunMenuCommand(Viewer.MenuCode);
    } else if (MainMenu && MainMenu->HotKeyEnded) {
      ConsultSearch(Browser.IndexList);
    }
    MenuHide(MainMenu, false);
  } while (Viewer.MenuCode != CodeExit);
}

void ShutDownViewer() {
  // Only the files that are open: a "Collega" without VAGA.DAT or VAGA.IDX left the table closed.
  if (Browser.Connected) CloseArchive();
  if (HasCompactFont(Console.Adapter)) SetCompactFont(false);
  ClearTextWindow();
  // Shown before the terminal is restored: one without an alternate screen keeps what it shows.
  PresentScreen();
  // A guide that "Collega" could not open is a failed run: its end note says which file and why.
  EndProgram(Browser.Unopened ? 1 : 0);
}

void RunViewer(Backend* out) {
  StartViewer(out);
  RunMainLoop();
  ShutDownViewer();
}

#ifndef VAGA_VIEWER_NO_MAIN
namespace {
constexpr const char* Usage =
    "Usage: %s [--help | --version]\n"
    "Reads the Vagapedia full screen in this terminal (80 columns by 25 rows at least). The guide's\n"
    "archive (VAGA.STR, VAGA.DAT, VAGA.IDX) is read from the current folder when it holds VAGA.DAT,\n"
    "else from the folder named by VAGAPEDIA_DIR, else from the guide installed with the program.\n"
    "The menu bar at the top: \"Archivio\", \"Collega\" connects the archive; \"Consulta\" looks\n"
    "entries up; F7 searches every word of the guide (by its index VAGA.FTS when there is one),\n"
    "F8 goes to the next match. See the manual page for every key.\n";
}  // namespace

int main(int argc, char** argv) {
  AnswerUsualOptions(argc, argv, Usage);
  if (argc != 1) WrongArguments(Usage);
  EnterGuideFolder();
  Backend* out = NewTerminalBackend();
  if (!out) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), TerminalRefusal().c_str());
    return 1;
  }
  RunViewer(out);
}
#endif
