// The whole viewer driven headless: start-up, the menu loop and its dispatch, the exit items and
// the shutdown, the layout change redrawing the menu, running out of memory for the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/menu.h"
#include "console/window.h"
#include "engine/indexfile.h"
#include "tests/support/headless.h"
#include "tests/support/mini_archive.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "console/system.h"
#include "viewer/main.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

namespace {

// The splash waits for two keys; keys the menu ignores serve it whatever it does with them.
const std::vector<uint16_t> SplashKeys = KeyCodes({'x', 'x'});

class MainLoopTest : public HeadlessTest {
 protected:
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    ResetMainMenu();
    HeadlessTest::TearDown();
  }
  // Runs the whole viewer on the adapter over the splash keys and the script; returns the exit
  // code (HeadlessKeysExhausted when it stopped waiting for a key beyond the script).
  int RunViewerWith(int adapter, const std::vector<uint16_t>& keys) {
    ResetMainMenu();
    Start(adapter);
    Backend.Keys = SplashKeys;
    Backend.Keys.insert(Backend.Keys.end(), keys.begin(), keys.end());
    Backend.NextKey = 0;
    return RunProgram([this] { RunViewer(&Backend); });
  }
  static bool ScreenBlank(const TextScreen& s = Console.Screen) {
    for (int r = 1; r <= s.Rows; ++r)
      for (int c = 1; c <= ScreenCols; ++c)
        if (ScreenCell(s, r, c).Ch != ' ' || ScreenCell(s, r, c).Attr != 0x07) return false;
    return true;
  }
};

const std::string BarText =
    "│ Sistema              Archivio                Consulta               Opzioni │";

TEST_F(MainLoopTest, EveryExitItemEndsTheProgram) {
  const std::vector<uint16_t> scripts[] = {
      KeyCodes({'a', 'i'}),
      KeyCodes({'a', 'd'}),
      KeyCodes({'a', 's'}),
      KeyCodes({'A', 'E'}),
      KeyCodes({KeyRight, KeyDown, KeyEnd, KeyReturn}),
      KeyCodes({KeyEsc, 's', 'o', 'q', KeyRight, KeyDown, KeyUp, KeyReturn}),  // after a command
  };
  // The cleared screen is also what the terminal last shows: one without an alternate screen keeps
  // it after the program ends.
  TextScreen shown;
  Backend.OnPresent = [&shown](const TextScreen& s) { shown = s; };
  for (int adapter : {9, 3, 1, 7}) {
    for (const std::vector<uint16_t>& keys : scripts) {
      EXPECT_EQ(RunViewerWith(adapter, keys), 0) << adapter << ScreenDump();
      EXPECT_EQ(KeysLeft(), 0u) << adapter;
      EXPECT_EQ(Console.Screen.Rows, 25) << adapter;  // EGA and VGA get the standard font back
      EXPECT_TRUE(ScreenBlank()) << adapter << ScreenDump();
      EXPECT_EQ(shown.Rows, 25) << adapter;
      EXPECT_TRUE(ScreenBlank(shown)) << adapter << ScreenText(shown);
      EXPECT_TRUE(Console.Windows.empty());
    }
  }
  Backend.OnPresent = nullptr;
}

TEST_F(MainLoopTest, StartsInTheLayoutOfTheAdapter) {
  struct Case {
    int Adapter;
    int Rows;
    uint8_t BoxBody;
  };
  for (const Case& c : {Case{9, 50, 0x20}, Case{3, 43, 0x20}, Case{1, 25, 0x20}, Case{7, 25, 0xF0},
                        Case{-1, 25, 0x20}}) {
    ASSERT_EQ(RunViewerWith(c.Adapter, {}), HeadlessKeysExhausted);
    EXPECT_EQ(Console.Screen.Rows, c.Rows) << c.Adapter;
    EXPECT_EQ(Shell.Scheme.BottomRow, c.Rows) << c.Adapter;
    EXPECT_EQ(Shell.Scheme.BoxBodyAttr, c.BoxBody) << c.Adapter;
    if (c.Adapter > 0) {
      EXPECT_EQ(Console.Adapter, c.Adapter);
    } else {
      EXPECT_LT(Console.Adapter, 0);
    }
    EXPECT_SCREEN(3, 1, BarText) << c.Adapter;
  }
}

// Esc on the bar runs nothing: the screen is cleared and the bar comes back with the same item.
TEST_F(MainLoopTest, EscOnTheBarShowsTheBarAgain) {
  ASSERT_EQ(RunViewerWith(9, KeyCodes({KeyRight, KeyDown, KeyEsc, KeyEsc})), HeadlessKeysExhausted);
  EXPECT_EQ(Viewer.MenuCode, 0);
  EXPECT_SCREEN(3, 1, BarText);
  EXPECT_TRUE(AttrRun(3, 24, 8, 0x1E));
  EXPECT_EQ(TextAt(5, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(Console.Windows.empty());
}

// After a command the bar shows the same bar item, and its list the same item.
TEST_F(MainLoopTest, CurrentItemsKeptAfterACommand) {
  ASSERT_EQ(RunViewerWith(9, KeyCodes({'s', 'p', KeyEsc})), HeadlessKeysExhausted);
  EXPECT_EQ(Viewer.MenuCode, CodePuzzle);
  EXPECT_TRUE(AttrRun(3, 3, 7, 0x1E));
  EXPECT_EQ(TextAt(5, 1, 80), std::string(80, ' '));  // no list open
  ASSERT_EQ(RunViewerWith(9, KeyCodes({'s', 'p', KeyEsc, KeyDown})), HeadlessKeysExhausted);
  EXPECT_SCREEN(9, 3, "│ Puzzle             │");
  EXPECT_TRUE(AttrRun(9, 4, 20, 0x1E));
}

// Each command through its menu item: its box is on the screen while it waits for a key.
TEST_F(MainLoopTest, DispatchOpensEachCommand) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Keys;
  };
  const Case cases[] = {
      {"about", KeyCodes({'s', 'i'})},
      {"help", KeyCodes({'s', 'a'})},
      {"do not choose", KeyCodes({'s', ' '})},
      {"puzzle", KeyCodes({'s', 'p'})},
      {"calculator", KeyCodes({'s', 'c'})},
      {"clock", KeyCodes({'s', 'o'})},
      {"boss", KeyCodes({'o', 'h'})},
      {"configuration", KeyCodes({'o', 'c'})},
      {"screen options", KeyCodes({'o', 'o'})},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunViewerWith(9, c.Keys), HeadlessKeysExhausted) << c.Name;
    EXPECT_FALSE(Console.Windows.empty()) << c.Name << ScreenDump();
    while (Window* w = PopWindow()) FreeWindow(w);
  }
}

// "Opzioni schermo" then "2" on a VGA: the menu comes back on a 25-row screen, where it was.
TEST_F(MainLoopTest, ScreenOptionsRedrawsTheMenuInTheNewLayout) {
  ASSERT_EQ(RunViewerWith(9, KeyCodes({'o', 'o', '2'})), HeadlessKeysExhausted);
  EXPECT_EQ(Console.Screen.Rows, 25);
  EXPECT_EQ(Shell.Scheme.BottomRow, 25);
  EXPECT_SCREEN(2, 1, "╒═");
  EXPECT_SCREEN(3, 1, BarText);
  EXPECT_TRUE(AttrRun(3, 71, 7, 0x1E));
  for (int r = 5; r <= 25; ++r) EXPECT_EQ(TextAt(r, 1, 80), std::string(80, ' ')) << r;
  EXPECT_TRUE(Console.Windows.empty());
}

TEST_F(MainLoopTest, CommandCodesComparedOnTheirLow16Bits) {
  struct Case {
    int32_t Code;
    bool Runs;  // the screen options dialog runs and takes the key "1"
  };
  const Case cases[] = {
      {10, true},  {0x1000A, true},        {static_cast<int32_t>(0xFFFF000Au), true},
      {11, false}, {0x10000, false},       {0x103E7, false},
      {999, false}, {0, false},
  };
  for (const Case& c : cases) {
    Start(9);
    SetAdapter(9);
    SetColourLayout();
    Backend.Keys = KeyCodes({'1'});
    Backend.NextKey = 0;
    ASSERT_EQ(RunProgram([&] { RunMenuCommand(c.Code); }), -1);
    EXPECT_EQ(KeysLeft(), c.Runs ? 0u : 1u) << c.Code;
    EXPECT_EQ(Shell.Scheme.BoxBodyAttr, c.Runs ? 0xF0 : 0x20) << c.Code;
  }
}

// The loop ends on 999 as a whole 32-bit value, whatever the key that ended the menu.
TEST_F(MainLoopTest, ExitTestOnTheWholeCode) {
  struct Case {
    std::vector<uint16_t> Keys;
    int Exit;
  };
  const Case cases[] = {
      {KeyCodes({'a'}), HeadlessKeysExhausted},  // 0x103E7: not the exit
      {KeyCodes({'a', 'b'}), 0},
      {KeyCodes({KeyRight, KeyEsc}), 0},          // 999 by Esc on the bar
  };
  for (const Case& c : cases) {
    ResetMainMenu();
    Start(9);
    Backend.Keys = SplashKeys;
    Backend.Keys.insert(Backend.Keys.end(), c.Keys.begin(), c.Keys.end());
    Backend.NextKey = 0;
    int code = RunProgram([this] {
      StartViewer(&Backend);
      MenuDispose(MainMenu);
      Menu* m = MenuNew();
      MenuOpenLevel(m, 1, 2, 1, MenuOrientation::Horizontal, BarFrame, MainMenuColours, "");
      MenuAddItem(m, "Alto", 2, 1, 0x103E7, "");
      MenuAddItem(m, "Basso", 10, 1, 999, "");
      MenuCloseLevel(m);
      SetMainMenu(m);
      RunMainLoop();
      ShutDownViewer();
    });
    EXPECT_EQ(code, c.Exit);
    EXPECT_EQ(KeysLeft(), 0u);
  }
}

using MainLoopDeathTest = MainLoopTest;

TEST_F(MainLoopDeathTest, MenuOutOfMemoryStopsWithAMessage) {
  Start(9);
  Backend.Keys = SplashKeys;
  for (int n : {0, 5, 25}) {
    EXPECT_EXIT(
        {
          MenuFailAfterAllocations(n);
          RunViewer(&Backend);
        },
        ::testing::ExitedWithCode(1), "viewer_main_test: not enough memory for the menu");
  }
}

// A title on the command line: no splash, the layout the splash would have installed for the
// adapter, the archive connected and the entry shown; Esc leaves it for the menu bar, and the
// program goes on as after a consultation.
TEST_F(MainLoopTest, ATitleSkipsTheSplashAndReadsTheEntry) {
  RemoveArchiveFiles();
  InitEngine();
  WriteMiniArchive({{{"Zorn"}, {"Zorn: un pianeta."}}, {{"Ondessa"}, {"Ondessa: una luna."}}});
  for (int adapter : {AdapterCga, AdapterEga, AdapterHercules, AdapterVga}) {
    SCOPED_TRACE(adapter);
    // Through the splash, for the layout it installs.
    ASSERT_EQ(RunViewerWith(adapter, KeyCodes({'a', 'e'})), 0);
    const ColourScheme bySplash = Shell.Scheme;
    const int16_t adapterBySplash = Console.Adapter;
    ResetMainMenu();
    Start(adapter);
    Backend.Keys = KeyCodes({KeyEsc, 'a', 'e'});
    Backend.NextKey = 0;
    Backend.LastGraphics = nullptr;
    TextScreen atEsc, atMenu;  // the screens when Esc and then "a" are read
    Backend.OnPresent = [&](const TextScreen& screen) {
      if (Backend.NextKey == 0) atEsc = screen;
      if (Backend.NextKey == 1) atMenu = screen;
    };
    ViewerArguments args;
    args.Title = "Ondessa";
    EXPECT_EQ(RunProgram([&] { RunViewer(&Backend, args); }), 0);
    Backend.OnPresent = nullptr;
    EXPECT_EQ(Backend.LastGraphics, nullptr) << "no splash";
    EXPECT_EQ(Console.Adapter, adapterBySplash);
    EXPECT_EQ(Shell.Scheme.BottomRow, bySplash.BottomRow);
    EXPECT_EQ(Shell.Scheme.TextWindow.Y2, bySplash.TextWindow.Y2);
    EXPECT_EQ(Shell.Scheme.TextWindow.BodyAttr, bySplash.TextWindow.BodyAttr);
    EXPECT_EQ(ScreenRowText(atEsc, 2).rfind("│ Ondessa: una luna.  ", 0), 0u);
    EXPECT_NE(ScreenRowText(atEsc, 1).find(" Pag.2"), std::string::npos);
    EXPECT_EQ(ScreenRowText(atMenu, 3).rfind(BarText, 0), 0u);
    DisconnectArchive();
  }
  RemoveArchiveFiles();
}

// The title on the command line is looked for exactly first, then by the search (its best result),
// and else the lookup's fallback; --search opens the results window, and Return reads a result.
TEST_F(MainLoopTest, ATitleByTheSearchAndASearchFromTheCommandLine) {
  RemoveArchiveFiles();
  InitEngine();
  WriteMiniArchive({{{"Zorn"}, {"Zorn: un pianeta."}},
                    {{"Ondessa"}, {"Ondessa: una luna."}},
                    {{"Spazzolino da denti"}, {"Lo spazzolino."}},
                    {{"Luna di Zorn"}, {"Una luna, anzi due."}}});
  struct Case {
    const char* Name;
    std::string Title, Search;
    std::vector<int32_t> Draws;  // the lookup's network number (and fallback), the page number
    std::vector<uint16_t> Keys;  // before Esc
    std::string FirstRow;
  } cases[] = {
      {"exact", "Luna di Zorn", "", {50, 0}, {}, "│ Una luna, anzi due."},
      {"exact before the search", "Zorn", "", {50, 0}, {}, "│ Zorn: un pianeta."},
      {"by the search", "ondessa", "", {50, 0}, {}, "│ Ondessa: una luna."},
      {"the search's best: a title match first", "luna", "", {50, 0}, {}, "│ Una luna, anzi due."},
      {"nothing found: the fallback", "Qwzx", "", {50, 31, 0}, {}, "│ Ondessa: una luna."},
      {"--search, the second result", "", "luna", {50, 0}, KeyCodes({KeyDown, KeyReturn}), "│ Ondessa: una luna."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetMainMenu();
    Start(AdapterVga);
    Backend.Keys = c.Keys;
    for (uint16_t k : KeyCodes({KeyEsc, 'a', 'e'})) Backend.Keys.push_back(k);
    Backend.NextKey = 0;
    const size_t esc = c.Keys.size();
    TextScreen atEsc;
    Backend.OnPresent = [&](const TextScreen& screen) {
      if (Backend.NextKey == esc) atEsc = screen;
    };
    ViewerArguments args;
    args.Title = c.Title;
    args.Search = !c.Search.empty();
    args.Words = c.Search;
    ScriptRandom(c.Draws);
    EXPECT_EQ(RunProgram([&] { RunViewer(&Backend, args); }), 0);
    Backend.OnPresent = nullptr;
    EXPECT_EQ(ScreenRowText(atEsc, 2).rfind(c.FirstRow, 0), 0u) << ScreenText(atEsc);
    DisconnectArchive();
  }
  RemoveArchiveFiles();
}

}  // namespace
