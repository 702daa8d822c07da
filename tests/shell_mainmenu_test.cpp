// The pull-down menu: the viewer's tree drawn cell by cell, the key table as scripts, what is kept
// and restored between runs, the monochrome mapping, clipping at the screen edge, running out of
// memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/menu.h"
#include "console/window.h"
#include "ground/cp437.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "tests/support/text.h"
#include "viewer/shell/mainmenu.h"

namespace {

// Every cell gets a character and attribute of its own, so a restore shows in every cell.
void FillPattern() {
  for (int r = 1; r <= Console.Screen.Rows; ++r)
    for (int c = 1; c <= ScreenCols; ++c) {
      Cell& cell = ScreenCell(Console.Screen, r, c);
      cell.Ch = static_cast<uint8_t>('a' + (r + c) % 26);
      cell.Attr = static_cast<uint8_t>(r * 7 + c);
    }
}

class MenuTest : public HeadlessTest {
 protected:
  Menu* M = nullptr;
  void SetUp() override {
    HeadlessTest::SetUp();
    MenuFailAfterAllocations(-1);
    MenuInit();
    BuildMainMenu(M);
    ASSERT_NE(M, nullptr);
    ASSERT_FALSE(MenuOutOfMemory());
  }
  void TearDown() override {
    MenuDispose(M);
    MenuFailAfterAllocations(-1);
    MenuInit();
    HeadlessTest::TearDown();
  }
  // One MenuRun over the script; the run must return by itself.
  int32_t Run(const std::vector<uint16_t>& keys, uint8_t& key) {
    Backend.Keys.insert(Backend.Keys.end(), keys.begin(), keys.end());
    int32_t code = -1;
    EXPECT_EQ(RunProgram([&] { code = MenuRun(M, key); }), -1) << ScreenDump();
    return code;
  }
  int32_t Run(const std::vector<uint16_t>& keys) {
    uint8_t key;
    return Run(keys, key);
  }
};

TEST_F(MenuTest, BarGeometryFrameAndAttributes) {
  uint8_t key;
  ASSERT_EQ(Run({KeyEsc}, key), 0);
  EXPECT_SCREEN(2, 1,
                "╒" + Repeat("═", 77) + "╕\n"
                "│ Sistema              Archivio                Consulta               Opzioni │\n"
                "╘" + Repeat("═", 77) + "╛");
  EXPECT_TRUE(AttrRun(2, 1, 79, 0x0E));
  EXPECT_TRUE(AttrRun(4, 1, 79, 0x0E));
  EXPECT_EQ(AttrAt(3, 1), 0x0E);
  EXPECT_EQ(AttrAt(3, 79), 0x0E);
  EXPECT_EQ(AttrAt(3, 2), 0x03);
  EXPECT_TRUE(AttrRun(3, 3, 7, 0x1E));  // "Sistema", current
  EXPECT_TRUE(AttrRun(3, 10, 14, 0x03));
  for (int col : {24, 48, 71}) {        // selection letters of the others
    EXPECT_EQ(AttrAt(3, col), 0x0B) << col;
    EXPECT_EQ(AttrAt(3, col + 1), 0x03) << col;
  }
  EXPECT_EQ(AttrAt(3, 78), 0x03);
  // Column 80 and the rows below are untouched; the help row is blank in the help colour.
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(CharAt(row, 80), " ");
    EXPECT_EQ(AttrAt(row, 80), 0x07);
  }
  EXPECT_TRUE(AttrRun(5, 1, 80, 0x07));
  EXPECT_EQ(TextAt(1, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(AttrRun(1, 1, 80, 0x0E));
}

TEST_F(MenuTest, SistemaListCellByCell) {
  ASSERT_EQ(Run({KeyDown, KeyDown, KeyReturn}), CodeHelp);
  EXPECT_SCREEN(5, 3,
                "┌────────────────────┐\n"
                "│ Informazioni su... │\n"
                "│ Aiuto              │\n"
                "│                    │\n"
                "│ Puzzle             │\n"
                "│ Calcolatrice       │\n"
                "│ Ora di sistema     │\n"
                "└────────────────────┘");
  EXPECT_TRUE(AttrRect(3, 5, 24, 5, 0x0E));
  EXPECT_TRUE(AttrRect(3, 12, 24, 12, 0x0E));
  EXPECT_TRUE(AttrRect(3, 6, 3, 11, 0x0E));
  EXPECT_TRUE(AttrRect(24, 6, 24, 11, 0x0E));
  EXPECT_TRUE(AttrRun(7, 4, 20, 0x1E));  // "Aiuto", current, padded to the inner width
  for (int row : {6, 8, 9, 10, 11}) {
    EXPECT_EQ(AttrAt(row, 4), 0x03) << row;
    EXPECT_EQ(AttrAt(row, 5), 0x0B) << row;  // the selection letter (the blank one on row 8)
    EXPECT_TRUE(AttrRun(row, 6, 18, 0x03)) << row;
  }
  EXPECT_EQ(AttrAt(5, 25), 0x07);
  EXPECT_EQ(AttrAt(13, 3), 0x07);
  EXPECT_TRUE(AttrRun(3, 3, 7, 0x1E));  // the bar item stays highlighted
}

TEST_F(MenuTest, ListRectangles) {
  struct Case {
    std::vector<uint16_t> Keys;
    int32_t Code;
    int X1, X2, Y2;
  };
  const Case cases[] = {
      {KeyCodes({'s', 'i'}), CodeAbout, 3, 24, 12},
      {KeyCodes({'a', 'c'}), CodeConnect, 24, 64, 11},
      {KeyCodes({'c', 'c'}), CodeConsultGuide, 48, 69, 8},
      {KeyCodes({'o', 'h'}), CodeBoss, 49, 79, 9},
  };
  for (const Case& c : cases) {
    MenuHide(M, true);
    ClearTextWindow();
    ASSERT_EQ(Run(c.Keys), c.Code);
    EXPECT_EQ(CharAt(5, c.X1), "┌") << c.X1;
    EXPECT_EQ(CharAt(5, c.X2), "┐") << c.X1;
    EXPECT_EQ(CharAt(c.Y2, c.X1), "└") << c.X1;
    EXPECT_EQ(CharAt(c.Y2, c.X2), "┘") << c.X1;
    EXPECT_EQ(AttrAt(c.Y2, c.X2), 0x0E) << c.X1;
    EXPECT_TRUE(AttrRun(6, c.X1 + 1, c.X2 - c.X1 - 1, 0x1E)) << c.X1;  // the first item, picked
    if (c.X2 < 80) {
      EXPECT_EQ(AttrAt(6, c.X2 + 1), 0x07) << c.X1;
    }
    EXPECT_EQ(AttrAt(c.Y2 + 1, c.X1), 0x07) << c.X1;
  }
  EXPECT_SCREEN(6, 49, "│ Hide, the Boss is comin'... │");
}

TEST_F(MenuTest, KeyTable) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Keys;
    int32_t Code;
    uint8_t Key;
  };
  const Case cases[] = {
      {"Esc on the bar", KeyCodes({KeyEsc}), 0, 27},
      {"Esc on another bar item", KeyCodes({KeyRight, KeyEsc}), 0, 27},
      {"Esc twice from a list", KeyCodes({KeyDown, KeyEsc, KeyEsc}), 0, 27},
      {"Space picks the blank item", KeyCodes({KeyDown, ' '}), CodeDoNotChoose, 13},
      {"C in Sistema", KeyCodes({KeyDown, 'C'}), CodeCalculator, 13},
      {"c in Sistema", KeyCodes({KeyDown, 'c'}), CodeCalculator, 13},
      {"C on the bar, C in Consulta", KeyCodes({'C', 'C'}), CodeConsultGuide, 13},
      {"I in Consulta", KeyCodes({'C', 'I'}), CodeConsultIndex, 13},
      {"i in Consulta", KeyCodes({'c', 'i'}), CodeConsultIndex, 13},
      {"letters on the bar ignore case", KeyCodes({'o', 'O'}), CodeScreenOptions, 13},
      {"Up on the first item wraps", KeyCodes({KeyDown, KeyUp, KeyReturn}), CodeClock, 13},
      {"Down on the last item wraps", KeyCodes({KeyDown, KeyEnd, KeyDown, KeyReturn}), CodeAbout, 13},
      {"Up on the bar opens the list", KeyCodes({KeyUp, KeyReturn}), CodeAbout, 13},
      {"Return on the bar opens the list", KeyCodes({KeyReturn, KeyDown, KeyReturn}), CodeHelp, 13},
      {"Left on the bar wraps", KeyCodes({KeyLeft, KeyDown, KeyReturn}), CodeBoss, 13},
      {"Right on the bar", KeyCodes({KeyRight, KeyRight, KeyDown, KeyReturn}), CodeConsultGuide, 13},
      {"Right in a list opens the next list", KeyCodes({KeyDown, KeyRight, KeyReturn}), CodeConnect, 13},
      {"Left in a list opens the previous list", KeyCodes({KeyDown, KeyLeft, KeyReturn}), CodeBoss, 13},
      {"Right on Opzioni's list opens Sistema's",
       KeyCodes({KeyLeft, KeyDown, KeyRight, KeyReturn}), CodeAbout, 13},
      {"Right keeps the other list's current item",
       KeyCodes({KeyDown, KeyDown, KeyRight, KeyLeft, KeyReturn}), CodeHelp, 13},
      {"End and Home on the bar", KeyCodes({KeyEnd, KeyHome, KeyDown, KeyReturn}), CodeAbout, 13},
      {"End on the bar", KeyCodes({KeyEnd, KeyDown, KeyReturn}), CodeBoss, 13},
      {"End in a list", KeyCodes({KeyDown, KeyEnd, KeyReturn}), CodeClock, 13},
      {"Home in a list", KeyCodes({KeyDown, KeyEnd, KeyHome, KeyReturn}), CodeAbout, 13},
      {"Esc in a list goes back to the bar", KeyCodes({KeyDown, KeyEsc, KeyRight, KeyDown, KeyReturn}),
       CodeConnect, 13},
      {"other keys ignored on the bar",
       KeyCodes({KeyF1, KeyTab, 'x', KeyPgDn, KeyOfChar(1), KeyBackspace, KeyEsc}), 0, 27},
      {"other keys ignored in a list", KeyCodes({KeyDown, KeyF10, 'z', KeyPgUp, KeyIns, KeyReturn}),
       CodeAbout, 13},
      {"Interruzione", KeyCodes({'a', 'i'}), CodeExit, 13},
      {"Disattivazione", KeyCodes({'a', 'd'}), CodeExit, 13},
      {"Spento", KeyCodes({'a', 's'}), CodeExit, 13},
      {"Esci", KeyCodes({'a', 'e'}), CodeExit, 13},
      {"Esci by arrows", KeyCodes({KeyRight, KeyDown, KeyEnd, KeyReturn}), CodeExit, 13},
  };
  for (const Case& c : cases) {
    MenuHide(M, true);
    ClearTextWindow();
    Backend.Keys.clear();
    Backend.NextKey = 0;
    uint8_t key = 0;
    EXPECT_EQ(Run(c.Keys, key), c.Code) << c.Name;
    EXPECT_EQ(key, c.Key) << c.Name;
    EXPECT_EQ(KeysLeft(), 0u) << c.Name;
  }
}

// A scan code left pending by an earlier GetKey is the menu's first key: 4Fh (End) is "O".
TEST_F(MenuTest, PendingScanCodeIsReadAsACharacter) {
  SetPendingScan(0x4F);
  EXPECT_EQ(Run(KeyCodes({'h'})), CodeBoss);
}

// The mouse: each case is run by mouse and by the keys it stands for, from the rewound menu, and
// both runs must return the same code and key and show the same screens (after the action, and at
// the end once two Esc keys have left the menu).
TEST_F(MenuTest, MouseDoesWhatItsKeysDo) {
  struct Case {
    const char* Name;
    std::vector<KeyItem> Before, Mouse, Keys;
    int32_t Code;
    uint8_t Key;
  };
  const KeyItem Esc = KeyEsc, Down = KeyDown, Left = KeyLeft, Right = KeyRight, Return = KeyReturn;
  const Case cases[] = {
      {"a title opens its list", {}, {Click(3, 26)}, {Right, Down}, 0, 27},
      {"a title left of the current one", {}, {Click(3, 77)}, {Left, Down}, 0, 27},
      {"a title while another list is open", {Down}, {Click(3, 48)}, {Right, Right}, 0, 27},
      {"the open list's own title", {Down}, {Click(3, 5)}, {}, 0, 27},
      {"a double click on a title is one click", {}, {DoubleClick(3, 31)}, {Right, Down}, 0, 27},
      {"an item is chosen", {Right, Down}, {Click(6, 40)}, {Return}, CodeConnect, 13},
      {"an item below the current one", {Right, Down}, {Click(10, 63)}, {'e'}, CodeExit, 13},
      {"a double click on an item chooses it once", {Right, Down}, {DoubleClick(9, 25)}, {'s'},
       CodeExit, 13},
      {"the blank item", {Down}, {Click(8, 12)}, {' '}, CodeDoNotChoose, 13},
      {"an item above, in the list left of its title", {Left, Down, Down, Down}, {Click(6, 78)},
       {'h'}, CodeBoss, 13},
      {"the item chosen by its tenth letter", {'c'}, {Click(7, 49)}, {'i'}, CodeConsultIndex, 13},
      {"a click outside the open list closes it", {Down}, {Click(20, 40)}, {Esc}, 0, 27},
      {"so does one on the bar beside the titles", {Down}, {Click(3, 15)}, {Esc}, 0, 27},
      {"and one on the help row", {Down}, {Click(1, 5)}, {Esc}, 0, 27},
      {"the open list's frame", {Down}, {Click(5, 10)}, {}, 0, 27},
      {"off the bar with no list open", {}, {Click(20, 40)}, {}, 0, 27},
      {"the bar's frame", {}, {Click(2, 30)}, {}, 0, 27},
      {"the wheel", {Down}, {WheelDown(), WheelUp()}, {}, 0, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int32_t code[2];
    uint8_t key[2];
    ActionRun runs[2];
    for (int by = 0; by < 2; ++by)
      runs[by] = RunAction(Backend, c.Before, by == 0 ? c.Mouse : c.Keys, {Esc, Esc}, [&] {
        MenuHide(M, true);
        ClearTextWindow();
        code[by] = MenuRun(M, key[by]);
      });
    EXPECT_TRUE(SameRuns(runs[0], runs[1]));
    EXPECT_EQ(runs[0].Code, -1);
    EXPECT_EQ(code[0], c.Code);
    EXPECT_EQ(code[1], c.Code);
    EXPECT_EQ(key[0], c.Key);
    EXPECT_EQ(key[1], c.Key);
  }
}

TEST_F(MenuTest, CurrentItemsKeptUntilRewound) {
  FillPattern();
  ConsoleSnapshot before = TakeSnapshot();
  ASSERT_EQ(Run(KeyCodes({KeyRight, KeyDown, KeyEnd, KeyUp, KeyReturn})), CodeExit);  // "Spento"
  MenuHide(M, false);
  EXPECT_TRUE(SameAsSnapshot(before));

  uint8_t key;
  ASSERT_EQ(Run(KeyCodes({KeyEsc}), key), 0);
  EXPECT_TRUE(AttrRun(3, 24, 8, 0x1E)) << AttrDump(3);  // "Archivio" still current
  EXPECT_EQ(AttrAt(3, 3), 0x0B);
  ASSERT_EQ(Run(KeyCodes({KeyDown, KeyReturn})), CodeExit);
  EXPECT_TRUE(AttrRun(9, 25, 39, 0x1E)) << AttrDump(9);  // "Spento" still current
  EXPECT_EQ(AttrAt(6, 27), 0x03);  // "Collega" no longer current

  // Without MenuHide the list stays open: the next run goes on inside it.
  ASSERT_EQ(Run(KeyCodes({KeyDown, KeyReturn})), CodeExit);  // "Esci"
  EXPECT_TRUE(AttrRun(10, 25, 39, 0x1E));

  MenuHide(M, true);
  EXPECT_TRUE(SameAsSnapshot(before));
  ASSERT_EQ(Run(KeyCodes({KeyEsc}), key), 0);
  EXPECT_TRUE(AttrRun(3, 3, 7, 0x1E));
  EXPECT_EQ(AttrAt(3, 24), 0x0B);
  ASSERT_EQ(Run(KeyCodes({KeyRight, KeyDown, KeyReturn})), CodeConnect);
}

TEST_F(MenuTest, EveryLevelRestoresWhatItCovered) {
  FillPattern();
  ConsoleSnapshot before = TakeSnapshot();
  uint8_t key;
  // Visit every list, then back to the bar: the rows below the bar are as before.
  ASSERT_EQ(Run(KeyCodes({KeyDown, KeyRight, KeyRight, KeyRight, KeyRight, KeyEsc, KeyEsc}), key), 0);
  for (int row = 5; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const Cell& was = before.Screen.Cells[(row - 1) * 80 + col - 1];
      ASSERT_EQ(CharAt(row, col), Cp437AsUtf8(std::string(1, static_cast<char>(was.Ch)))) << row << "," << col;
      ASSERT_EQ(AttrAt(row, col), was.Attr) << row << "," << col;
    }
  MenuHide(M, false);
  EXPECT_TRUE(SameAsSnapshot(before));
}

TEST_F(MenuTest, CursorHiddenWhileRunningAndRestored) {
  ShowLineCursor();
  Keys({KeyDown});
  EXPECT_EQ(RunProgram([&] {
              uint8_t key;
              MenuRun(M, key);
            }),
            HeadlessKeysExhausted);
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
  MenuHide(M, false);
  ASSERT_EQ(Run(KeyCodes({KeyReturn, KeyReturn})), CodeAbout);
  ASSERT_EQ(Console.Screen.Cursor, CursorShape::Hidden);  // that run started hidden
  MenuHide(M, false);
  ShowLineCursor();
  ASSERT_EQ(Run(KeyCodes({KeyReturn, KeyReturn})), CodeAbout);
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Underline);
}

TEST_F(MenuTest, MonochromeMapping) {
  struct Case {
    int Mode;
    uint8_t Frame, Body, Selected, Letter, Help;
  };
  const Case cases[] = {
      {3, 0x0E, 0x03, 0x1E, 0x0B, 0x0E},
      {0, 0x0F, 0x07, 0x1F, 0x07, 0x0F},
      {2, 0x0F, 0x07, 0x1F, 0x07, 0x0F},
      {7, 0x0F, 0x07, 0x0F, 0x07, 0x0F},
  };
  for (const Case& c : cases) {
    MenuHide(M, true);
    SetVideoMode(c.Mode);
    ClearTextWindow();
    ASSERT_EQ(Run(KeyCodes({KeyDown, KeyReturn})), CodeAbout);
    EXPECT_EQ(AttrAt(2, 1), c.Frame) << c.Mode;
    EXPECT_EQ(AttrAt(5, 3), c.Frame) << c.Mode;
    EXPECT_EQ(AttrAt(3, 2), c.Body) << c.Mode;
    EXPECT_EQ(AttrAt(7, 4), c.Body) << c.Mode;
    EXPECT_EQ(AttrAt(3, 3), c.Selected) << c.Mode;
    EXPECT_TRUE(AttrRun(6, 4, 20, c.Selected)) << c.Mode;
    EXPECT_EQ(AttrAt(3, 24), c.Letter) << c.Mode;
    EXPECT_EQ(AttrAt(7, 5), c.Letter) << c.Mode;
    EXPECT_TRUE(AttrRun(1, 1, 80, c.Help)) << c.Mode;
  }
}

// The menu is built once: on a 50-row screen it stands where it stands on a 25-row one.
TEST_F(MenuTest, SamePlaceInEveryRowCount) {
  ASSERT_EQ(Run(KeyCodes({KeyRight, KeyDown, KeyReturn})), CodeConnect);
  std::string text25;
  std::string attrs25;
  for (int row = 1; row <= 12; ++row) {
    text25 += TextAt(row, 1, 80) + "\n";
    attrs25 += AttrDump(row) + "\n";
  }
  MenuHide(M, false);
  SetCompactFont(true);
  ASSERT_EQ(Console.Screen.Rows, 50);
  ClearTextWindow();
  ASSERT_EQ(Run(KeyCodes({KeyReturn, KeyReturn})), CodeConnect);
  std::string text50;
  std::string attrs50;
  for (int row = 1; row <= 12; ++row) {
    text50 += TextAt(row, 1, 80) + "\n";
    attrs50 += AttrDump(row) + "\n";
  }
  EXPECT_EQ(text50, text25);
  EXPECT_EQ(attrs50, attrs25);
  MenuHide(M, false);
  SetCompactFont(false);
}

// Levels whose right or bottom edge lies off the screen are cut at column 80 and the last row.
TEST_F(MenuTest, LevelsCutAtTheScreenEdge) {
  Menu* m = MenuNew();
  MenuOpenLevel(m, 74, 21, 1, MenuOrientation::Horizontal, BarFrame, MainMenuColours, "");
  MenuAddItem(m, "ABCDEFGHIJ", 1, 1, 0, "");
  MenuOpenLevel(m, 70, 23, 1, MenuOrientation::Vertical, ListFrame, MainMenuColours, "");
  for (int i = 1; i <= 6; ++i)
    MenuAddItem(m, "Voce numero " + std::to_string(i), i, 6, 100 + i, "");
  MenuCloseLevel(m);
  MenuCloseLevel(m);
  FillPattern();
  ConsoleSnapshot before = TakeSnapshot();
  Keys({KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyReturn});
  uint8_t key;
  int32_t code = 0;
  EXPECT_EQ(RunProgram([&] { code = MenuRun(m, key); }), -1);
  EXPECT_EQ(code, 105);  // an item below the last row can still be chosen
  EXPECT_EQ(CharAt(21, 74), "╒");
  EXPECT_EQ(CharAt(21, 80), "╕");
  EXPECT_EQ(TextAt(22, 75, 6), "ABCDE│");
  EXPECT_EQ(CharAt(23, 70), "┌");
  EXPECT_EQ(CharAt(23, 80), "┐");
  EXPECT_EQ(TextAt(24, 70, 11), "│ Voce num│");
  EXPECT_EQ(CharAt(25, 70), "└");
  EXPECT_EQ(CharAt(25, 80), "┘");
  MenuHide(m, false);
  EXPECT_TRUE(SameAsSnapshot(before));
  MenuDispose(m);
}

// Out of memory at any allocation while building: the menu does nothing from then on and MenuRun
// returns 0 at once without reading a key or drawing.
TEST_F(MenuTest, OutOfMemoryAtEveryStepOfTheBuild) {
  int n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 200);
    Menu* m = nullptr;
    MenuFailAfterAllocations(n);
    MenuInit();
    BuildMainMenu(m);
    MenuFailAfterAllocations(-1);
    bool failed = MenuOutOfMemory();
    ClearTextWindow();
    ConsoleSnapshot before = TakeSnapshot();
    Backend.Keys = KeyCodes({KeyDown, KeyReturn});
    Backend.NextKey = 0;
    uint8_t key = 99;
    int32_t code = -1;
    EXPECT_EQ(RunProgram([&] { code = MenuRun(m, key); }), -1);
    if (!failed) {
      EXPECT_EQ(code, CodeAbout);
      MenuDispose(m);
      break;
    }
    EXPECT_EQ(code, 0) << n;
    EXPECT_EQ(key, 0) << n;
    EXPECT_EQ(KeysLeft(), 2u) << n;
    EXPECT_TRUE(SameAsSnapshot(before)) << n;
    MenuHide(m, true);
    MenuDispose(m);
  }
  EXPECT_GE(n, 26);  // the menu, the bar, 4 titles, 4 lists, 16 items
  MenuInit();
}

// Memory that runs out when a level is shown ends the run the same way.
TEST_F(MenuTest, OutOfMemoryWhenShowingAList) {
  MenuFailAfterAllocations(1);  // the bar's saved screen, then nothing
  uint8_t key = 99;
  EXPECT_EQ(Run(KeyCodes({KeyDown, KeyReturn}), key), 0);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(MenuOutOfMemory());
  EXPECT_EQ(Run(KeyCodes({KeyReturn}), key), 0);
  EXPECT_EQ(KeysLeft(), 2u);  // the Return after the failed Down, and this one
  MenuHide(M, false);
}

}  // namespace
