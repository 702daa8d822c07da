// The four screen layouts field by field, the first layout chosen from the adapter, and the screen
// options dialog on each adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/window.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

class LayoutTest : public HeadlessTest {
 protected:
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    HeadlessTest::TearDown();
  }
};

// A scheme with every field wrong, so that a field a layout forgets shows.
void Scramble() {
  WindowSpec junk{99, 99, 99, 99, 0xAA, 0xAA, 0xAA, false, false, false, "junk"};
  SetScheme(ColourScheme{junk, junk, junk, junk, 0xAA, 0xAA, 0xAA, 99});
}

struct Rows {
  uint8_t Y1, Y2;
};
struct LayoutExpect {
  const char* Name;
  void (*Install)();
  int Adapter;
  Rows Refs, Index, Text, Prompt;
  uint8_t WindowFrame, ListTitle, TextTitle, PromptTitle;
  uint8_t BoxFrame, BoxBody, BoxTitle, BottomRow;
  int ScreenRows;
};

const LayoutExpect Layouts[] = {
    {"mono", SetMonoLayout, 9, {10, 18}, {3, 20}, {1, 23}, {10, 12},
     0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0x0F, 25, 25},
    {"colour", SetColourLayout, 9, {10, 18}, {3, 20}, {1, 23}, {10, 12},
     0x0E, 0x4E, 0x02, 0x04, 0x02, 0x20, 0x0E, 25, 25},
    {"43 rows", SetLayout43, 3, {20, 28}, {13, 36}, {1, 41}, {20, 22},
     0x0E, 0x4E, 0x02, 0x04, 0x02, 0x20, 0x0E, 43, 43},
    {"50 rows", SetLayout50, 9, {20, 28}, {13, 40}, {1, 50}, {25, 27},
     0x0E, 0x4E, 0x02, 0x04, 0x02, 0x20, 0x0E, 50, 50},
};

void ExpectWindow(const WindowSpec& w, Rows rows, uint8_t frame, uint8_t title,
                  const std::string& caption, const std::string& what) {
  EXPECT_EQ(w.X1, 1) << what;
  EXPECT_EQ(w.X2, 80) << what;
  EXPECT_EQ(w.Y1, rows.Y1) << what;
  EXPECT_EQ(w.Y2, rows.Y2) << what;
  EXPECT_EQ(w.BodyAttr, 0x00) << what;
  EXPECT_EQ(w.FrameAttr, frame) << what;
  EXPECT_EQ(w.TitleAttr, title) << what;
  EXPECT_TRUE(w.Framed) << what;
  EXPECT_TRUE(w.ClearOnShow) << what;
  EXPECT_TRUE(w.KeepContents) << what;
  EXPECT_EQ(w.Caption, caption) << what;
}

TEST_F(LayoutTest, EveryFieldOfTheFourLayouts) {
  for (const LayoutExpect& e : Layouts) {
    Start(e.Adapter);
    Scramble();
    e.Install();
    const ColourScheme& s = Shell.Scheme;
    std::string n = e.Name;
    ExpectWindow(s.RefsWindow, e.Refs, e.WindowFrame, e.ListTitle, " Riferimenti ", n + " refs");
    ExpectWindow(s.IndexWindow, e.Index, e.WindowFrame, e.ListTitle, " Indice ", n + " index");
    ExpectWindow(s.TextWindow, e.Text, e.WindowFrame, e.TextTitle, "", n + " text");
    ExpectWindow(s.PromptWindow, e.Prompt, e.WindowFrame, e.PromptTitle, "", n + " prompt");
    EXPECT_EQ(s.BoxFrameAttr, e.BoxFrame) << n;
    EXPECT_EQ(s.BoxBodyAttr, e.BoxBody) << n;
    EXPECT_EQ(s.BoxTitleAttr, e.BoxTitle) << n;
    EXPECT_EQ(s.BottomRow, e.BottomRow) << n;
    EXPECT_EQ(Console.Screen.Rows, e.ScreenRows) << n;
  }
}

// Which layout is in force, by the fields that tell them apart.
std::string LayoutName() {
  const ColourScheme& s = Shell.Scheme;
  if (s.BottomRow == 25) return s.BoxBodyAttr == 0xF0 ? "mono" : "colour";
  if (s.BottomRow == 43) return "43 rows";
  if (s.BottomRow == 50) return "50 rows";
  return "unset";
}

TEST_F(LayoutTest, InitialLayoutFromTheAdapter) {
  struct Case {
    int16_t Adapter;
    const char* Layout;
    int Rows;
  };
  const Case cases[] = {
      {1, "colour", 25},  {2, "mono", 25},    {3, "43 rows", 43}, {4, "43 rows", 43},
      {5, "43 rows", 43}, {7, "mono", 25},    {9, "50 rows", 50}, {-1, "colour", 25},
      {0, "colour", 25},  {6, "colour", 25},  {8, "colour", 25},  {10, "colour", 25},
  };
  for (const Case& c : cases) {
    Start(c.Adapter);
    Scramble();
    SetAdapter(c.Adapter);
    SetInitialLayout();
    EXPECT_EQ(LayoutName(), c.Layout) << c.Adapter;
    EXPECT_EQ(Console.Screen.Rows, c.Rows) << c.Adapter;
  }
}

TEST_F(LayoutTest, ScreenOptionsDialog) {
  for (void (*install)() : {SetLayout50, SetColourLayout}) {
    Start(9);
    SetAdapter(9);
    install();
    ShowLineCursor();
    ASSERT_EQ(RunProgram(ScreenOptions), HeadlessKeysExhausted);
    EXPECT_SCREEN(10, 8,
                  "╒═══════════════════════ Opzioni schermo ════════════════════════╕\n"
                  "│                                                                │\n"
                  "│                    Selezionare uno dei modi                    │\n"
                  "│                                                                │\n"
                  "│                     1.  25 Righe monocr.                       │\n"
                  "│                     2.  25 Righe colore                        │\n"
                  "│                     3.  43 Righe (solo EGA)                    │\n"
                  "│                     4.  50 Righe (solo VGA)                    │\n"
                  "│                                                                │\n"
                  "╘════════════════════════════════════════════════════════════════╛");
    EXPECT_TRUE(AttrRun(10, 32, 17, 0x0E));
    EXPECT_TRUE(AttrRect(9, 11, 72, 18, 0x20));
    EXPECT_EQ(AttrAt(19, 73), 0x02);
    int bottom = Shell.Scheme.BottomRow;
    EXPECT_EQ(TextAt(bottom, 29, 23), "Premere ESC per uscire.");
    EXPECT_TRUE(AttrRun(bottom, 29, 23, 0x20));
    EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
    CloseBox();
  }
}

TEST_F(LayoutTest, ScreenOptionsChoices) {
  struct Case {
    int Adapter;
    void (*Start)();
    std::vector<uint16_t> Keys;
    const char* After;
    int Beeps;
  };
  const Case cases[] = {
      {9, SetColourLayout, KeyCodes({'3'}), "colour", 1},  // 43 rows on EGA only
      {3, SetLayout43, KeyCodes({'4'}), "43 rows", 1},
      {3, SetLayout43, KeyCodes({'2'}), "colour", 0},
      {9, SetLayout50, KeyCodes({'1'}), "mono", 0},
      {9, SetLayout50, KeyCodes({KeyEsc}), "50 rows", 0},
      {9, SetMonoLayout, KeyCodes({'4'}), "50 rows", 0},
      {9, SetMonoLayout, KeyCodes({'2'}), "colour", 0},
      {4, SetColourLayout, KeyCodes({'3'}), "43 rows", 0},
      {5, SetMonoLayout, KeyCodes({'3'}), "43 rows", 0},
      {1, SetColourLayout, KeyCodes({'3'}), "colour", 1},
      {1, SetColourLayout, KeyCodes({'4'}), "colour", 1},
      {7, SetMonoLayout, KeyCodes({'4'}), "mono", 1},
      {2, SetMonoLayout, KeyCodes({'2'}), "colour", 0},
      {9, SetColourLayout, KeyCodes({'x', '5', '0', KeyReturn, KeyF1, ' ', KeyUp, '1'}), "mono", 0},
  };
  for (const Case& c : cases) {
    Start(c.Adapter);
    SetAdapter(c.Adapter);
    c.Start();
    Backend.Keys = c.Keys;
    Backend.NextKey = 0;
    Backend.Tones.clear();
    std::string what = std::to_string(c.Adapter) + " " + LayoutName() + " key " +
                       std::to_string(c.Keys.back() & 0xFF);
    ShowLineCursor();
    ASSERT_EQ(RunProgram(ScreenOptions), -1) << what;
    EXPECT_EQ(LayoutName(), c.After) << what;
    EXPECT_EQ(Console.Screen.Rows, Shell.Scheme.BottomRow) << what;
    int beeps = 0;
    for (const ToneEvent& t : Backend.Tones) beeps += t.Hz == 440;
    EXPECT_EQ(beeps, c.Beeps) << what;
    EXPECT_EQ(KeysLeft(), 0u) << what;
    EXPECT_TRUE(Console.Windows.empty()) << what;
    EXPECT_EQ(Console.Screen.Cursor, CursorShape::Underline) << what;
  }
}

// A layout chosen in the options decides the adapter again from the terminal's present size: a
// window enlarged from 25 rows behaves as a viewer started at its new size (43 rows an EGA, 50 a
// VGA), and one shrunk below the layout refuses the larger layouts and can still go back to 25
// rows. Esc decides nothing; adapters the size did not choose (Hercules, MCGA) stay.
TEST_F(LayoutTest, ChosenLayoutFollowsTheTerminalsSize) {
  struct Case {
    int AtStart, Now;  // the adapter the terminal stood for at start, and stands for now
    void (*Start)();
    std::vector<uint16_t> Keys;
    const char* After;
    int Beeps;
    int AdapterAfter;
  };
  const Case cases[] = {
      {1, 3, SetColourLayout, KeyCodes({'3'}), "43 rows", 0, 3},  // 80x25 enlarged to 80x43
      {1, 3, SetColourLayout, KeyCodes({'4'}), "colour", 1, 3},   // an EGA has no 50 rows
      {1, 9, SetColourLayout, KeyCodes({'4'}), "50 rows", 0, 9},  // to 80x50: a VGA
      {1, 9, SetColourLayout, KeyCodes({'3'}), "colour", 1, 9},
      {3, 9, SetLayout43, KeyCodes({'4'}), "50 rows", 0, 9},
      {1, 3, SetColourLayout, KeyCodes({'2'}), "colour", 0, 3},   // any layout chosen decides
      {1, 3, SetColourLayout, KeyCodes({KeyEsc}), "colour", 0, 1},  // Esc does not
      {9, 1, SetLayout50, KeyCodes({'4'}), "50 rows", 1, 1},      // shrunk: refused, stays
      {9, 1, SetLayout50, KeyCodes({'2'}), "colour", 0, 1},       // and back to 25 rows
      {9, 3, SetLayout50, KeyCodes({'3'}), "43 rows", 0, 3},
      {7, 9, SetMonoLayout, KeyCodes({'4'}), "mono", 1, 7},       // the size never makes a Hercules
      {2, 9, SetMonoLayout, KeyCodes({'4'}), "mono", 1, 2},       // nor an MCGA, anything else
  };
  for (const Case& c : cases) {
    Start(c.AtStart);
    SetAdapter(c.AtStart);
    c.Start();
    Backend.Adapter = c.Now;
    Backend.Keys = c.Keys;
    Backend.NextKey = 0;
    Backend.Tones.clear();
    std::string what = std::to_string(c.AtStart) + " now " + std::to_string(c.Now) + " " + LayoutName() +
                       " key " + std::to_string(c.Keys.back() & 0xFF);
    ASSERT_EQ(RunProgram(ScreenOptions), -1) << what;
    EXPECT_EQ(LayoutName(), c.After) << what;
    EXPECT_EQ(Console.Screen.Rows, Shell.Scheme.BottomRow) << what;
    EXPECT_EQ(Console.Adapter, c.AdapterAfter) << what;
    int beeps = 0;
    for (const ToneEvent& t : Backend.Tones) beeps += t.Hz == 440;
    EXPECT_EQ(beeps, c.Beeps) << what;
  }
}

// A click on a mode's line is its digit; on "ESC" of the hint or outside the box, Esc; on the rest
// of the box, nothing. Each case by mouse and by keys.
TEST_F(LayoutTest, ScreenOptionsByMouse) {
  struct Case {
    const char* Name;
    std::vector<KeyItem> Mouse, Keys;
  };
  const Case cases[] = {
      {"25 rows monochrome", {Click(14, 29)}, {"1"}},
      {"25 rows colour", {Click(15, 52)}, {"2"}},
      {"43 rows beeps on a VGA", {Click(16, 40)}, {"3"}},
      {"50 rows", {DoubleClick(17, 35)}, {"4"}},
      {"ESC of the hint", {Click(25, 37)}, {KeyEsc}},
      {"outside the box", {Click(5, 5)}, {KeyEsc}},
      {"beside the lines, the title line and the frame",
       {Click(14, 28), Click(15, 53), Click(12, 40), Click(10, 40), WheelDown()},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ActionRun runs[2];
    std::string layout[2];
    for (int by = 0; by < 2; ++by) {
      runs[by] = RunAction(Backend, {}, by == 0 ? c.Mouse : c.Keys, {KeyEsc}, [&] {
        while (Window* w = PopWindow()) FreeWindow(w);
        Start(9);
        SetColourLayout();
        ScreenOptions();
      });
      layout[by] = LayoutName();
    }
    EXPECT_TRUE(SameRuns(runs[0], runs[1]));
    EXPECT_EQ(runs[0].Code, -1);
    EXPECT_EQ(layout[0], layout[1]);
  }
}

// Esc closes the dialog and leaves everything as it was but the cleared hint.
TEST_F(LayoutTest, ScreenOptionsEscRestoresTheScreen) {
  SetAdapter(9);
  SetLayout50();
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 80; ++c) SetCell(r, c, Cell{uint8_t('a' + c % 26), uint8_t(r + c)});
  ConsoleSnapshot before = TakeSnapshot();
  for (int c = 29; c < 29 + 23; ++c) before.Screen.Cells[49 * 80 + c - 1] = Cell{' ', 0x00};
  Keys({KeyEsc});
  ASSERT_EQ(RunProgram(ScreenOptions), -1);
  EXPECT_TRUE(SameAsSnapshot(before));
}

}  // namespace
