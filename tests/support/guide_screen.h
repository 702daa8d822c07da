// A screen test over a small guide in the test's folder: the colour layout on a VGA, the engine
// started, the viewer's main menu built, no screen copies during pauses. Connect writes the guide
// and opens it as "Collega" does; TearDown closes it, removes its files and frees the menu.
#pragma once
#include <vector>

#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"

class GuideScreenTest : public ScreenShotTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Connect(const std::vector<MiniEntry>& entries);
};
