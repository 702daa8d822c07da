// The entry viewer: paging by the window's rows with beeps at both ends, the page-number title,
// keys that do nothing and keys that beep, the selection windows opened over the page.
#include "viewer/browser/entryview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "console/system.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

using Texts = std::vector<std::string>;

// The text window's rows show lines first.. of the text (blank past its end).
::testing::AssertionResult ShowsText(const Texts& lines, int first) {
  const WindowSpec& w = Shell.Scheme.TextWindow;
  int rows = w.Y2 - w.Y1 - 1;
  for (int i = 1; i <= rows; ++i) {
    int line = first + i - 1;
    std::string want = line <= static_cast<int>(lines.size()) ? lines[line - 1] : "";
    std::string got = TextAt(w.Y1 + i, 2, 78);
    if (got != " " + want + std::string(77 - want.size(), ' '))
      return ::testing::AssertionFailure() << "row " << i << " should hold line " << line << "\n"
                                           << ScreenDump();
    if (!want.empty() && !AttrRun(w.Y1 + i, 3, static_cast<int>(want.size()), 0x0F))
      return ::testing::AssertionFailure() << AttrDump(w.Y1 + i);
  }
  return ::testing::AssertionSuccess();
}

class EntryViewTest : public ScreenShotTest {
 protected:
  EntryRecord Entry;
  LineList Text, Refs, Index;
  bool Again = true;
  void SetUp() override {
    ScreenShotTest::SetUp();
    SetColourLayout();
    SetAdapter(9);
    Entry.Title = "Voce";
    Entry.FirstLine = 12;
    InitLineList(Text);
    InitLineList(Refs);
    Index = MakeLineList({"Alfa", "Beta", "Gamma"});
  }
  void TearDown() override {
    ClearLineList(Text);
    ClearLineList(Refs);
    ClearLineList(Index);
    ScreenShotTest::TearDown();
  }
  void Use(const Texts& text, const Texts& refs = {}) {
    ClearLineList(Text);
    ClearLineList(Refs);
    Text = MakeLineList(text);
    Refs = MakeLineList(refs);
  }
  void View() {
    ScriptRandom({345});
    ASSERT_EQ(RunProgram([&] { ViewEntry(Entry, Text, Refs, Index, Again); }), -1);
  }
};

TEST_F(EntryViewTest, PagingByTheWindowRows) {
  const uint16_t PD = KeyPgDn, PU = KeyPgUp, H = KeyHome, E = KeyEnd;
  struct Case {
    const char* Name;
    int Lines;
    std::vector<uint16_t> Moves;
    std::vector<int> FirstAfter;  // the first line shown after each move
    int Beeps;
  } cases[] = {
      {"empty entry", 0, {PD, PU}, {1, 1}, 2},
      {"exactly R lines", 21, {PD}, {1}, 1},
      {"R + 1 lines", 22, {PD, PU, PU}, {22, 1, 1}, 1},
      {"50 lines", 50, {PD, PD, PD, PU, PU, PU}, {22, 43, 43, 22, 1, 1}, 2},
      {"arrows and other extended keys", 50, {KeyDown, KeyUp, KeyIns, KeyF10, PD, KeyUp}, {1, 1, 1, 1, 22, 22}, 0},
      // Home and End: the first page and the one PgDn reaches last; a beep on the page shown.
      {"Home and End, empty entry", 0, {H, E}, {1, 1}, 2},
      {"Home and End, one line", 1, {E, H}, {1, 1}, 2},
      {"Home and End, exactly R lines", 21, {E, H}, {1, 1}, 2},
      {"Home and End, R + 1 lines", 22, {E, E, H, H}, {22, 22, 1, 1}, 2},
      {"Home and End, 50 lines", 50, {E, E, PU, H, H, PD, E, PD, H}, {43, 43, 22, 1, 1, 22, 43, 43, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetScript();
    Texts lines = Numbered(c.Lines);
    Use(lines);
    for (uint16_t k : c.Moves) Rec.Keys.push_back(k);
    Keys({KeyEsc});
    View();
    EXPECT_FALSE(Again);
    EXPECT_EQ(Entry.Title, "Voce");
    EXPECT_EQ(Beeps(Rec), c.Beeps);
    ASSERT_TRUE(ShowKey(0));
    EXPECT_TRUE(ShowsText(lines, 1));
    for (size_t i = 0; i < c.Moves.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(ShowKey(i + 1));
      EXPECT_TRUE(ShowsText(lines, c.FirstAfter[i]));
    }
    ShowLive();
  }
}

// End on 50 lines shows the last page, literally: lines 43 to 50 and blank rows under them (the
// other cases of Home and End are with those of paging above).
TEST_F(EntryViewTest, EndShowsTheLastPage) {
  Use(Numbered(50));
  Keys({KeyEnd, KeyEsc});
  View();
  ASSERT_TRUE(ShowKey(1));
  EXPECT_SCREEN(8, 1,
                "│ Riga 49  \n"
                "│ Riga 50  \n"
                "│          \n");
  EXPECT_SCREEN(2, 1, "│ Riga 43 ");
  EXPECT_TRUE(AttrRun(2, 3, 7, 0x0F));
}

// Left and Right outside a reading loop: no entry before or after, so both beep.
TEST_F(EntryViewTest, LeftAndRightBeepWithoutAHistory) {
  Use(Numbered(30));
  Keys({KeyLeft, KeyRight, KeyEsc});
  View();
  EXPECT_FALSE(Again);
  EXPECT_EQ(Beeps(Rec), 2);
  ASSERT_TRUE(ShowKey(2));
  EXPECT_TRUE(ShowsText(Numbered(30), 1));
}

// An entry of a million lines pages as fast as a short one: the count is kept with the list, a PgDn
// steps on from the page before, and a PgUp walks back from there, never over the list from its
// first line.
TEST_F(EntryViewTest, AMillionLinesPageWithoutAWalkOverThem) {
  constexpr int Lines = 1000000, Down = 2000, Up = 1000;
  const int rows = Shell.Scheme.TextWindow.Y2 - Shell.Scheme.TextWindow.Y1 - 1;
  Texts lines = Numbered(Lines);
  Use(lines);
  Rec.Keys.insert(Rec.Keys.end(), Down, KeyPgDn);
  Rec.Keys.insert(Rec.Keys.end(), Up, KeyPgUp);
  Keys({KeyEsc});
  ResetLineListCounters();
  auto start = std::chrono::steady_clock::now();
  View();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("a million lines: %d pages down and %d up in %.0f ms, %lld nodes passed on walks\n", Down, Up, ms,
              static_cast<long long>(LineListCounters.Passed));
  EXPECT_LT(ms / (Down + Up), 1.0) << "milliseconds a key";
  EXPECT_EQ(LineListCounters.Walks, 1 + Up);  // the first page, then each PgUp, two pages back
  EXPECT_LE(LineListCounters.Passed, static_cast<int64_t>(2 * rows) * Up);
  EXPECT_EQ(Beeps(Rec), 0);
  ASSERT_TRUE(ShowKey(Down));
  EXPECT_TRUE(ShowsText(lines, 1 + Down * rows));
  ASSERT_TRUE(ShowKey(Down + Up));
  EXPECT_TRUE(ShowsText(lines, 1 + (Down - Up) * rows));
}

// The letters a reader of less tries (/ n N q ?) among them: character keys keep their beep.
TEST_F(EntryViewTest, LettersDigitsAndPunctuationBeep) {
  Use(Numbered(30));
  Keys({"a", "Z", "7", ".", "/", "n", "N", "q", "?", KeyTab, KeyBackspace, KeyEsc});
  View();
  EXPECT_EQ(Beeps(Rec), 11);
  ASSERT_TRUE(ShowKey(11));
  EXPECT_TRUE(ShowsText(Numbered(30), 1));  // a letter is no search
}

TEST_F(EntryViewTest, WindowTitleKeyHelpAndFrame) {
  Use(Numbered(3));
  Keys({KeyEsc});
  View();
  ASSERT_TRUE(ShowKey(0));
  const std::string title = " Pag.120345 ";
  int col = 1 + (80 - static_cast<int>(title.size())) / 2;
  EXPECT_SCREEN(1, col, title);
  EXPECT_TRUE(AttrRun(1, col, static_cast<int>(title.size()), 0x02));
  EXPECT_EQ(CharAt(1, 1), "╒");
  EXPECT_EQ(CharAt(23, 80), "╛");
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
  EXPECT_SCREEN(25, 6, "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce");
  EXPECT_TRUE(AttrRun(25, 6, 4, 0x0E));   // key names in the title colour
  EXPECT_TRUE(AttrRun(25, 16, 14, 0x20)); // words in the body colour
  ShowLive();
  EXPECT_TRUE(AttrRun(25, 5, 71, 0x00));  // the line is cleared on the way out
  EXPECT_EQ(TextAt(1, 1, 80), std::string(80, ' '));
}

TEST_F(EntryViewTest, PageNumbers) {
  struct Case {
    int32_t FirstLine, R;
    const char* Title;
  } cases[] = {
      {0, 7, " Pag.7 "},
      {12, 345, " Pag.120345 "},
      {3, 9999, " Pag.39999 "},
      {214748, 3647, " Pag.2147483647 "},
      {214749, 0, " Pag.-2147477296 "},  // wraps in 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageTitle(PageNumberOf(c.FirstLine, c.R)), c.Title);
  }
  // Each opening draws afresh.
  Use(Numbered(2));
  Keys({KeyEsc, KeyEsc});
  ScriptRandom({11, 22});
  ASSERT_EQ(RunProgram([&] {
              ViewEntry(Entry, Text, Refs, Index, Again);
              ViewEntry(Entry, Text, Refs, Index, Again);
            }),
            -1);
  ASSERT_TRUE(ShowKey(0));
  EXPECT_NE(TextAt(1, 1, 80).find(" Pag.120011 "), std::string::npos);
  ASSERT_TRUE(ShowKey(1));
  EXPECT_NE(TextAt(1, 1, 80).find(" Pag.120022 "), std::string::npos);
}

TEST_F(EntryViewTest, ReferenceChosenEndsTheViewerWithItsTitle) {
  Use(Numbered(40), {"Zorn", "Ondessa", "Terra"});
  Keys({KeyPgDn, KeySpace, KeyDown, KeyDown, KeyReturn});
  View();
  EXPECT_TRUE(Again);
  EXPECT_EQ(Entry.Title, "Terra");
  EXPECT_EQ(Entry.FirstLine, 12);
  ASSERT_TRUE(ShowKey(2));  // the references window over the second page
  EXPECT_SCREEN(11, 3, "Zorn");
  EXPECT_SCREEN(25, 8, "Up, Dn, PgUp, PgDn, sposta il cursore, Return seleziona, Esc esce");
  EXPECT_SCREEN(20, 3, "Riga 40");  // the text page below the window
  ShowLive();
  EXPECT_EQ(Console.Windows.size(), 0u);
}

TEST_F(EntryViewTest, IndexChosenWithReturn) {
  Use(Numbered(5), {"Zorn"});
  Keys({KeyReturn, "g", KeyReturn});
  View();
  EXPECT_TRUE(Again);
  EXPECT_EQ(Entry.Title, "Gamma");
}

TEST_F(EntryViewTest, EscInASelectionWindowComesBackToTheSamePage) {
  Texts lines = Numbered(50);
  Use(lines, {"Zorn"});
  Keys({KeyPgDn, KeySpace, KeyEsc, KeyReturn, KeyDown, KeyEsc, KeyEsc});
  View();
  EXPECT_FALSE(Again);
  EXPECT_EQ(Entry.Title, "Voce");
  for (size_t k : {3u, 6u}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(ShowKey(k));
    EXPECT_TRUE(ShowsText(lines, 22));
    EXPECT_SCREEN(25, 6, "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce");
    ShowLive();
  }
}

TEST_F(EntryViewTest, NoReferencesWarnsAndStaysOnThePage) {
  Texts lines = Numbered(30);
  Use(lines);
  Keys({KeyPgDn, KeySpace, 'x', KeyEsc});
  View();
  EXPECT_FALSE(Again);
  EXPECT_EQ(Beeps(Rec), 0);
  ASSERT_TRUE(ShowKey(2));
  EXPECT_SCREEN(14, 27, "Non esistono riferimenti !");
  ASSERT_TRUE(ShowKey(3));
  EXPECT_TRUE(ShowsText(lines, 22));
}

TEST_F(EntryViewTest, FiftyRowLayoutPagesBy48) {
  SetLayout50();
  Texts lines = Numbered(100);
  Use(lines);
  Keys({KeyPgDn, KeyPgDn, KeyPgDn, KeyEsc});
  View();
  EXPECT_EQ(Beeps(Rec), 1);
  ASSERT_TRUE(ShowKey(1));
  EXPECT_TRUE(ShowsText(lines, 49));
  ASSERT_TRUE(ShowKey(2));
  EXPECT_TRUE(ShowsText(lines, 97));
}

// The mouse: each case is run by mouse and by the keys it stands for, and both runs must end the
// same way (again, title, beeps) and show the same screens after the action and at the end.
TEST_F(EntryViewTest, MouseDoesWhatItsKeysDo) {
  struct Case {
    const char* Name;
    std::vector<KeyItem> Before, Mouse, Keys;
  };
  const KeyItem PD = KeyPgDn, PU = KeyPgUp, D = KeyDown, Esc = KeyEsc, Return = KeyReturn;
  const Case cases[] = {
      {"the wheel down pages", {}, {WheelDown()}, {PD}},
      {"and beeps past the end", {}, {WheelDown(), WheelDown(), WheelDown()}, {PD, PD, PD}},
      {"the wheel up pages back", {PD}, {WheelUp()}, {PU}},
      {"and beeps on the first page", {}, {WheelUp()}, {PU}},
      {"PgDn of the key-help line", {}, {Click(25, 12)}, {PD}},
      {"PgUp of the key-help line", {PD}, {Click(25, 9)}, {PU}},
      {"a double click is one click", {}, {DoubleClick(25, 15)}, {PD}},
      {"Spazio opens the references", {PD}, {Click(25, 33)}, {KeySpace}},
      {"Return opens the index", {}, {Click(25, 55)}, {Return}},
      {"Esc ends the view", {}, {Click(25, 65)}, {Esc}},
      {"a reference read by clicks", {}, {Click(25, 30), DoubleClick(12, 5)},
       {KeySpace, D, Return}},
      {"the text, the frame and the words between the keys", {},
       {Click(5, 10), Click(1, 40), Click(25, 20), Click(25, 5), Click(25, 68)}, {}},
  };
  Texts lines = Numbered(50);
  Use(lines, {"Zorn", "Ondessa"});
  const TextScreen start = Console.Screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ActionRun runs[2];
    bool again[2];
    std::string title[2];
    for (int by = 0; by < 2; ++by) {
      runs[by] = RunAction(Rec, c.Before, by == 0 ? c.Mouse : c.Keys, {Esc, Esc}, [&] {
        SetScreen(start);
        Entry.Title = "Voce";
        ScriptRandom({345});
        ViewEntry(Entry, Text, Refs, Index, Again);
      });
      again[by] = Again;
      title[by] = Entry.Title;
    }
    EXPECT_TRUE(SameRuns(runs[0], runs[1]));
    EXPECT_EQ(runs[0].Code, -1);
    EXPECT_EQ(again[0], again[1]);
    EXPECT_EQ(title[0], title[1]);
  }
}

// In the 50-row layout the text window's frame covers the key-help line: nothing there to click.
TEST_F(EntryViewTest, HiddenKeyHelpLineIsNoTarget) {
  SetLayout50();
  Texts lines = Numbered(100);
  Use(lines);
  Keys({Click(50, 13), KeyEsc});
  View();
  EXPECT_EQ(Beeps(Rec), 0);
  ASSERT_TRUE(ShowKey(1));
  EXPECT_EQ(CharAt(50, 13), "═");
  EXPECT_TRUE(ShowsText(lines, 1));
}

}  // namespace
