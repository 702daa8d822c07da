// Boxes, warnings, key waits and key-help lines: geometry and attributes in every layout, the
// monochrome mapping of boxes beside the unmapped key-help lines, restoring what a box covered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/window.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "engine/fatal.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/fatalbox.h"
#include "viewer/shell/layout.h"

namespace {

void FillPattern() {
  for (int r = 1; r <= Console.Screen.Rows; ++r)
    for (int c = 1; c <= ScreenCols; ++c) {
      Cell& cell = ScreenCell(Console.Screen, r, c);
      cell.Ch = static_cast<uint8_t>('A' + (r * 3 + c) % 26);
      cell.Attr = static_cast<uint8_t>(r * 11 + c);
    }
}

class BoxesTest : public HeadlessTest {
 protected:
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    HeadlessTest::TearDown();
  }
  // Runs body until it waits for a key that the script does not hold: the screen is then as the
  // user sees it during the wait.
  void RunUntilKeyWait(const std::function<void()>& body) {
    ASSERT_EQ(RunProgram(body), HeadlessKeysExhausted) << ScreenDump();
  }
};

struct LayoutCase {
  const char* Name;
  int Adapter;
  void (*Install)();
};
const LayoutCase Layouts[] = {
    {"mono", 9, SetMonoLayout},
    {"colour", 9, SetColourLayout},
    {"43 rows", 3, SetLayout43},
    {"50 rows", 9, SetLayout50},
};

TEST_F(BoxesTest, WarningRowsInEveryLayout) {
  const int top[] = {12, 12, 21, 25};
  for (int i = 0; i < 4; ++i) {
    const LayoutCase& l = Layouts[i];
    Start(l.Adapter);
    l.Install();
    RunUntilKeyWait([] { ShowWarning("Prova"); });  // L = 5: columns 36 to 45
    EXPECT_EQ(CharAt(top[i], 36), "╒") << l.Name;
    EXPECT_EQ(CharAt(top[i] + 4, 45), "╛") << l.Name;
    EXPECT_EQ(CharAt(top[i] - 1, 36), " ") << l.Name;
    EXPECT_SCREEN(top[i] + 2, 36, "│ Prova  │") << l.Name;
    EXPECT_TRUE(AttrRun(top[i] + 2, 37, 8, Shell.Scheme.BoxBodyAttr)) << l.Name;
    CloseBox();
  }
}

TEST_F(BoxesTest, WarningOf29Characters) {
  SetColourLayout();
  const std::string text = "Archivio Iperonda scollegato.";
  ASSERT_EQ(text.size(), 29u);
  RunUntilKeyWait([&] { ShowWarning(text); });
  EXPECT_SCREEN(12, 24,
                "╒══════════ ATTENZIONE ══════════╕\n"
                "│                                │\n"
                "│ Archivio Iperonda scollegato.  │\n"
                "│                                │\n"
                "╘════════════════════════════════╛");
  EXPECT_EQ(CharAt(14, 23), " ");
  EXPECT_EQ(CharAt(14, 58), " ");
  EXPECT_TRUE(AttrRun(12, 24, 11, 0x02));
  EXPECT_TRUE(AttrRun(12, 35, 12, 0x0E));  // the title
  EXPECT_TRUE(AttrRun(12, 47, 11, 0x02));
  EXPECT_TRUE(AttrRect(25, 13, 56, 15, 0x20));
  EXPECT_EQ(AttrAt(14, 24), 0x02);
  EXPECT_EQ(AttrAt(14, 57), 0x02);
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
  CloseBox();
}

// Past 75 characters the box spans the screen and the text is clipped at its right edge.
TEST_F(BoxesTest, OverlongWarningSpansTheScreen) {
  SetColourLayout();
  std::string text;
  for (int i = 0; i < 90; ++i) text += static_cast<char>('a' + i % 26);
  RunUntilKeyWait([&] { ShowWarning(text); });
  EXPECT_EQ(CharAt(12, 1), "╒");
  EXPECT_EQ(CharAt(12, 80), "╕");
  EXPECT_EQ(CharAt(14, 1), "│");
  EXPECT_EQ(CharAt(14, 2), " ");
  EXPECT_EQ(TextAt(14, 3, 77), text.substr(0, 77));
  EXPECT_EQ(CharAt(14, 80), "│");
  CloseBox();
}

TEST_F(BoxesTest, WarningClosesAndRestores) {
  SetLayout50();
  FillPattern();
  ConsoleSnapshot before = TakeSnapshot();
  Keys({KeyUp});
  EXPECT_EQ(RunProgram([] { ShowWarning("Testo"); }), -1);
  EXPECT_TRUE(SameAsSnapshot(before));
  EXPECT_EQ(Console.PendingScan, 0x48);  // for the next reader
}

TEST_F(BoxesTest, CenterTextColumns) {
  struct Case {
    std::string Text;
    uint8_t Width;
    int Col;  // absolute column of the first character
  };
  // The box's interior is columns 11 to 39.
  const Case cases[] = {
      {"ABCD", 10, 13},            // (10 - 4) div 2 = 3
      {"ABCDE", 10, 12},           // 5 div 2 = 2
      {"ABCDE", 11, 13},           // 6 div 2 = 3
      {"ABCDEFGHIJ", 10, 11},      // 0: the first column
      {"ABCDEFGHIJKLM", 10, 11},   // -3 div 2 = -1: the first column
  };
  SetColourLayout();
  OpenBox(10, 30, 5, 6, "");
  for (const Case& c : cases) {
    ClearTextWindow();
    CenterText(c.Text, 2, c.Width, 0x4F);
    EXPECT_EQ(TextAt(7, c.Col, static_cast<int>(c.Text.size())), c.Text) << c.Text;
    EXPECT_TRUE(AttrRun(7, c.Col, static_cast<int>(c.Text.size()), 0x4F)) << c.Text;
    if (c.Col > 11) {
      EXPECT_EQ(AttrAt(7, c.Col - 1), 0x20) << c.Text;
    }
  }
  // A text wider than the box is clipped at its edge.
  ClearTextWindow();
  CenterText(std::string(40, 'x'), 3, 40, 0x20);
  EXPECT_EQ(TextAt(8, 11, 29), std::string(29, 'x'));
  EXPECT_EQ(CharAt(8, 40), "│");
  CloseBox();
}

TEST_F(BoxesTest, BoxGeometryAndMapping) {
  struct Case {
    int Adapter;
    void (*Install)();
    uint8_t Frame, Body, Title;
  };
  const Case cases[] = {
      {9, SetColourLayout, 0x02, 0x20, 0x0E},
      {9, SetMonoLayout, 0x0F, 0xF0, 0x0F},  // a colour screen: not mapped
      {7, SetMonoLayout, 0x0F, 0x70, 0x0F},  // mode 7: black on light grey
      {7, SetColourLayout, 0x07, 0x70, 0x0F},
  };
  for (const Case& c : cases) {
    Start(c.Adapter);
    c.Install();
    OpenBox(10, 20, 5, 6, " T ");  // columns 10 to 30, rows 5 to 11
    EXPECT_SCREEN(5, 10, "╒════════ T ════════╕");
    EXPECT_SCREEN(11, 10, "╘═══════════════════╛");
    EXPECT_EQ(CharAt(8, 10), "│");
    EXPECT_EQ(CharAt(8, 30), "│");
    EXPECT_EQ(AttrAt(5, 10), c.Frame);
    EXPECT_EQ(AttrAt(11, 30), c.Frame);
    EXPECT_EQ(AttrAt(5, 20), c.Title);
    EXPECT_TRUE(AttrRect(11, 6, 29, 10, c.Body));
    EXPECT_EQ(AttrAt(12, 10), 0x07);
    EXPECT_EQ(AttrAt(5, 31), 0x07);
    // The interior is the text window, in the body attribute.
    EXPECT_EQ(Console.TextWin.X1, 11);
    EXPECT_EQ(Console.TextWin.Y1, 6);
    EXPECT_EQ(Console.TextWin.X2, 29);
    EXPECT_EQ(Console.TextWin.Y2, 10);
    EXPECT_EQ(Console.TextAttr, c.Install == SetColourLayout ? 0x20 : 0xF0);
    CloseBox();
  }
}

TEST_F(BoxesTest, BoxesRestoreEverythingTheyCovered) {
  SetColourLayout();
  FillPattern();
  SetCursor(7, 33);
  SetTextAttr(0x1F);
  ConsoleSnapshot before = TakeSnapshot();
  OpenBox(5, 40, 3, 10, " Uno ");
  ClearTextWindow();
  CenterText("dentro", 2, 40, 0x20);
  ConsoleSnapshot inner = TakeSnapshot();
  OpenBox(20, 30, 8, 12, " Due ");
  HideCursor();
  CloseBox();
  EXPECT_TRUE(SameAsSnapshot(inner));
  CloseBox();
  EXPECT_TRUE(SameAsSnapshot(before));
  CloseBox();  // nothing open: nothing happens
  EXPECT_TRUE(SameAsSnapshot(before));
}

using BoxesDeathTest = BoxesTest;

// The far corner is a byte: a sum past 255 wraps, and a box that cannot be built ends the program
// with exit code 1 and one line on standard error.
TEST_F(BoxesDeathTest, BoxThatCannotBeBuiltEndsTheProgram) {
  SetColourLayout();
  EXPECT_EXIT(OpenBox(200, 100, 5, 5, "x"), ::testing::ExitedWithCode(1), "^shell_boxes_test: cannot make a box on the screen \\(not enough memory\\)\n$");  // 200 to 44
  EXPECT_EXIT(OpenBox(10, 1, 5, 5, "x"), ::testing::ExitedWithCode(1), "^shell_boxes_test: cannot make a box on the screen \\(not enough memory\\)\n$");     // no interior
  EXPECT_EXIT(OpenBox(1, 255, 5, 5, "x"), ::testing::ExitedWithCode(1), "^shell_boxes_test: cannot make a box on the screen \\(not enough memory\\)\n$");    // 1 to 0
}

TEST_F(BoxesTest, WaitAnyKeyLeavesTheScanCodePending) {
  Keys({KeyF1, 'x'});
  ShowLineCursor();
  WaitAnyKey();
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Underline);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0x3B);
  EXPECT_EQ(GetKey(), 'x');
  Keys({});
  RunUntilKeyWait([] { WaitAnyKey(); });
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
}

TEST_F(BoxesTest, WaitEscIgnoresEveryOtherKey) {
  Keys({'a', KeyUp, KeyReturn, KeyF1, ' ', KeyEsc, 'z'});
  WaitEsc();
  EXPECT_EQ(KeysLeft(), 1u);
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Underline);
  Keys({'q', KeyReturn});
  RunUntilKeyWait([] { WaitEsc(); });
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
}

// The mouse in the key waits, each case by mouse and by the key it stands for: for any key a
// click is a key (a double click one key) and the wheel none; under the Esc hint a click on "ESC"
// or outside the box is Esc and one inside it another key.
TEST_F(BoxesTest, MouseInTheKeyWaits) {
  struct Case {
    const char* Name;
    bool WaitsForEsc;  // else the warning, which waits for any key
    std::vector<KeyItem> Mouse, Keys;
  };
  const Case cases[] = {
      {"a click is the key", false, {Click(14, 30)}, {"x"}},
      {"anywhere on the screen", false, {Click(1, 1)}, {KeyF1}},
      {"a double click is one key", false, {DoubleClick(3, 3)}, {"x"}},
      {"the wheel is none", false, {WheelDown(), WheelUp()}, {}},
      {"a click in the box is a key that is not Esc", true, {Click(10, 30)}, {"a"}},
      {"one outside the box is Esc", true, {Click(3, 5)}, {KeyEsc}},
      {"so is one on ESC of the hint", true, {Click(25, 39)}, {KeyEsc}},
      {"the rest of the hint is outside the box", true, {Click(25, 30)}, {KeyEsc}},
      {"the wheel is no key there either", true, {WheelUp()}, {}},
  };
  SetColourLayout();
  const TextScreen start = Console.Screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ActionRun runs[2];
    for (int by = 0; by < 2; ++by)
      runs[by] = RunAction(Backend, {}, by == 0 ? c.Mouse : c.Keys, {"y", KeyEsc}, [&] {
        while (Window* w = PopWindow()) FreeWindow(w);
        SetScreen(start);
        SetPendingScan(-1);
        if (!c.WaitsForEsc) {
          ShowWarning("Testo");
          return;
        }
        ShowEscHint();
        OpenBox(20, 40, 6, 14, " Attesa ");
        WaitEsc();
        CloseBox();
        ClearEscHint();
      });
    EXPECT_TRUE(SameRuns(runs[0], runs[1]));
    EXPECT_EQ(runs[0].Code, -1);
  }
  // A click leaves no scan code pending, as an extended key does.
  Keys({Click(14, 30)});
  ShowWarning("Testo");
  EXPECT_EQ(Console.PendingScan, -1);
}

TEST_F(BoxesTest, BeepIs440HzFor10Ms) {
  int64_t t = Backend.ClockMs;
  Beep();
  ASSERT_EQ(Backend.Tones.size(), 2u);
  EXPECT_EQ(Backend.Tones[0].Hz, 440);
  EXPECT_EQ(Backend.Tones[0].AtMs, t);
  EXPECT_EQ(Backend.Tones[1].Hz, 0);
  EXPECT_EQ(Backend.Tones[1].AtMs, t + 10);
}

// Where beeps are the terminal's bell, a beep rings it once and plays no tone; it takes its 10 ms.
TEST_F(BoxesTest, BeepAsTheTerminalsBell) {
  Backend.RingsBell = true;
  int64_t t = Backend.ClockMs;
  Beep();
  EXPECT_EQ(Backend.Bells, 1);
  for (const ToneEvent& e : Backend.Tones) EXPECT_EQ(e.Hz, 0);
  EXPECT_EQ(Backend.ClockMs, t + 10);
}

struct HintPiece {
  int Col;
  bool Key;
  std::string Text;
};
struct HintCase {
  const char* Name;
  void (*Show)();
  void (*Clear)();
  std::vector<HintPiece> Pieces;
  int ClearCol, ClearLen;
};

const HintCase Hints[] = {
    {"any key", ShowAnyKeyHint, ClearAnyKeyHint, {{29, false, "Premere un tasto per uscire."}}, 29, 28},
    {"esc", ShowEscHint, ClearEscHint, {{29, false, "Premere ESC per uscire."}}, 29, 23},
    {"list keys",
     ShowListKeys,
     ClearListKeys,
     {{8, true, "Up"},
      {10, false, ", "},
      {12, true, "Dn"},
      {14, false, ", "},
      {16, true, "PgUp"},
      {20, false, ", "},
      {22, true, "PgDn"},
      {26, false, ", sposta il cursore, "},
      {47, true, "Return"},
      {53, false, " seleziona, "},
      {65, true, "Esc"},
      {68, false, " esce"}},
     8,
     68},
    {"read keys",
     ShowReadKeys,
     ClearReadKeys,
     {{6, true, "PgUp"},
      {10, false, ", "},
      {12, true, "PgDn"},
      {16, false, " per leggere, "},
      {30, true, "Spazio"},
      {36, false, " riferimenti, "},
      {50, true, "Return"},
      {56, false, " indice, "},
      {65, true, "Esc"},
      {68, false, " esce"}},
     5,
     71},
};

// Key-help lines stand on the last row, attributes as given, also on a monochrome screen.
TEST_F(BoxesTest, KeyHelpLines) {
  struct Screen {
    int Adapter;
    void (*Install)();
    uint8_t Body, Title;
  };
  const Screen screens[] = {
      {9, SetColourLayout, 0x20, 0x0E},
      {7, SetMonoLayout, 0xF0, 0x0F},
      {9, SetLayout50, 0x20, 0x0E},
      {3, SetLayout43, 0x20, 0x0E},
  };
  for (const Screen& s : screens) {
    for (const HintCase& h : Hints) {
      Start(s.Adapter);
      s.Install();
      FillPattern();
      ConsoleSnapshot before = TakeSnapshot();
      int row = Shell.Scheme.BottomRow;
      ASSERT_EQ(row, Console.Screen.Rows);
      h.Show();
      std::string line;
      for (const HintPiece& p : h.Pieces) {
        ASSERT_EQ(p.Col, h.Pieces[0].Col + static_cast<int>(line.size())) << h.Name;  // no gaps
        line += p.Text;
        EXPECT_EQ(TextAt(row, p.Col, static_cast<int>(p.Text.size())), p.Text) << h.Name;
        EXPECT_TRUE(AttrRun(row, p.Col, static_cast<int>(p.Text.size()), p.Key ? s.Title : s.Body))
            << h.Name << " " << p.Text;
      }
      int first = h.Pieces[0].Col, last = first + static_cast<int>(line.size()) - 1;
      const Cell& left = before.Screen.Cells[(row - 1) * 80 + first - 2];
      const Cell& right = before.Screen.Cells[(row - 1) * 80 + last];
      EXPECT_EQ(AttrAt(row, first - 1), left.Attr) << h.Name;
      EXPECT_EQ(AttrAt(row, last + 1), right.Attr) << h.Name;
      EXPECT_TRUE(AttrRun(row - 1, 1, 1, before.Screen.Cells[(row - 2) * 80].Attr));
      h.Clear();
      EXPECT_EQ(TextAt(row, h.ClearCol, h.ClearLen), std::string(h.ClearLen, ' ')) << h.Name;
      EXPECT_TRUE(AttrRun(row, h.ClearCol, h.ClearLen, 0x00)) << h.Name;
      EXPECT_EQ(AttrAt(row, h.ClearCol - 1), before.Screen.Cells[(row - 1) * 80 + h.ClearCol - 2].Attr);
      EXPECT_EQ(AttrAt(row, h.ClearCol + h.ClearLen),
                before.Screen.Cells[(row - 1) * 80 + h.ClearCol + h.ClearLen - 1].Attr);
    }
  }
}

// The engine's fatal report on the viewer's screen: beep, the box in 0Fh on rows 18 to 23 whatever
// the layout, one key, row 24 blanked with the cursor at its start, exit code 0.
TEST_F(BoxesTest, FatalErrorBoxOnTheVirtualScreen) {
  SetLayout50();
  InstallFatalHooks();
  SetEngineError(1005);
  RunUntilKeyWait([] { FatalError("", 0); });
  ASSERT_GE(Backend.Tones.size(), 2u);
  EXPECT_EQ(Backend.Tones[0].Hz, 220);
  EXPECT_EQ(Backend.Tones[1].Hz, 0);
  EXPECT_EQ(Backend.Tones[1].AtMs - Backend.Tones[0].AtMs, 200);
  EXPECT_EQ(CharAt(18, 5), "╔");
  EXPECT_EQ(CharAt(23, 75), "╝");
  EXPECT_EQ(TextAt(18, 32, 14), " Vorbex Error ");
  EXPECT_TRUE(AttrRect(5, 18, 75, 23, 0x0F));
  EXPECT_EQ(AttrAt(18, 4), 0x07);
  EXPECT_EQ(AttrAt(24, 5), 0x07);
  EXPECT_EQ(TextAt(20, 8, 4), "1005");

  Keys({'x'});
  SetTextAttr(0x1F);
  WriteAt("riga ventiquattro", 24, 1, 0x4E);
  EXPECT_EQ(RunProgram([] { FatalError("", 0); }), 1);
  EXPECT_EQ(TextAt(24, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(AttrRun(24, 1, 80, 0x17));
  EXPECT_EQ(Console.Screen.CursorRow, 24);
  EXPECT_EQ(Console.Screen.CursorCol, 1);
  EXPECT_EQ(TextAt(20, 8, 4), "1005");  // the box stays
  SetEngineError(0);
  SetFatalHooks(FatalHooks{});
}

}  // namespace
