// The galactic clock on the virtual clock: the date and time lines for tabled dates and times, the
// line ticking while the clock polls the keyboard, midnight passing while it is open, and the key
// that closes it taken from the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/window.h"
#include "ground/cp437.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "viewer/accessories/clock.h"
#include "viewer/shell/layout.h"

namespace {

// A headless backend on which time moves while the program polls the keyboard, as a real clock's
// does; it keeps the date and time lines seen at each poll.
struct TickingBackend : HeadlessBackend {
  int64_t StepMs = 10;
  int DateRow = 0, TimeRow = 0;
  std::vector<std::string> DateLines, TimeLines;
  bool KeyReady() override {
    DateLines.push_back(TextAt(DateRow, 16, 49));
    TimeLines.push_back(TextAt(TimeRow, 34, 11));
    ClockMs += StepMs;
    return HeadlessBackend::KeyReady();
  }
};

class ClockTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    SetColourLayout();
  }
  // A script that ran dry leaves the clock's box open: it is the test's to free.
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    HeadlessTest::TearDown();
  }
  int Top() const { return Shell.Scheme.BottomRow / 2 - 3; }
  // The clock open with the start time given, its box still on the screen.
  void OpenAt(int y, int mo, int d, int h, int mi, int s, int cc) {
    while (Window* w = PopWindow()) FreeWindow(w);
    SetStartTime(y, mo, d, h, mi, s, cc);
    Start(9);
    SetColourLayout();
    ASSERT_EQ(RunProgram(RunGalacticClock), HeadlessKeysExhausted);
  }
  // The text centred in the clock's 50-column width on box row r.
  void ExpectCentred(int r, const std::string& utf8) {
    const int len = static_cast<int>(Utf8AsCp437(utf8).size());
    const int col = 15 + (50 - len) / 2;
    EXPECT_SCREEN(Top() + r, col, utf8);
    EXPECT_TRUE(AttrRun(Top() + r, col, len, Shell.Scheme.BoxBodyAttr));
    EXPECT_EQ(TextAt(Top() + r, 16, col - 16), std::string(col - 16, ' '));
  }
};

struct TimeCase {
  int H, M, S, CC;
  const char* Line;
};
const TimeCase TimeCases[] = {
    {0, 0, 0, 0, "12:00:00:00"},   {12, 0, 0, 0, "12:00:00:00"},  {9, 5, 3, 7, "21:05:03:07"},
    {15, 30, 0, 50, "15:30:00:50"}, {11, 59, 59, 99, "23:59:59:99"}, {23, 59, 59, 99, "23:59:59:99"},
    {13, 1, 2, 3, "13:01:02:03"},
};

TEST_F(ClockTest, TimeLineShiftsTheHourAndPadsToTwoDigits) {
  for (const TimeCase& c : TimeCases) {
    SCOPED_TRACE(c.Line);
    OpenAt(2026, 3, 14, c.H, c.M, c.S, c.CC);
    ExpectCentred(3, c.Line);
  }
}

struct DateCase {
  int Year, Month, Day;
  const char* Line;
};
const DateCase DateCases[] = {
    {2026, 1, 31, "Sa'bhat 31 Jinn-ahio Anno/Sid./Gal. 19556"},
    {2026, 2, 28, "Sa'bhat 28 F'eb-ahio Anno/Sid./Gal. 19556"},
    {2026, 3, 14, "Sa'bhat 14 Mmm-atso Anno/Sid./Gal. 19556"},
    {2026, 4, 7, "Sa'bhat 7 Ah, prillé Anno/Sid./Gal. 19556"},
    {2026, 5, 1, "Sa'bhat 1 Mah'Jo Anno/Sid./Gal. 19556"},
    {2026, 6, 10, "Sa'bhat 10 Jun'Ho Anno/Sid./Gal. 19556"},
    {2026, 7, 4, "Sa'bhat 4 L'Ujo Anno/Sid./Gal. 19556"},
    {2026, 8, 15, "Sa'bhat 15 Argh-host Anno/Sid./Gal. 19556"},
    {2025, 9, 9, "Sa'bhat 9 7'mbré Anno/Sid./Gal. 19514"},
    {2024, 10, 31, "Sa'bhat 31 Ok'to-br Anno/Sid./Gal. 19472"},
    {1980, 11, 2, "Sa'bhat 2 No/vëmb Anno/Sid./Gal. 17624"},
    {2099, 12, 25, "Sa'bhat 25 Dixit'm' Anno/Sid./Gal. 22622"},
    {1561, 6, 1, "Sa'bhat 1 Jun'Ho Anno/Sid./Gal. 26"},
};

TEST_F(ClockTest, DateLineWithMonthNamesAndTheSixteenBitGalacticYear) {
  for (const DateCase& c : DateCases) {
    SCOPED_TRACE(c.Line);
    OpenAt(c.Year, c.Month, c.Day, 10, 0, 0, 0);
    ExpectCentred(2, c.Line);
  }
  EXPECT_EQ(GalacticYear(2026), 2026 * 42 % 65536);
}

TEST_F(ClockTest, BoxPlacedFromTheBottomRow) {
  for (int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    while (Window* w = PopWindow()) FreeWindow(w);
    Start(9);
    if (rows == 50) SetLayout50(); else SetColourLayout();
    ASSERT_EQ(RunProgram(RunGalacticClock), HeadlessKeysExhausted);
    const int top = Top();
    EXPECT_EQ(top, rows == 25 ? 9 : 22);
    EXPECT_SCREEN(top, 15, "╒═════════════════ Ora di Morvia ═════════════════╕");
    EXPECT_SCREEN(top + 1, 15, "│                                                 │");
    EXPECT_SCREEN(top + 4, 15, "│                                                 │");
    EXPECT_SCREEN(top + 5, 15, "╘═════════════════════════════════════════════════╛");
    EXPECT_SCREEN(rows, 29, "Premere un tasto per uscire.");
    EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
  }
}

// The key is taken with one GetKey; the next reader (the menu) sees the key after it.
TEST_F(ClockTest, TheClosingKeyIsTaken) {
  const ConsoleSnapshot before = TakeSnapshot();
  Keys({"xy"});
  ASSERT_EQ(RunProgram(RunGalacticClock), -1);
  EXPECT_EQ(KeysLeft(), 1u);
  EXPECT_FALSE(Console.Windows.size());
  EXPECT_TRUE(AttrRun(25, 29, 28, 0x00));  // the hint cleared in black on black
  for (int col = 29; col < 29 + 28; ++col)
    SetCellAttr(25, col, ScreenCell(before.Screen, 25, col).Attr);
  EXPECT_TRUE(SameAsSnapshot(before));
  EXPECT_EQ(GetKey(), 'y');
}

// An extended key closes it too; its scan code stays pending for the next reader, as GetKey leaves
// it (Right is 4Dh, "M").
TEST_F(ClockTest, AnExtendedKeyLeavesItsScanCodePending) {
  Keys({KeyRight});
  ASSERT_EQ(RunProgram(RunGalacticClock), -1);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0x4D);
}

// A click closes the clock as a key does, and is taken; a wheel turn is passed over.
TEST_F(ClockTest, AClickClosesItTheWheelDoesNot) {
  ActionRun byMouse =
      RunAction(Backend, {}, {WheelDown(), WheelUp(), Click(12, 40)}, {"y"}, RunGalacticClock);
  ActionRun byKey = RunAction(Backend, {}, {"x"}, {"y"}, RunGalacticClock);
  EXPECT_TRUE(SameRuns(byMouse, byKey));
  EXPECT_EQ(byMouse.Code, -1);
  EXPECT_EQ(byMouse.KeysLeft, 1u);
  EXPECT_EQ(Console.PendingScan, -1);
}

class TickingClockTest : public ClockTest {
 protected:
  TickingBackend Ticking;
  void Begin(int h, int mi, int s, int cc, int keyAfterMs) {
    Ticking.StartTime = ClockTime{2026, 3, 14, 6, h, mi, s, cc};
    InitConsole(&Ticking);
    SetColourLayout();
    Ticking.DateRow = Top() + 2;
    Ticking.TimeRow = Top() + 3;
    AddKeys(Ticking, {WaitMs(keyAfterMs), 'q'});
    ASSERT_EQ(RunProgram(RunGalacticClock), -1);
    ASSERT_FALSE(Ticking.TimeLines.empty());
  }
};

TEST_F(TickingClockTest, TicksUntilAKeyArrives) {
  Begin(10, 30, 0, 0, 1000);
  // One round per poll, 10 virtual ms apart, from the opening until the key arrives at 1000 ms.
  ASSERT_EQ(Ticking.TimeLines.size(), 100u);
  EXPECT_EQ(Ticking.TimeLines.front(), "22:30:00:00");
  EXPECT_EQ(Ticking.TimeLines[1], "22:30:00:01");
  EXPECT_EQ(Ticking.TimeLines[57], "22:30:00:57");
  EXPECT_EQ(Ticking.TimeLines.back(), "22:30:00:99");
  EXPECT_EQ(Ticking.NextKey, 1u);
}

TEST_F(TickingClockTest, DateLineKeptWhenMidnightPasses) {
  Begin(23, 59, 59, 50, 1000);
  const std::string date = "Sa'bhat 14 Mmm-atso Anno/Sid./Gal. 19556";
  EXPECT_EQ(Ticking.TimeLines.front(), "23:59:59:50");
  EXPECT_EQ(Ticking.TimeLines.back(), "12:00:00:49");  // past midnight: hour 0 shows as 12
  EXPECT_NE(Ticking.DateLines.back().find(date), std::string::npos) << Ticking.DateLines.back();
  EXPECT_EQ(GalacticDateLine(Ticking.Now()), "Sa'bhat 15 Mmm-atso Anno/Sid./Gal. 19556");
}

// The clock ticks on through a wheel turn and stops at the click.
TEST_F(TickingClockTest, TicksOnThroughTheWheelUntilAClick) {
  Ticking.StartTime = ClockTime{2026, 3, 14, 6, 10, 30, 0, 0};
  InitConsole(&Ticking);
  SetColourLayout();
  Ticking.DateRow = Top() + 2;
  Ticking.TimeRow = Top() + 3;
  AddKeys(Ticking, {WaitMs(300), WheelDown(), WaitMs(700), Click(1, 1)});
  ASSERT_EQ(RunProgram(RunGalacticClock), -1);
  EXPECT_EQ(Ticking.NextKey, 2u);
  ASSERT_FALSE(Ticking.TimeLines.empty());
  EXPECT_EQ(Ticking.TimeLines.back(), "22:30:00:99");  // still ticking just before the click
}

}  // namespace
