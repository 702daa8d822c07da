// The viewer: the menu loop over the shell, browser and accessories. Compiled twice: as the
// program, and without main() as the library that tests drive (VAGA_VIEWER_NO_MAIN).
#include "viewer/main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/records.h"
#include "archive/titles.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/system.h"
#include "console/window.h"
#include "engine/engine.h"
#include "ground/arguments.h"
#include "ground/cp437.h"
#include "ground/program.h"
#include "viewer/accessories/calculator.h"
#include "viewer/accessories/clock.h"
#include "viewer/accessories/notices.h"
#include "viewer/accessories/puzzle.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/consult.h"
#include "viewer/browser/places.h"
#include "viewer/shell/fatalbox.h"
#include "viewer/shell/keyhelp.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"
#include "viewer/splash.h"

ViewerState Viewer;

void ResetViewer() { Viewer = ViewerState{}; }

namespace {

// The menu component could not get memory: the loop could never end, so stop here.
[[noreturn]] void StopOutOfMemory() {
  RestoreConsole();
  FailProgram(1, "not enough memory for the menu");
}

}  // namespace

const ArgumentRules ViewerRules = {{
    {ViewerGuide, 'g', "guide", true},
    {ViewerSearch, 0, "search", false, true},  // every argument after it is a word of the search
}};

bool ReadViewerArguments(const Arguments& given, ViewerArguments& args, std::string& why) {
  args = ViewerArguments{};
  why.clear();
  const std::vector<std::string>& words = given.Words;  // the title's, or after --search the search's
  for (const GivenOption& o : given.Options) {
    if (o.Id == ViewerGuide) {
      if (o.Value.empty()) {
        why = o.Name + " needs the folder of a guide";
        return false;
      }
      args.Guide = o.Value;
    } else if (o.Id == ViewerSearch) {
      if (o.WordsBefore > 0) {
        why = "a title and --search cannot go together";
        return false;
      }
      args.Search = true;
    }
  }
  std::string utf8;  // the words joined by one blank each, typographic quotes and dashes plain
  for (size_t k = 0; k < words.size(); k++) utf8 += (k ? " " : "") + words[k];
  utf8 = FoldTypographic(utf8);
  if (args.Search) {
    if (words.empty()) {
      why = "--search needs the words to look for";
      return false;
    }
    args.Words = utf8;
    return true;
  }
  if (words.empty()) return true;
  std::string reason;
  if (!Cp437FromUtf8(utf8, args.Title, reason)) {
    why = "the title " + QuotedUtf8(utf8) + " cannot be read: " + reason;
    return false;
  }
  // As the title box: no blanks around it, at most the key's 75 characters, not empty.
  size_t b = args.Title.find_first_not_of(' '), e = args.Title.find_last_not_of(' ');
  args.Title = b == std::string::npos ? "" : args.Title.substr(b, e - b + 1);
  if (args.Title.empty()) {
    why = "the title is empty";
    return false;
  }
  if (args.Title.size() > TitleKeyLength) {
    why = "a title holds at most " + std::to_string(TitleKeyLength) + " characters";
    return false;
  }
  return true;
}

void StartViewer(Backend* out, bool splash) {
  InitConsole(out);  // screen, keys and timing, the window stack (empty), the editor
  MenuInit();
  InstallFatalHooks();  // before the engine starts: its memory check may already report
  InitEngine();
  SeedRandomFromClock();
  if (splash) {
    ShowSplash();  // detects the adapter, installs the first layout, clears the screen
  } else {
    SkipSplash();  // the same without the two screens
  }
  Browser.Connected = false;
  Browser.NetworkMessage = ShowNetworkMessage;
  Viewer = ViewerState{};
  BuildMainMenu(MainMenu);
  if (MenuOutOfMemory()) StopOutOfMemory();
  MainMenu->HotScan = ScanF7;  // the search, from the bar and from every list
  MainMenu->HelpScan = ScanF1;  // and the key list
  MainMenu->Help = [] { ShowKeyHelp(KeyPlace::Menu); };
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
      ConnectArchive();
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
      // Before "Collega", F7 does what it does first.
      if (!Browser.Connected) RunMenuCommand(CodeConnect);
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

void RunViewer(Backend* out, const ViewerArguments& args) {
  const bool reading = args.Search || !args.Title.empty();
  StartViewer(out, !reading);
  if (reading) {
    // As "Collega" and then a consultation from the menu: Esc leaves the reading to the menu bar.
    RunMenuCommand(CodeConnect);
    if (args.Search) {
      RunSearch(args.Words, Browser.IndexList);
    } else {
      ConsultTitle(args.Title, Browser.IndexList);
    }
    MenuHide(MainMenu, false);
  }
  RunMainLoop();
  ShutDownViewer();
}

#ifndef VAGA_VIEWER_NO_MAIN
namespace {
constexpr const char* Usage =
    "Usage: %1$s [--help | --version]\n"
    "       %1$s [-g DIR | --guide DIR] [TITLE]\n"
    "       %1$s [-g DIR | --guide DIR] --search WORDS\n"
    "Reads the Vagapedia full screen in this terminal (80 columns by 24 rows at\n"
    "least). The guide (VAGA.STR, VAGA.DAT, VAGA.IDX) is read from the folder named\n"
    "by --guide, else from the current folder when it holds VAGA.DAT, else from\n"
    "$VAGAPEDIA_DIR, else from the guide installed with the program. A named folder\n"
    "without VAGA.DAT, or no guide anywhere, ends the program at once with 2.\n"
    "Without a title: the splash, then the menu bar (\"Archivio\", \"Collega\" connects\n"
    "the guide; \"Consulta\" looks entries up). With a TITLE (its words joined by\n"
    "blanks, at most 75 characters of code page 437) the entry is shown at once: the\n"
    "title itself, else the search's best match, else the guide's stand-in for a\n"
    "title it lacks. --search WORDS shows the search's results. Esc then leaves for\n"
    "the menu bar. Reading, Left and Right go back and forward through the entries\n"
    "read, Home and End to the first and last page; F7 searches every word of the\n"
    "guide (by its index VAGA.FTS when there is one), F8 and Shift-F8 go to the next\n"
    "and the previous match. F1 lists the keys of the menu, the page and the lists;\n"
    "the manual page has every key.\n";
}  // namespace

int main(int argc, char** argv) {
  ViewerArguments args;
  std::string why;
  if (!ReadViewerArguments(ReadArguments(argc, argv, ViewerRules, Usage), args, why)) WrongArgument(why);
  // Before anything is drawn: a guide, or the end with where it was looked for.
  GuidePlace place;
  if (!FindGuide(args.Guide.empty() ? nullptr : args.Guide.c_str(), std::getenv("VAGAPEDIA_DIR"), InstalledGuideFolder(), place, why)) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), why.c_str());
    return 2;
  }
  EnterGuidePlace(place);
  Backend* out = NewTerminalBackend();
  if (!out) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), TerminalRefusal().c_str());
    return 1;
  }
  RunViewer(out, args);
}
#endif
