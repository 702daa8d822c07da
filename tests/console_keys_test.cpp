// Key reading over the headless backend: the pending scan code rule, Ctrl-Break, the virtual
// clock, tones.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keys.h"
#include "tests/support/headless.h"

class KeysTest : public HeadlessTest {};

TEST_F(KeysTest, ExtendedKeyLeavesItsScanCodePending) {
  Keys({KeyUp, "a", KeyDown});
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKeyCode(), 0x1E61);  // does not see the pending 48h
  EXPECT_TRUE(KeyWaiting());        // still pending
  EXPECT_EQ(GetKey(), 0x48);
  EXPECT_EQ(GetKeyCode(), KeyDown);  // GetKeyCode returns the extended key whole
  EXPECT_EQ(Console.PendingScan, -1);
}

TEST_F(KeysTest, OrdinaryKeysAndKeyCodes) {
  struct Case {
    uint8_t Ch;
    uint16_t Code;
  } cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {' ', 0x3920}, {13, 0x1C0D},
               {27, 0x011B},  {8, 0x0E08},   {9, 0x0F09},   {1, 0x1E01},   {26, 0x2C1A},
               {'~', 0x297E}, {0x85, 0x0085}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOfChar(c.Ch), c.Code) << int(c.Ch);
    Keys({KeyOfChar(c.Ch)});
    EXPECT_EQ(GetKey(), c.Ch);
  }
}

TEST_F(KeysTest, KeyWaitingReadsNothingAndHonoursWaits) {
  Keys({WaitMs(300), "x"});
  EXPECT_FALSE(KeyWaiting());
  PauseMs(200);
  EXPECT_FALSE(KeyWaiting());
  PauseMs(100);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Backend.ClockMs, 300);
}

TEST_F(KeysTest, GetKeyMovesTheClockToTheKey) {
  Keys({"a", WaitMs(1500), "b"});
  EXPECT_EQ(GetKey(), 'a');
  PauseMs(1000);
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(Backend.ClockMs, 1500);
  ClockTime t = Backend.Now();
  EXPECT_EQ(t.Hour, 10);
  EXPECT_EQ(t.Minute, 30);
  EXPECT_EQ(t.Second, 1);
  EXPECT_EQ(t.Hundredths, 50);
}

TEST_F(KeysTest, VirtualClockRollsOverMidnightAndMonths) {
  SetStartTime(2024, 2, 28, 23, 59, 59, 99);
  Backend.ClockMs = 24 * 3600 * 1000LL + 10;  // a day and a hundredth later
  ClockTime t = Backend.Now();
  EXPECT_EQ(t.Year, 2024);
  EXPECT_EQ(t.Month, 3);
  EXPECT_EQ(t.Day, 1);
  EXPECT_EQ(t.DayOfWeek, 5);  // 2024-03-01 was a Friday
  EXPECT_EQ(t.Hour, 0);
  EXPECT_EQ(t.Minute, 0);
  EXPECT_EQ(t.Second, 0);
  EXPECT_EQ(t.Hundredths, 0);
}

TEST_F(KeysTest, PresentsBeforeEveryReadAndPause) {
  Keys({"a"});
  int before = Backend.Presents;
  std::vector<int64_t> at;
  Backend.OnPresent = [&](const TextScreen&) { at.push_back(Backend.ClockMs); };
  PauseMs(5);
  KeyWaiting();
  GetKey();
  EXPECT_EQ(Backend.Presents, before + 3);
  EXPECT_EQ(at, (std::vector<int64_t>{0, 5, 5}));
}

TEST_F(KeysTest, CtrlCIsCtrlBreak) {
  Keys({KeyCtrlC});
  testing::internal::CaptureStdout();
  int code = RunProgram([] { GetKey(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "^C\n");
  EXPECT_EQ(code, 130);

  Keys({KeyCtrlC});
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProgram([] { GetKeyCode(); }), 130);
  testing::internal::GetCapturedStdout();
}

TEST_F(KeysTest, CtrlCEndsTheRealProgram) {
  Keys({KeyCtrlC});
  EXPECT_EXIT(GetKey(), testing::ExitedWithCode(130), "");
}

TEST_F(KeysTest, DryScriptEndsTheRun) {
  EXPECT_TRUE(KeyWaiting());  // so that a polling loop goes on to read and end
  EXPECT_EQ(RunProgram([] { GetKey(); }), HeadlessKeysExhausted);
}

TEST_F(KeysTest, TonesAreRecordedOnTheVirtualClock) {
  ToneOn(440);
  PauseMs(10);
  ToneOff();
  ASSERT_EQ(Backend.Tones.size(), 2u);
  EXPECT_EQ(Backend.Tones[0].AtMs, 0);
  EXPECT_EQ(Backend.Tones[0].Hz, 440);
  EXPECT_EQ(Backend.Tones[1].AtMs, 10);
  EXPECT_EQ(Backend.Tones[1].Hz, 0);
}

// Mouse events reach only the reads that ask for them; the others pass over them, so no event is
// ever a character or leaves a scan code pending.
TEST_F(KeysTest, MouseEventsOnlyReachTheReadsThatAskForThem) {
  Keys({Click(3, 24), "a", WheelDown(), KeyUp, DoubleClick(7, 9), KeyDown});
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKeyCode(), KeyUp);
  EXPECT_EQ(Console.PendingScan, -1);
  EXPECT_EQ(GetKeyCode(), KeyDown);

  Keys({Click(3, 24), KeyUp, WheelUp(), "b"});
  EXPECT_EQ(GetKeyOrMouse(), KeyMouse);
  EXPECT_EQ(Console.Mouse.Kind, MouseKind::Click);
  EXPECT_EQ(Console.Mouse.Row, 3);
  EXPECT_EQ(Console.Mouse.Col, 24);
  EXPECT_EQ(Console.PendingScan, -1);
  EXPECT_EQ(GetKeyOrMouse(), 0);  // an extended key as GetKey gives it: 0, scan code pending
  EXPECT_EQ(GetKeyOrMouse(), ScanUp);
  EXPECT_EQ(GetKeyCodeOrMouse(), KeyMouse);
  EXPECT_EQ(Console.Mouse.Kind, MouseKind::WheelUp);
  EXPECT_EQ(GetKeyCodeOrMouse(), KeyOfChar('b'));

  // The wait for any key takes clicks and passes over the wheel; a bare KeyMouse without an event
  // is nothing at all.
  Keys({WheelDown(), KeyMouse, DoubleClick(2, 2), WheelUp(), "c"});
  EXPECT_EQ(GetKeyOrClick(), KeyMouse);
  EXPECT_EQ(Console.Mouse.Kind, MouseKind::DoubleClick);
  EXPECT_EQ(GetKeyOrClick(), 'c');
  EXPECT_EQ(KeysLeft(), 0u);
}

// The pending scan code comes first, as the key it belongs to was read before the click.
TEST_F(KeysTest, PendingScanCodeComesBeforeAMouseEvent) {
  Keys({KeyEnd, Click(5, 5)});
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKeyOrClick(), ScanEnd);
  EXPECT_EQ(GetKeyOrClick(), KeyMouse);
}

// KeyOrClickWaiting: the wheel turns before a key or click are dropped; the key or click stays
// for the next read, which every kind of read then takes.
TEST_F(KeysTest, KeyOrClickWaitingDropsTheWheelAndKeepsTheRest) {
  Keys({WheelDown(), WheelUp(), WaitMs(100), Click(4, 4), WaitMs(100), "x"});
  EXPECT_TRUE(KeyWaiting());           // a wheel turn is an input
  EXPECT_FALSE(KeyOrClickWaiting());   // but no key: both turns dropped, the click not here yet
  EXPECT_EQ(Backend.NextKey, 2u);
  PauseMs(100);
  EXPECT_TRUE(KeyOrClickWaiting());
  EXPECT_TRUE(KeyOrClickWaiting());    // asking again reads nothing more
  EXPECT_EQ(Backend.NextKey, 3u);
  EXPECT_EQ(GetKeyOrClick(), KeyMouse);
  EXPECT_EQ(Console.Mouse.Row, 4);
  PauseMs(100);
  EXPECT_TRUE(KeyOrClickWaiting());
  EXPECT_EQ(GetKeyCode(), KeyOfChar('x'));  // a key read ahead goes to any read
  EXPECT_EQ(Backend.ClockMs, 200);
}

TEST_F(KeysTest, CtrlCReadAheadStillBreaks) {
  Keys({KeyCtrlC});
  testing::internal::CaptureStdout();
  int code = RunProgram([] {
    EXPECT_TRUE(KeyOrClickWaiting());
    GetKeyOrClick();
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 130);
}
