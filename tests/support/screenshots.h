// A headless test fixture that keeps a copy of the virtual screen at every key read and at every
// pause of 100 ms or more, so that a command can run to its end (nothing left open, nothing leaked)
// and the screens it showed on the way are checked afterwards. Recorded screens are looked at by
// copying one back into Console.Screen (ShowShot); the assertions of headless.h then apply to it.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/headless.h"

struct ScreenShot {
  int64_t AtMs;        // virtual clock when taken
  bool AtKey;          // taken before a key read (else before a pause)
  size_t KeyIndex;     // the key about to be read (or read next after the pause)
  int PauseMs;         // the pause's length, for a pause
  TextScreen Screen;
};

struct ShotBackend : HeadlessBackend {
  std::vector<ScreenShot> Shots;
  int MinPauseMs = 100;
  uint16_t ReadKey() override;
  void SleepMs(int ms) override;
};

class ScreenShotTest : public HeadlessTest {
 protected:
  ShotBackend Rec;
  void SetUp() override;
  void TearDown() override;
  // As HeadlessTest's, over the recording backend.
  void Start(int adapter);
  void Keys(std::initializer_list<KeyItem> items) { AddKeys(Rec, items); }
  size_t KeysLeft() const { return Rec.Keys.size() - Rec.NextKey; }
  // Drops the rest of the script, the shots and the tones (the clock runs on).
  void ResetScript();
  // The shot taken just before key k (0-based) was read; nullptr when none.
  const ScreenShot* ShotAtKey(size_t k) const;
  // Copies a shot into Console.Screen so that EXPECT_SCREEN and the attribute checks look at it;
  // false when there is no such shot. The live screen is kept and comes back with ShowLive.
  bool ShowShot(const ScreenShot* shot);
  bool ShowKey(size_t k) { return ShowShot(ShotAtKey(k)); }
  void ShowLive();
  // The shots taken at pauses, in order.
  std::vector<const ScreenShot*> PauseShots() const;

 private:
  TextScreen Live;
  bool ShowingShot = false;
};
