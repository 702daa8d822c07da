/*
 * Records the console screen before each scripted key read and each long enough pause, so that a
 * test can put a recorded copy in place of the live screen. SetUp and Start route the console
 * through the recording backend, and TearDown brings the live screen back before it frees the
 * windows left open.
 */
#include "tests/support/screenshots.h"

#include "console/system.h"
#include "console/window.h"
#include "ground/program.h"

uint16_t ShotBackend::ReadKey() {
  // Taken before the base call, while NextKey is still the index of the key to be read.
  if (NextKey < Keys.size()) Shots.push_back({ClockMs, true, NextKey, 0, Console.Screen});
  return HeadlessBackend::ReadKey();
}

void ShotBackend::SleepMs(int ms) {
  if (ms >= MinPauseMs) Shots.push_back({ClockMs, false, NextKey, ms, Console.Screen});
  HeadlessBackend::SleepMs(ms);
}

void ScreenShotTest::SetUp() {
  HeadlessTest::SetUp();
  Rec.StartTime = Backend.StartTime;
  Start(9);
}

void ScreenShotTest::TearDown() {
  ShowLive();
  while (Window* w = PopWindow()) FreeWindow(w);
  HeadlessTest::TearDown();
}

void ScreenShotTest::Start(int adapter) {
  Rec.Adapter = adapter;
  InitConsole(&Rec);
  SeedRandom(1);
  ScriptRandom({});
}

void ScreenShotTest::ResetScript() {
  ClearScript(Rec);
  Rec.Shots.clear();
}

const ScreenShot* ScreenShotTest::ShotAtKey(size_t k) const {
  for (const ScreenShot& s : Rec.Shots)
    if (s.AtKey && s.KeyIndex == k) return &s;
  return nullptr;
}

bool ScreenShotTest::ShowShot(const ScreenShot* shot) {
  if (shot == nullptr) return false;
  // Saved on the first show only: a second ShowShot in a row would otherwise store a recorded
  // screen as the live one.
  if (!ShowingShot) Live = Console.Screen;
  ShowingShot = true;
  Console.Screen = shot->Screen;
  return true;
}

void ScreenShotTest::ShowLive() {
  if (ShowingShot) Console.Screen = Live;
  ShowingShot = false;
}

std::vector<const ScreenShot*> ScreenShotTest::PauseShots() const {
  std::vector<const ScreenShot*> out;
  for (const ScreenShot& s : Rec.Shots)
    if (!s.AtKey) out.push_back(&s);
  return out;
}
