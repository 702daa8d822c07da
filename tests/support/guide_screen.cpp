/*
 * Nests the guide inside the base fixture: the base is set up first and torn down last, and the
 * archive is disconnected before its files are removed.
 */
#include "tests/support/guide_screen.h"

#include "engine/engine.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

void GuideScreenTest::SetUp() {
  ScreenShotTest::SetUp();
  SetColourLayout();
  SetAdapter(9);
  // A run that was cut short may have left its archive here.
  RemoveArchiveFiles();
  InitEngine();
  BuildMainMenu(MainMenu);
  Rec.MinPauseMs = 1000000;
}

void GuideScreenTest::TearDown() {
  DisconnectArchive();
  RemoveArchiveFiles();
  ResetMainMenu();
  ScreenShotTest::TearDown();
}

void GuideScreenTest::Connect(const std::vector<MiniEntry>& entries) {
  WriteMiniArchive(entries);
  ConnectArchive();
}
