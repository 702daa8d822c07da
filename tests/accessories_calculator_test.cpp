// The calculator through the headless console: key scripts in, the display field and memory sign
// read off the virtual screen after every key; the face compared cell by cell for 25 and 50 rows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/window.h"
#include "ground/cp437.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "viewer/accessories/calculator.h"
#include "viewer/shell/layout.h"

namespace {

uint16_t KeyOfToken(const std::string& t) {
  static const std::map<std::string, uint16_t> named = {
      {"Ret", KeyReturn}, {"Esc", KeyEsc}, {"Right", KeyRight}, {"Left", KeyLeft},
      {"Up", KeyUp},      {"Del", KeyDel}, {"F9", KeyF9},       {"CtrlLeft", KeyCtrlLeft},
      {"Home", KeyHome},  {"F1", KeyF1}, {"ShiftF8", KeyShiftF8}};
  if (t.size() == 1) return KeyOfChar(static_cast<uint8_t>(t[0]));
  return named.at(t);
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

class CalculatorTest : public HeadlessTest {
 protected:
  int Rows = 25;
  int Adapter = 9;

  void SetUp() override {
    HeadlessTest::SetUp();
    ResetCalculator();
  }
  // A script that ran dry leaves the calculator's box open: it is the test's to free.
  void TearDown() override {
    while (Window* w = PopWindow()) FreeWindow(w);
    HeadlessTest::TearDown();
  }

  // A fresh console in the layout of Rows, with the script given; boxes left open by a script that
  // ran dry are taken down first.
  void Fresh(const std::vector<std::string>& tokens) {
    while (Window* w = PopWindow()) FreeWindow(w);
    Backend.Keys.clear();
    Backend.KeyDelays.clear();
    Backend.NextKey = 0;
    for (const auto& t : tokens) Backend.Keys.push_back(KeyOfToken(t));
    Start(Adapter);
    if (Adapter == 7) SetMonoLayout();
    else if (Rows == 50) SetLayout50();
    else SetColourLayout();
  }
  // Runs the calculator on the script: -1 when it closed, HeadlessKeysExhausted when it was still
  // open as the keys ran out (its box then still on the screen).
  int Run(const std::vector<std::string>& tokens) {
    Fresh(tokens);
    return RunProgram(RunCalculator);
  }

  int Top() const { return Shell.Scheme.BottomRow / 2 - 8; }  // the box's top frame row
  // Absolute position of an interior cell of the calculator's box.
  int Row(int r) const { return Top() + r; }
  static int Col(int c) { return 21 + c; }

  // The display field, trimmed, followed by " M" when the memory sign shows.
  std::string Display() const {
    std::string d = Trim(TextAt(Row(2), Col(4), 25));
    const std::string sign = CharAt(Row(3), Col(27));
    if (sign == "M") d += " M";
    else if (sign != " ") d += " ?";
    return d;
  }
};

struct CalcCase {
  const char* Name;
  std::vector<std::string> Keys;
  std::vector<std::string> Shown;  // the display after each key; "closed" after the closing Esc
};
void PrintTo(const CalcCase& c, std::ostream* os) { *os << c.Name; }

// The display after each key is read when the script stops right after that key.
const CalcCase CalcCases[] = {
    {"TypingThenAddThenReturn", {"1", "2", "+", "3", "Ret"},
     {"1.0000", "12.0000", "12.0000", "3.0000", "42.0000"}},
    {"ReturnAsksForTheNextNumberAtOnce", {"1", "Ret", "5", "-", "Ret"},
     {"1.0000", "1.0000", "5.0000", "42.0000", "42.0000"}},
    {"EveryOperatorYields42", {"6", "*", "7", "Ret", "8", "/", "0", "Ret"},
     {"6.0000", "6.0000", "7.0000", "42.0000", "8.0000", "42.0000", "0.0000", "42.0000"}},
    {"PercentThenDigitsIgnored", {"5", "%", "7", "8", "+", "9"},
     {"5.0000", "42.0000", "42.0000", "42.0000", "42.0000", "9.0000"}},
    {"SignAtTheStartThenDigitsIgnored", {"S", "3", "s", "4"},
     {"42.0000", "42.0000", "42.0000", "42.0000"}},
    {"MemoryPlusClearAndRecall", {"4", "M", "+", "M", "R", "M", "C", "M", "R"},
     {"4.0000", "4.0000", "4.0000 M", "4.0000 M", "42.0000 M", "42.0000 M", "42.0000", "42.0000",
      "0.0000"}},
    {"MemoryMinusStores42", {"M", "-", "M", "r"}, {"0.0000", "0.0000 M", "0.0000 M", "42.0000 M"}},
    {"MemoryWithAnotherKeyDoesNothingThenWaits", {"6", "M", "X", "7", "M", "Z", "8"},
     {"6.0000", "6.0000", "6.0000", "6.0000", "6.0000", "6.0000", "6.0000"}},
    {"MemoryDuringTheSecondNumberThenWaits", {"M", "+", "%", "+", "5", "M", "R", "6"},
     {"0.0000", "0.0000 M", "42.0000 M", "42.0000 M", "5.0000 M", "5.0000 M", "42.0000 M",
      "42.0000 M"}},
    {"The26thCharacterIsDropped",
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
      "0", "0", "0", "0", "0", "1", "2", "3", "+", "4"},
     {"0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000",
      "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000",
      "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "1.0000", "1.0000", "1.0000",
      "1.0000", "4.0000"}},
    {"PointOnEmptyEntryAndSecondPointIgnored", {".", "5", ".", "2", "5"},
     {"0.0000", "0.5000", "0.5000", "0.5200", "0.5250"}},
    {"TextEndingInThePointShowsZero", {"1", "2", ".", "3"},
     {"1.0000", "12.0000", "0.0000", "12.3000"}},
    {"RoundedToFourDecimals", {"2", ".", "0", "0", "0", "0", "5", "+", "1", ".", "2", "3", "4", "5", "6"},
     {"2.0000", "0.0000", "2.0000", "2.0000", "2.0000", "2.0000", "2.0000", "2.0000", "1.0000",
      "0.0000", "1.2000", "1.2300", "1.2340", "1.2345", "1.2346"}},
    {"EBlanksTheDisplayAndStartsAgain", {"1", "2", "E", "3", ".", "e", "."},
     {"1.0000", "12.0000", "", "3.0000", "0.0000", "", "0.0000"}},
    {"AfterEAnEmptyEntryKeepsItsLastValue", {"7", "E", "M", "X", "M", "X"},
     {"7.0000", "", "", "", "", "7.0000"}},
    {"CStartsAfresh", {"9", "C", "4", "+", "1", "c", "5"},
     {"9.0000", "0.0000", "4.0000", "4.0000", "1.0000", "0.0000", "5.0000"}},
    {"EqualsKeyDoesNothing", {"3", "=", "4", "=", "Ret"},
     {"3.0000", "3.0000", "34.0000", "34.0000", "34.0000"}},
    {"OtherKeysIgnored", {"Up", "1", "Left", "q", "Home", "2", "F1", "ShiftF8", "3"},
     {"0.0000", "1.0000", "1.0000", "1.0000", "1.0000", "12.0000", "12.0000", "12.0000", "123.0000"}},
    {"RightActsAsM", {"4", "Right", "+"}, {"4.0000", "4.0000", "4.0000 M"}},
    {"DeleteActsAsS", {"5", "Del", "6"}, {"5.0000", "42.0000", "42.0000"}},
    {"F9ActsAsC", {"5", "F9", "6"}, {"5.0000", "0.0000", "6.0000"}},
    {"CtrlLeftActsAsS", {"5", "CtrlLeft"}, {"5.0000", "42.0000"}},
    {"EscInsideAMemoryOperationSelectsNothing", {"M", "Esc", "5", "M", "Esc", "Esc"},
     {"0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "closed"}},
    {"EscFromTheFirstEntry", {"1", "Esc"}, {"1.0000", "closed"}},
    {"EscFromTheSecondNumber", {"1", "+", "2", "Esc"}, {"1.0000", "1.0000", "2.0000", "closed"}},
    {"EscWhileWaitingForACommand", {"%", "7", "Esc"}, {"42.0000", "42.0000", "closed"}},
};

class CalculatorKeys : public CalculatorTest, public ::testing::WithParamInterface<CalcCase> {};

TEST_P(CalculatorKeys, DisplayAfterEachKey) {
  const CalcCase& c = GetParam();
  ASSERT_EQ(c.Keys.size(), c.Shown.size());
  ASSERT_EQ(Run({}), HeadlessKeysExhausted);
  EXPECT_EQ(Display(), "0.0000");
  for (size_t n = 1; n <= c.Keys.size(); ++n) {
    ResetCalculator();
    const std::vector<std::string> keys(c.Keys.begin(), c.Keys.begin() + n);
    const int code = Run(keys);
    const std::string& want = c.Shown[n - 1];
    if (want == "closed") {
      EXPECT_EQ(code, -1) << "still open after key " << n << " (" << keys.back() << ")\n"
                          << ScreenDump();
      EXPECT_EQ(KeysLeft(), 0u);
      EXPECT_EQ(Console.Windows.size(), 0u);
      continue;
    }
    ASSERT_EQ(code, HeadlessKeysExhausted) << "closed after key " << n << " (" << keys.back() << ")";
    EXPECT_EQ(Display(), want) << "after key " << n << " (" << keys.back() << ")\n" << ScreenDump();
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, CalculatorKeys, ::testing::ValuesIn(CalcCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The face as tabled, row by row (UTF-8 here, CP437 on the screen).
const char* const FaceTable[15] = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
    "▓▓▓                             ▓▓▓░",
    "▓▓▓                             ▓▓▓░",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░",
    "▓▓▓▓▓▓ M+ ░▓▓ M- ░▓▓ MR ░▓▓ MC ░▓▓▓░",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░",
    "▓▓▓▓ 7 ░▓▓ 8 ░▓▓ 9 ░▓▓▓ ÷ ░▓▓ C ░▓▓░",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░",
    "▓▓▓▓ 4 ░▓▓ 5 ░▓▓ 6 ░▓▓▓ x ░▓▓ E ░▓▓░",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░",
    "▓▓▓▓ 1 ░▓▓ 2 ░▓▓ 3 ░▓▓▓ - ░▓▓ ± ░▓▓░",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░",
    "▓▓▓▓ 0 ░▓▓ . ░▓▓ % ░▓▓▓ + ░▓▓ = ░▓▓░",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░",
    " ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
};

class CalculatorFace : public CalculatorTest, public ::testing::WithParamInterface<int> {};

TEST_P(CalculatorFace, DrawnCellByCellInItsBox) {
  Rows = GetParam();
  Fresh({});
  ASSERT_EQ(Console.Screen.Rows, Rows);
  const ConsoleSnapshot before = TakeSnapshot();
  ASSERT_EQ(RunProgram(RunCalculator), HeadlessKeysExhausted);
  const int top = Top();
  EXPECT_EQ(top, Rows == 25 ? 4 : 17);
  // The frame from column 21 to 58 and row top to top + 16, the title centred on its top edge.
  EXPECT_SCREEN(top, 21, "╒═════");
  EXPECT_SCREEN(top, 27, " Calcolatrice Universale ══════╕");
  EXPECT_SCREEN(top + 16, 21, "╘══");
  EXPECT_EQ(CharAt(top + 16, 58), "╛");
  for (int r = 1; r <= 15; ++r) {
    std::string want = FaceTable[r - 1];
    if (r == 2) want = "▓▓▓" + std::string(19, ' ') + "0.0000" + std::string(4, ' ') + "▓▓▓░";
    ASSERT_EQ(Utf8AsCp437(want).size(), 36u) << "table row " << r;
    EXPECT_SCREEN(Row(r), Col(1), want);
    EXPECT_EQ(CharAt(Row(r), Col(0)), "│");
    EXPECT_EQ(CharAt(Row(r), Col(37)), "│");
  }
  EXPECT_TRUE(AttrRect(Col(1), Row(1), Col(36), Row(15), 0x1E));
  // The Esc hint on the last row while the calculator is open; the cursor hidden.
  EXPECT_SCREEN(Rows, 29, "Premere ESC per uscire.");
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);

  // Closed by Esc: the screen as before, but for the hint cleared in black on black.
  Fresh({"Esc"});
  ASSERT_EQ(RunProgram(RunCalculator), -1);
  EXPECT_TRUE(AttrRun(Rows, 29, 23, 0x00));
  for (int col = 29; col < 29 + 23; ++col)
    SetCellAttr(Rows, col, ScreenCell(before.Screen, Rows, col).Attr);
  EXPECT_TRUE(SameAsSnapshot(before));
}

INSTANTIATE_TEST_SUITE_P(Rows, CalculatorFace, ::testing::Values(25, 50));

TEST_F(CalculatorTest, FaceOnAMonochromeScreenGoesThroughTheMapping) {
  Adapter = 7;
  ASSERT_EQ(Run({}), HeadlessKeysExhausted);
  EXPECT_TRUE(AttrRect(Col(1), Row(1), Col(36), Row(15), 0x0F));
}

// Memory lives for the whole run; the sign is not redrawn when the calculator opens again.
TEST_F(CalculatorTest, MemoryOutlivesTheBoxButItsSignIsNotRedrawn) {
  ASSERT_EQ(Run({"M", "+", "Esc"}), -1);
  EXPECT_EQ(Calculator.Memory, 42.0);
  // Opened again: the sign blank; 7 typed, recalled (not shown yet), then shown by an idle "M".
  ASSERT_EQ(Run({}), HeadlessKeysExhausted);
  EXPECT_EQ(Display(), "0.0000");
  ASSERT_EQ(Run({"7", "M", "R"}), HeadlessKeysExhausted);
  EXPECT_EQ(Display(), "7.0000");
  ASSERT_EQ(Run({"7", "M", "R", "M", "X"}), HeadlessKeysExhausted);
  EXPECT_EQ(Display(), "42.0000");
  // A memory never set recalls 0.
  ResetCalculator();
  ASSERT_EQ(Run({"7", "M", "R", "M", "X"}), HeadlessKeysExhausted);
  EXPECT_EQ(Display(), "0.0000");
}

// A display text longer than the field is written whole, over the face to its right.
TEST_F(CalculatorTest, LongNumberWrittenUnchanged) {
  ASSERT_EQ(Run(std::vector<std::string>(25, "9")), HeadlessKeysExhausted);
  EXPECT_SCREEN(Row(2), Col(4), "10000000000000000905969664.0000▓░");
}

// The mouse: each case is run by mouse and by the keys it stands for, from a fresh calculator, and
// both runs must end the same way and show the same screens. Face cells are given inside the box
// (row 1 column 1 is its first interior cell); the box's top frame row is 4 at 25 rows.
TEST_F(CalculatorTest, MouseDoesWhatItsKeysDo) {
  auto Face = [](int r, int c) { return Click(4 + r, 21 + c); };
  struct Case {
    const char* Name;
    std::vector<KeyItem> Before, Mouse, Keys;
  };
  const KeyItem Ret = KeyReturn, Esc = KeyEsc;
  const Case cases[] = {
      {"1, 2, +, 3, = on the face", {},
       {Face(11, 6), Face(11, 13), Face(13, 24), Face(11, 17), Face(13, 32)}, {"12+3", Ret}},
      {"7", {"1"}, {Face(7, 6)}, {"7"}},       {"8", {"1"}, {Face(7, 11)}, {"8"}},
      {"9", {"1"}, {Face(7, 19)}, {"9"}},      {"÷", {"1"}, {Face(7, 25)}, {"/"}},
      {"C", {"1"}, {Face(7, 31)}, {"C"}},      {"4", {"1"}, {Face(9, 6)}, {"4"}},
      {"5", {"1"}, {Face(9, 12)}, {"5"}},      {"6", {"1"}, {Face(9, 18)}, {"6"}},
      {"x", {"1"}, {Face(9, 24)}, {"*"}},      {"E", {"1"}, {Face(9, 32)}, {"E"}},
      {"1", {"1"}, {Face(11, 6)}, {"1"}},      {"2", {"1"}, {Face(11, 12)}, {"2"}},
      {"3", {"1"}, {Face(11, 18)}, {"3"}},     {"-", {"1"}, {Face(11, 25)}, {"-"}},
      {"±", {"1"}, {Face(11, 31)}, {"S"}},     {"0", {"1"}, {Face(13, 6)}, {"0"}},
      {".", {"1"}, {Face(13, 12)}, {"."}},     {"%", {"1"}, {Face(13, 18)}, {"%"}},
      {"+", {"1"}, {Face(13, 25)}, {"+"}},     {"=", {"1", "+"}, {Face(13, 31)}, {Ret}},
      {"M+", {"7"}, {Face(5, 7)}, {"M+"}},     {"M-", {"7"}, {Face(5, 17)}, {"M-"}},
      {"MR", {"M+", "9"}, {Face(5, 22)}, {"MR"}},
      {"MC", {"M+", "9"}, {Face(5, 31)}, {"MC"}},
      {"a double click is one click", {}, {DoubleClick(4 + 7, 21 + 6)}, {"7"}},
      {"shades, display, borders and gaps", {"1"},
       {Face(4, 10), Face(2, 10), Face(3, 27), Face(1, 1), Face(15, 20), Face(7, 8), Face(5, 11),
        Face(0, 5), Face(7, 0), Face(7, 37)},
       {}},
      {"the wheel", {"1"}, {WheelUp(), WheelDown()}, {}},
      {"outside the box is Esc", {"1"}, {Click(2, 5)}, {Esc}},
      {"so is ESC of the hint line", {"1", "+"}, {Click(25, 38)}, {Esc}},
      {"Esc selects no memory operation", {"1", "M"}, {Click(20, 70)}, {Esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ActionRun runs[2];
    for (int by = 0; by < 2; ++by)
      runs[by] = RunAction(Backend, c.Before, by == 0 ? c.Mouse : c.Keys, {"1"}, [&] {
        while (Window* w = PopWindow()) FreeWindow(w);
        Start(Adapter);
        SetColourLayout();
        ResetCalculator();
        RunCalculator();
      });
    EXPECT_TRUE(SameRuns(runs[0], runs[1]));
  }
}

}  // namespace
