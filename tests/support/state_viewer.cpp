// The shell's and the browser's setters of tests/support/state.h.
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

void SetScheme(const ColourScheme& scheme) { Shell.Scheme = scheme; }
// Only the pointer is stored, so the menu must live as long as MainMenu refers to it.
void SetMainMenu(Menu* menu) { MainMenu = menu; }

void DisconnectArchive() {
  CloseArchive();
  ClearLineList(Browser.IndexList);
  Browser.Connected = false;
}
void SetNetworkMessage(void (*show)()) { Browser.NetworkMessage = show; }
// Stores the name only; opening the archive is left to a later call.
void SetArchiveBase(const std::string& base) { Browser.ArchiveBase = base; }
void SetGuideFolder(const std::string& folder) { Browser.GuideFolder = folder; }
