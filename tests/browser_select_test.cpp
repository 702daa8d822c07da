// Selection windows: every movement rule as a table of lists, key scripts and the expected page,
// highlighted line and beeps; search by initial; Return, Esc and the empty list; the highlight
// colour by adapter; lists past 16 bits.
#include "ground/cp437.h"
#include "viewer/browser/select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/window.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

using Texts = std::vector<std::string>;

class SelectTest : public ScreenShotTest {
 protected:
  LineList List;
  EntryRecord Entry;
  bool Chosen = false;
  void SetUp() override {
    ScreenShotTest::SetUp();
    SetColourLayout();
    SetAdapter(9);
    Entry.Title = "prima";
    Entry.FirstLine = 1234;
  }
  void TearDown() override {
    ClearLineList(List);
    ScreenShotTest::TearDown();
  }
  void Run(const WindowSpec& spec) {
    ASSERT_EQ(RunProgram([&] { SelectTitle(Entry, List, spec, Chosen); }), -1);
  }
};

// The page shown in a window: lines T.. on its rows, line T + S - 1 in the highlight colour.
::testing::AssertionResult ShowsPage(const WindowSpec& w, const Texts& lines, int t, int s,
                                     uint8_t hi) {
  int rows = w.Y2 - w.Y1 - 1;
  int n = static_cast<int>(lines.size());
  for (int i = 1; i <= rows; ++i) {
    int row = w.Y1 + i;
    int line = t + i - 1;
    std::string want = line <= n ? lines[line - 1] : "";
    std::string got = TextAt(row, 3, 77);
    std::string padded = Cp437AsUtf8(want) + std::string(77 - want.size(), ' ');
    if (got != padded)
      return ::testing::AssertionFailure()
             << "row " << i << " shows \"" << got << "\", wanted line " << line << " \"" << want
             << "\"\n" << ScreenDump();
    uint8_t attr = (i == s) ? hi : 0x0F;
    if (!want.empty() && !AttrRun(row, 3, static_cast<int>(want.size()), attr))
      return ::testing::AssertionFailure() << "row " << i << " attributes: " << AttrDump(row);
  }
  return ::testing::AssertionSuccess();
}

struct MoveCase {
  const char* Name;
  Texts Lines;
  std::vector<uint16_t> Moves;
  int T, S;   // the page's first line and the highlighted row after the moves
  int Beeps;
};

TEST_F(SelectTest, MovementRulesInTheReferencesWindow) {
  const uint16_t U = KeyUp, D = KeyDown, PD = KeyPgDn, PU = KeyPgUp;
  std::vector<MoveCase> cases = {
      {"3 lines: two Downs reach line 3", Numbered(3), {D, D}, 1, 3, 0},
      {"3 lines: a third Down beeps", Numbered(3), {D, D, D}, 1, 3, 1},
      {"3 lines: PgDn to the last line", Numbered(3), {PD}, 1, 3, 0},
      {"3 lines: PgDn then PgUp", Numbered(3), {PD, PU}, 1, 1, 0},
      {"Up at line 1 beeps", Numbered(3), {U}, 1, 1, 1},
      {"20 lines: seven Downs scroll one line", Numbered(20), {D, D, D, D, D, D, D}, 2, 7, 0},
      {"20 lines: then PgDn", Numbered(20), {D, D, D, D, D, D, D, PD}, 9, 7, 0},
      {"20 lines: a second PgDn ends on line 20", Numbered(20), {D, D, D, D, D, D, D, PD, PD}, 14, 7, 0},
      {"20 lines: a third PgDn beeps", Numbered(20), {D, D, D, D, D, D, D, PD, PD, PD}, 14, 7, 1},
      {"Down at line N beeps", Numbered(20), {D, D, D, D, D, D, D, PD, PD, D}, 14, 7, 1},
      {"Up scrolls down at the top row", Numbered(20), {D, D, D, D, D, D, D, PD, U, U, U, U, U, U, U}, 8, 1, 0},
      {"PgUp on the first page, line 4", Numbered(20), {D, D, D, PU}, 1, 1, 0},
      {"PgUp at line 1 beeps", Numbered(20), {PU}, 1, 1, 1},
      {"PgUp a page up, same row", Numbered(20), {D, D, D, D, D, D, D, PD, PU}, 2, 7, 0},
      {"PgUp to the first page when no line lies R above", Numbered(20),
       {D, D, D, D, D, D, D, U, U, U, U, U, U, PU}, 1, 1, 0},
      // Line 9 on row 7 of a page from line 3: line 2 lies R above, but a page moved by R would
      // start before line 1. The first page shows, with line 2 highlighted.
      {"PgUp where the page cannot move up by R", Numbered(20), {D, D, D, D, D, D, D, D}, 3, 7, 0},
      {"  ... then PgUp", Numbered(20), {D, D, D, D, D, D, D, D, PU}, 1, 2, 0},
      {"10 lines: PgDn a full page", Numbered(10), {PD}, 8, 1, 0},
      {"10 lines: PgDn to the last line on the page", Numbered(10), {PD, PD}, 8, 3, 0},
      {"10 lines: PgDn from row 5 shows the last page", Numbered(10), {D, D, D, D, PD}, 4, 7, 0},
      {"12 lines: PgDn to the bottom row", Numbered(12), {D, D, D, D, D, D, PD}, 6, 7, 0},
      {"keys that do nothing", Numbered(20),
       {D, KeyLeft, KeyRight, KeyHome, KeyEnd, KeyF9, KeyIns, KeyDel, KeyOfChar('5'),
        KeyOfChar('.'), KeyOfChar(','), KeyOfChar('#'), KeySpace, KeyTab, KeyBackspace},
       1, 2, 0},
  };
  const WindowSpec& w = Shell.Scheme.RefsWindow;
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetScript();
    ClearLineList(List);
    List = MakeLineList(c.Lines);
    for (uint16_t k : c.Moves) Rec.Keys.push_back(k);
    Keys({KeyEsc});
    Run(w);
    EXPECT_FALSE(Chosen);
    EXPECT_EQ(Beeps(Rec), c.Beeps);
    ASSERT_TRUE(ShowKey(c.Moves.size()));  // the screen before Esc was read
    EXPECT_TRUE(ShowsPage(w, c.Lines, c.T, c.S, 0x1F));
    ShowLive();
  }
}

// Down and Up keys that bring the window to page start t with row s highlighted, in a window of
// r rows (the list must reach line t + r - 1). The test checks the page they reach on the screen.
std::vector<uint16_t> MovesTo(int t, int s, int r) {
  std::vector<uint16_t> keys;
  if (t == 1) {
    keys.assign(s - 1, KeyDown);
  } else {
    keys.assign(t + r - 2, KeyDown);  // row r reached, then one line scrolled in per key
    keys.insert(keys.end(), r - s, KeyUp);
  }
  return keys;
}

// PgDn and PgUp where the line R below or above the highlighted one is exactly the last or the
// first line, one short of it, or one past it, in both windows (R = 7 and 16 in the 25-row
// layout). From page start T0 with row S0 highlighted (checked on the screen first), one key.
TEST_F(SelectTest, PageKeyBoundariesInBothWindows) {
  struct Case {
    const char* Name;
    bool Index;  // the index window (16 rows), else the references window (7 rows)
    int N, T0, S0;
    uint16_t Key;
    int T, S, Beeps;
  };
  const uint16_t PD = KeyPgDn, PU = KeyPgUp;
  const Case cases[] = {
      // PgDn: line T0 + S0 - 1 + R against N.
      {"refs PgDn: the line R below is the last", false, 8, 1, 1, PD, 8, 1, 0},
      {"refs PgDn: the line R below is one short of the last", false, 9, 1, 1, PD, 8, 1, 0},
      {"refs PgDn: one past the last, the last on this page", false, 7, 1, 1, PD, 1, 7, 0},
      {"refs PgDn: one past the last, the last below this page", false, 9, 1, 3, PD, 3, 7, 0},
      {"refs PgDn: the line R below is the last, from a scrolled page", false, 15, 5, 4, PD, 12, 4, 0},
      {"refs PgDn: one past the last, from a scrolled page", false, 14, 5, 4, PD, 8, 7, 0},
      {"refs PgDn: one line above the last", false, 8, 2, 6, PD, 2, 7, 0},
      {"refs PgDn: on the last line beeps", false, 8, 2, 7, PD, 2, 7, 1},
      {"index PgDn: the line R below is the last", true, 17, 1, 1, PD, 17, 1, 0},
      {"index PgDn: the line R below is one short of the last", true, 18, 1, 1, PD, 17, 1, 0},
      {"index PgDn: one past the last, the last on this page", true, 16, 1, 1, PD, 1, 16, 0},
      {"index PgDn: one past the last, the last below this page", true, 18, 1, 3, PD, 3, 16, 0},
      {"index PgDn: the line R below is the last, from a scrolled page", true, 25, 3, 7, PD, 19, 7, 0},
      {"index PgDn: on the last line beeps", true, 17, 2, 16, PD, 2, 16, 1},
      // PgUp: line T0 + S0 - 1 - R against 1, and T0 - R against 1.
      {"refs PgUp: the line R above is the first", false, 20, 8, 1, PU, 1, 1, 0},
      {"refs PgUp: the line R above is the second", false, 20, 9, 1, PU, 2, 1, 0},
      {"refs PgUp: no line R above", false, 20, 7, 1, PU, 1, 1, 0},
      {"refs PgUp: a page up keeps the row", false, 20, 9, 4, PU, 2, 4, 0},
      {"refs PgUp: the page starts R below line 1", false, 20, 8, 5, PU, 1, 5, 0},
      {"refs PgUp: the page would start above line 1", false, 20, 7, 5, PU, 1, 4, 0},
      {"refs PgUp: on the first page", false, 20, 1, 5, PU, 1, 1, 0},
      {"refs PgUp: on line 1 beeps", false, 20, 1, 1, PU, 1, 1, 1},
      {"index PgUp: the line R above is the first", true, 40, 17, 1, PU, 1, 1, 0},
      {"index PgUp: the line R above is the second", true, 40, 18, 1, PU, 2, 1, 0},
      {"index PgUp: no line R above", true, 40, 16, 1, PU, 1, 1, 0},
      {"index PgUp: a page up keeps the row", true, 40, 18, 4, PU, 2, 4, 0},
      {"index PgUp: the page would start above line 1", true, 40, 16, 5, PU, 1, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const WindowSpec& w = c.Index ? Shell.Scheme.IndexWindow : Shell.Scheme.RefsWindow;
    const int rows = c.Index ? 16 : 7;
    ASSERT_EQ(w.Y2 - w.Y1 - 1, rows);
    ResetScript();
    ClearLineList(List);
    Texts lines = Numbered(c.N);
    List = MakeLineList(lines);
    std::vector<uint16_t> moves = MovesTo(c.T0, c.S0, rows);
    for (uint16_t k : moves) Rec.Keys.push_back(k);
    Keys({c.Key, KeyEsc});
    Run(w);
    ASSERT_TRUE(ShowKey(moves.size()));  // before the page key
    ASSERT_TRUE(ShowsPage(w, lines, c.T0, c.S0, 0x1F)) << "the start";
    ASSERT_EQ(Beeps(Rec), c.Beeps);
    ASSERT_TRUE(ShowKey(moves.size() + 1));  // after it
    EXPECT_TRUE(ShowsPage(w, lines, c.T, c.S, 0x1F));
    ShowLive();
  }
}

// Moves that stay on the page fetch only the newly highlighted line; a redraw would fetch a
// whole page. Counted against a run that only opens the window and leaves it.
TEST_F(SelectTest, MovesWithinThePageRedrawNothing) {
  struct Case {
    const char* Name;
    int Lines;
    std::vector<uint16_t> Moves;
    int64_t Steps, Walks;  // fetches beyond opening the window
  } cases[] = {
      {"3 lines: PgDn to line 3, PgUp to line 1", 3, {KeyPgDn, KeyPgUp}, 0, 2},
      {"line 4 on the first page, PgUp", 20, {KeyDown, KeyDown, KeyDown, KeyPgUp}, 3, 1},
      {"Down and Up", 20, {KeyDown, KeyUp}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearLineList(List);
    List = MakeLineList(Numbered(c.Lines));
    ResetScript();
    Keys({KeyEsc});
    ResetLineListCounters();
    Run(Shell.Scheme.RefsWindow);
    LineListStats base = LineListCounters;
    ResetScript();
    for (uint16_t k : c.Moves) Rec.Keys.push_back(k);
    Keys({KeyEsc});
    ResetLineListCounters();
    Run(Shell.Scheme.RefsWindow);
    EXPECT_EQ(LineListCounters.Steps - base.Steps, c.Steps);
    EXPECT_EQ(LineListCounters.Walks - base.Walks, c.Walks);
  }
}

TEST_F(SelectTest, SearchByInitialLetter) {
  const Texts abd = {"Alfa", "Beta", "Delta"};
  struct Case {
    const char* Typed;
    int T, S, Beeps;
  } cases[] = {
      {"b", 2, 1, 0}, {"B", 2, 1, 0}, {"c", 1, 1, 1}, {"C", 1, 1, 1},
      {"D", 3, 1, 0},  // the last line alone on row 1
      {"z", 1, 1, 1}, {"a", 1, 1, 0}, {"dA", 1, 1, 0}, {"Dc", 3, 1, 1},
  };
  const WindowSpec& w = Shell.Scheme.RefsWindow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    ResetScript();
    ClearLineList(List);
    List = MakeLineList(abd);
    Keys({c.Typed, KeyEsc});
    Run(w);
    EXPECT_EQ(Beeps(Rec), c.Beeps);
    ASSERT_TRUE(ShowKey(std::string(c.Typed).size()));
    EXPECT_TRUE(ShowsPage(w, abd, c.T, c.S, 0x1F));
    ShowLive();
  }
}

TEST_F(SelectTest, SearchComparesUpperCasedInitialsInByteOrder) {
  // Lower-case and accented initials: "é" (82h) lies after every letter.
  const Texts lines = {"#", "alfa", "Bravo", "charlie", "\x82toile"};
  List = MakeLineList(lines);
  Keys({"C", KeyEsc});
  Run(Shell.Scheme.IndexWindow);
  ASSERT_TRUE(ShowKey(1));
  EXPECT_TRUE(ShowsPage(Shell.Scheme.IndexWindow, lines, 4, 1, 0x1F));
}

// The letter jump reads only the page it shows: on an index of 260,000 packed titles, ten thousand to each
// initial A to Z, a jump to "M" or "Z" fetches the R lines of the new page and the highlighted line
// again, none between the first page and the target; a refused letter fetches only the highlight.
TEST_F(SelectTest, LetterJumpReadsOnlyThePageItShows) {
  InitPackedLineList(List);
  const int32_t perLetter = 10000;
  for (char c = 'A'; c <= 'Z'; ++c)
    for (int32_t i = 0; i < perLetter; ++i) AppendLine(List, std::string(1, c) + std::to_string(100000 + i));
  const WindowSpec& w = Shell.Scheme.IndexWindow;
  const int32_t r = w.Y2 - w.Y1 - 1;
  struct Case {
    const char* Typed;
    int32_t Target;  // 0: refused
  } cases[] = {{"m", 12 * perLetter + 1}, {"Z", 25 * perLetter + 1}, {"a", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    ResetScript();
    Keys({c.Typed, KeyEsc});
    ResetLineListCounters();
    Run(w);
    EXPECT_EQ(Beeps(Rec), 0);
    EXPECT_EQ(LineListCounters.Fetches, 2 * (r + 1));  // the first page, then the target's
    EXPECT_EQ(LineListCounters.Lowest, 1);
    EXPECT_EQ(LineListCounters.Highest, std::max(r, c.Target + r - 1));
  }
  ClearLineList(List);
  InitPackedLineList(List);
  for (const char* t : {"Alfa", "Beta", "Delta", "banana", "\x82toile"}) AppendLine(List, t);
  ResetScript();
  Keys({"c", KeyEsc});
  ResetLineListCounters();
  Run(w);
  EXPECT_EQ(Beeps(Rec), 1);
  EXPECT_EQ(LineListCounters.Fetches, (5 + 1) + 1);  // the first page, then the highlight again
  EXPECT_EQ(LineListCounters.Highest, 5);
}

// The mouse: each case is run by mouse and by the keys it stands for, and both runs must end the
// same way (chosen, title, beeps) and show the same screens after the action and at the end.
TEST_F(SelectTest, MouseDoesWhatItsKeysDo) {
  struct Case {
    const char* Name;
    int Lines;
    bool Index;  // the index window (16 rows), else the references window (7 rows, rows 10-18)
    std::vector<KeyItem> Before, Mouse, Keys;
  };
  const KeyItem U = KeyUp, D = KeyDown, PD = KeyPgDn, Return = KeyReturn, Esc = KeyEsc;
  auto downs = [&](int n, std::vector<KeyItem> then = {}) {
    std::vector<KeyItem> k(n, D);
    k.insert(k.end(), then.begin(), then.end());
    return k;
  };
  const Case cases[] = {
      {"a line below the highlight", 20, false, {}, {Click(14, 10)}, {D, D, D}},
      {"a line above it", 20, false, {D, D, D, D}, {Click(12, 70)}, {U, U, U}},
      {"the highlighted line is read", 20, false, {D}, {Click(12, 3)}, {Return}},
      {"a second click reads the line", 20, false, {}, {Click(14, 10), Click(14, 60)},
       {D, D, D, Return}},
      {"a double click reads it", 20, false, {}, {DoubleClick(15, 3)}, {D, D, D, D, Return}},
      {"a double click on the highlighted line", 20, false, {D}, {DoubleClick(12, 3)}, {Return}},
      {"a line after single-line scrolling", 20, false, {D, D, D, D, D, D, D, D}, {Click(11, 2)},
       {U, U, U, U, U, U}},
      {"the wheel moves the highlight", 20, false, {}, {WheelDown(), WheelDown()}, {D, D}},
      {"and scrolls at the bottom row", 20, false, {D, D, D, D, D, D}, {WheelDown()}, {D}},
      {"the wheel up on line 1 beeps", 20, false, {}, {WheelUp()}, {U}},
      {"the wheel down on the last line beeps", 3, false, {D, D}, {WheelDown()}, {D}},
      {"a row past the list's end", 3, false, {}, {Click(15, 10)}, {}},
      {"the frame", 20, false, {}, {Click(10, 40), Click(14, 1), Click(18, 80)}, {}},
      {"outside the window is Esc", 20, false, {D}, {Click(5, 40)}, {Esc}},
      {"PgDn of the key-help line", 20, false, {}, {Click(25, 22)}, {PD}},
      {"Dn of the key-help line", 20, false, {}, {Click(25, 13)}, {D}},
      {"Return of the key-help line", 20, false, {D}, {Click(25, 52)}, {Return}},
      {"Esc of the key-help line", 20, false, {D}, {Click(25, 65)}, {Esc}},
      {"words between the key names", 20, false, {}, {Click(25, 30), Click(25, 11)}, {}},
      {"a line of the index window", 30, true, {}, {Click(6, 10)}, {D, D}},
      {"past the index window's last row", 30, true, {}, {Click(21, 10)}, {Esc}},
      // The last text row of each window: row 17 of the references (its 7th line), row 19 of the
      // index (its 16th).
      {"the references window's last text row", 20, false, {}, {Click(17, 10)}, downs(6)},
      {"a double click there reads it", 20, false, {}, {DoubleClick(17, 40)}, downs(6, {Return})},
      {"the index window's last text row", 30, true, {}, {Click(19, 10)}, downs(15)},
      {"a double click there reads it", 30, true, {}, {DoubleClick(19, 40)}, downs(15, {Return})},
  };
  const TextScreen start = Console.Screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearLineList(List);
    List = MakeLineList(Numbered(c.Lines));
    const WindowSpec& w = c.Index ? Shell.Scheme.IndexWindow : Shell.Scheme.RefsWindow;
    ActionRun runs[2];
    bool chosen[2];
    std::string title[2];
    for (int by = 0; by < 2; ++by) {
      runs[by] = RunAction(Rec, c.Before, by == 0 ? c.Mouse : c.Keys, {Esc}, [&] {
        SetScreen(start);
        Entry.Title = "prima";
        SelectTitle(Entry, List, w, Chosen);
      });
      chosen[by] = Chosen;
      title[by] = Entry.Title;
    }
    EXPECT_TRUE(SameRuns(runs[0], runs[1]));
    EXPECT_EQ(runs[0].Code, -1);
    EXPECT_EQ(chosen[0], chosen[1]);
    EXPECT_EQ(title[0], title[1]);
  }
}

TEST_F(SelectTest, ReturnChoosesTheHighlightedLine) {
  List = MakeLineList(Numbered(30));
  Keys({KeyDown, KeyPgDn, KeyReturn});
  Run(Shell.Scheme.IndexWindow);  // 16 rows
  EXPECT_TRUE(Chosen);
  EXPECT_EQ(Entry.Title, "Riga 18");
  EXPECT_EQ(Entry.FirstLine, 1234);  // never touched
}

TEST_F(SelectTest, EscRestoresTheScreenAndLeavesTheEntry) {
  for (int r = 1; r <= 25; ++r) WriteAt(std::string(80, static_cast<char>('a' + r % 26)), r, 1, 0x17);
  ClearListKeys();  // the key-help line comes off as black blanks
  ConsoleSnapshot before = TakeSnapshot();
  List = MakeLineList(Numbered(20));
  Keys({KeyDown, KeyDown, KeyPgDn, KeyEsc});
  Run(Shell.Scheme.RefsWindow);
  EXPECT_FALSE(Chosen);
  EXPECT_EQ(Entry.Title, "prima");
  EXPECT_TRUE(SameAsSnapshot(before));
}

TEST_F(SelectTest, WindowFrameCaptionAndKeyHelp) {
  List = MakeLineList(Numbered(3));
  Keys({KeyEsc});
  Run(Shell.Scheme.IndexWindow);
  ASSERT_TRUE(ShowKey(0));
  EXPECT_EQ(CharAt(3, 1), "╒");
  EXPECT_EQ(CharAt(20, 80), "╛");
  EXPECT_NE(TextAt(3, 1, 80).find(" Indice "), std::string::npos);
  EXPECT_SCREEN(25, 8, "Up, Dn, PgUp, PgDn, sposta il cursore, Return seleziona, Esc esce");
  ShowLive();
  EXPECT_EQ(TextAt(25, 8, 68), std::string(68, ' '));
  EXPECT_TRUE(AttrRun(25, 8, 68, 0x00));
}

TEST_F(SelectTest, EmptyListWarnsAndOpensNoWindow) {
  InitLineList(List);
  Keys({'x'});
  Run(Shell.Scheme.RefsWindow);
  EXPECT_FALSE(Chosen);
  EXPECT_EQ(Entry.Title, "prima");
  ASSERT_TRUE(ShowKey(0));
  EXPECT_SCREEN(12, 25, "╒════════ ATTENZIONE ═════════╕");
  EXPECT_SCREEN(14, 27, "Non esistono riferimenti !");
  EXPECT_SCREEN(25, 29, "Premere un tasto per uscire.");
  EXPECT_EQ(TextAt(10, 1, 80), std::string(80, ' '));  // no references window behind it
  EXPECT_EQ(Console.Windows.size(), 0u);
  ShowLive();
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(SelectTest, HighlightColourByAdapter) {
  struct Case {
    int16_t Adapter;
    uint8_t Attr;
  } cases[] = {{1, 0xF0}, {2, 0xF0}, {5, 0xF0}, {7, 0xF0}, {3, 0x1F}, {4, 0x1F}, {9, 0x1F}, {-2, 0x1F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Adapter);
    ResetScript();
    SetAdapter(c.Adapter);
    ClearLineList(List);
    List = MakeLineList(Numbered(3));
    Keys({KeyDown, KeyEsc});
    Run(Shell.Scheme.RefsWindow);
    ASSERT_TRUE(ShowKey(1));
    EXPECT_TRUE(ShowsPage(Shell.Scheme.RefsWindow, Numbered(3), 1, 2, c.Attr));
    ShowLive();
  }
  // A Hercules screen maps the highlight through the monochrome rules: reverse video.
  Start(7);
  ResetScript();
  SetMonoLayout();
  SetAdapter(7);
  Keys({KeyEsc});
  Run(Shell.Scheme.RefsWindow);
  ASSERT_TRUE(ShowKey(0));
  EXPECT_TRUE(AttrRun(11, 3, 6, 0x70));
  EXPECT_TRUE(AttrRun(12, 3, 6, 0x0F));
}

TEST_F(SelectTest, ListsPast16BitsPageAndSearch) {
  SetLayout50();  // the index window has 26 rows
  const WindowSpec& w = Shell.Scheme.IndexWindow;
  Texts lines;
  for (int i = 1; i <= 40000; ++i) lines.push_back("A" + std::to_string(i));
  for (int i = 40001; i <= 70000; ++i) lines.push_back("B" + std::to_string(i));
  List = MakeLineList(lines);
  Keys({"b", KeyPgDn, KeyDown, KeyPgUp, "b", KeyUp, KeyReturn});
  Run(w);
  ASSERT_TRUE(ShowKey(1));
  EXPECT_TRUE(ShowsPage(w, lines, 40001, 1, 0x1F));
  ASSERT_TRUE(ShowKey(2));
  EXPECT_TRUE(ShowsPage(w, lines, 40027, 1, 0x1F));
  ASSERT_TRUE(ShowKey(4));
  EXPECT_TRUE(ShowsPage(w, lines, 40001, 2, 0x1F));
  ASSERT_TRUE(ShowKey(6));
  EXPECT_TRUE(ShowsPage(w, lines, 40000, 1, 0x1F));
  ShowLive();
  EXPECT_TRUE(Chosen);
  EXPECT_EQ(Entry.Title, "A40000");
}

TEST_F(SelectTest, ShowListPageWritesOnePage) {
  List = MakeLineList(Numbered(5));
  Window* w = nullptr;
  ASSERT_TRUE(BuildWindow(w, {1, 10, 80, 18, 0x00, 0x0E, 0x4E, true, true, true, ""}));
  ASSERT_TRUE(PushWindow(w));
  WriteInWindow("sporco", 7, 10, 0x07);
  LineList view = List;
  ShowListPage(view, 7, 4);
  EXPECT_SCREEN(11, 3, "Riga 4");
  EXPECT_SCREEN(12, 3, "Riga 5");
  EXPECT_EQ(TextAt(13, 2, 78), std::string(78, ' '));
  EXPECT_EQ(TextAt(17, 2, 78), std::string(78, ' '));  // the old text is cleared
  EXPECT_TRUE(AttrRun(11, 3, 6, 0x0F));
  EXPECT_EQ(List.Current, List.Last);  // the owner's cursor did not move
  FreeWindow(PopWindow());
}

}  // namespace
