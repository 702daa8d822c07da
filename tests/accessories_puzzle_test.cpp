// The puzzle through the headless console: the grid cell by cell in its box for 25 and 50 rows,
// every key but Esc leaving the screen as it was, Esc closing it.
#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/window.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "viewer/accessories/puzzle.h"
#include "viewer/shell/layout.h"

namespace {

// The box interior (39 x 13) as it must look: the eleven grid texts from interior column 12.
const char* const PuzzleInterior = R"(
                                       
           ┌──┬──┬──┬──┬──┐            
           │25│16│ 9│10│ 5│            
           ├──┼──┼──┼──┼──┤            
           │23│ 1│14│24│20│            
           ├──┼──┼──┼──┼──┤            
           │ 6│ 3│13│ 8│17│            
           ├──┼──┼──┼──┼──┤            
           │15│ 7│ 2│11│22│            
           ├──┼──┼──┼──┼──┤            
           │19│18│12│ 4│21│            
           └──┴──┴──┴──┴──┘            
                                       )";

class PuzzleTest : public HeadlessTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    if (GetParam() == 50) SetLayout50(); else SetColourLayout();
  }
  // A script that ran dry leaves the puzzle's box open: it is the test's to free.
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    HeadlessTest::TearDown();
  }
  int Top() const { return Shell.Scheme.BottomRow / 2 - 6; }
};

TEST_P(PuzzleTest, GridCellByCellInItsBox) {
  ASSERT_EQ(Console.Screen.Rows, GetParam());
  ASSERT_EQ(RunProgram(RunPuzzle), HeadlessKeysExhausted);
  const int top = Top();
  EXPECT_EQ(top, GetParam() == 25 ? 6 : 19);
  // Frame from column 20 to 60, rows top to top + 14; the title centred on the top edge.
  EXPECT_SCREEN(top, 20, "╒════════ Passatempo Universale ════════╕");
  EXPECT_SCREEN(top + 14, 20, "╘═══════════════════════════════════════╛");
  EXPECT_SCREEN(top + 1, 21, PuzzleInterior);
  EXPECT_TRUE(AttrRect(21, top + 1, 59, top + 13, Shell.Scheme.BoxBodyAttr));
  EXPECT_SCREEN(GetParam(), 29, "Premere ESC per uscire.");
}

TEST_P(PuzzleTest, EveryKeyButEscChangesNothing) {
  ASSERT_EQ(RunProgram(RunPuzzle), HeadlessKeysExhausted);
  const ConsoleSnapshot shown = TakeSnapshot();
  while (Window* w = PopWindow()) FreeWindow(w);
  Start(9);
  if (GetParam() == 50) SetLayout50(); else SetColourLayout();
  Keys({KeyReturn, KeyUp, KeyDown, KeyLeft, KeyRight, KeyPgUp, KeyPgDn, KeyHome, KeyEnd, KeyDel,
        KeyF1, KeyShiftF8, KeyF9, KeyCtrlLeft, KeySpace, KeyBackspace, KeyTab, "1q25xX ", uint16_t{0x1A00} /* Alt-[ */});
  ASSERT_EQ(RunProgram(RunPuzzle), HeadlessKeysExhausted);
  EXPECT_EQ(KeysLeft(), 0u);  // all read
  EXPECT_TRUE(SameAsSnapshot(shown));
}

TEST_P(PuzzleTest, EscClosesItAndTheScreenComesBack) {
  const ConsoleSnapshot before = TakeSnapshot();
  Keys({"abc", KeyEsc, "z"});
  ASSERT_EQ(RunProgram(RunPuzzle), -1);
  EXPECT_EQ(KeysLeft(), 1u);  // nothing read after the Esc
  const int bottom = GetParam();
  EXPECT_TRUE(AttrRun(bottom, 29, 23, 0x00));  // the hint cleared in black on black
  for (int col = 29; col < 29 + 23; ++col)
    SetCellAttr(bottom, col, ScreenCell(before.Screen, bottom, col).Attr);
  EXPECT_TRUE(SameAsSnapshot(before));
}

// A click on the grid is a key that is not Esc; one on "ESC" of the hint line or outside the box
// is Esc.
TEST_P(PuzzleTest, ClicksInsideDoNothingOutsideTheyAreEsc) {
  const int top = Top(), bottom = GetParam();
  for (const KeyItem& esc : {Click(bottom, 37), Click(top - 1, 40), Click(top + 5, 61)}) {
    ActionRun byMouse = RunAction(
        Backend, {Click(top + 5, 35), DoubleClick(top, 20), WheelDown()}, {esc}, {"z"}, RunPuzzle);
    ActionRun byKey = RunAction(Backend, {"a"}, {KeyEsc}, {"z"}, RunPuzzle);
    EXPECT_TRUE(SameRuns(byMouse, byKey));
    EXPECT_EQ(byMouse.Code, -1);
    EXPECT_EQ(byMouse.KeysLeft, 1u);
  }
}

TEST_P(PuzzleTest, SameGridEveryTime) {
  Keys({KeyEsc});
  ASSERT_EQ(RunProgram(RunPuzzle), -1);
  ASSERT_EQ(RunProgram(RunPuzzle), HeadlessKeysExhausted);
  EXPECT_SCREEN(Top() + 1, 21, PuzzleInterior);
}

INSTANTIATE_TEST_SUITE_P(Rows, PuzzleTest, ::testing::Values(25, 50));

}  // namespace
