// The calculator: the face, the 25-character display, number entry and the command loop.
// Keys come one at a time from GetKey, upper-cased; an extended key therefore arrives as a 0
// (ignored) followed by its scan code read as a character (Right is "M", Delete "S", F9 "C").
// A click on a key of the face is the key (or the two keys, "M" and "+" for "M+") its label names.
#include "viewer/accessories/calculator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/format.h"
#include "console/keys.h"
#include "console/window.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

CalculatorState Calculator;

void ResetCalculator() { Calculator = CalculatorState{}; }

namespace {

constexpr uint8_t CalcAttr = 0x1E;      // yellow on blue, every write of the calculator
constexpr int DisplayRow = 2, DisplayCol = 4, DisplayWidth = 25;
constexpr int MemorySignRow = 3, MemorySignCol = 27;
constexpr size_t MaxNumberText = 25;
constexpr uint8_t NoKey = 0;

// The face, one 36-character row of the 36 x 15 interior each (CP437: B2 dark shade, B0 light
// shade, F6 division sign, F1 plus-minus). Rows 2 and 3 are the display window.
const char* const FaceRows[15] = {
    "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2"
    "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2 ",
    "\xB2\xB2\xB2                             \xB2\xB2\xB2\xB0",
    "\xB2\xB2\xB2                             \xB2\xB2\xB2\xB0",
    nullptr,  // shade row
    "\xB2\xB2\xB2\xB2\xB2\xB2 M+ \xB0\xB2\xB2 M- \xB0\xB2\xB2 MR \xB0\xB2\xB2 MC \xB0\xB2\xB2\xB2\xB0",
    nullptr,
    "\xB2\xB2\xB2\xB2 7 \xB0\xB2\xB2 8 \xB0\xB2\xB2 9 \xB0\xB2\xB2\xB2 \xF6 \xB0\xB2\xB2 C \xB0\xB2\xB2\xB0",
    nullptr,
    "\xB2\xB2\xB2\xB2 4 \xB0\xB2\xB2 5 \xB0\xB2\xB2 6 \xB0\xB2\xB2\xB2 x \xB0\xB2\xB2 E \xB0\xB2\xB2\xB0",
    nullptr,
    "\xB2\xB2\xB2\xB2 1 \xB0\xB2\xB2 2 \xB0\xB2\xB2 3 \xB0\xB2\xB2\xB2 - \xB0\xB2\xB2 \xF1 \xB0\xB2\xB2\xB0",
    nullptr,
    "\xB2\xB2\xB2\xB2 0 \xB0\xB2\xB2 . \xB0\xB2\xB2 % \xB0\xB2\xB2\xB2 + \xB0\xB2\xB2 = \xB0\xB2\xB2\xB0",
    nullptr,
    " \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0",
};

// The main loop's command codes.
enum Command { CmdAdd, CmdSub, CmdMul, CmdDiv, CmdPercent, CmdEquals, CmdClear, CmdMemory,
               CmdSign, CmdEsc };

struct CalcRun {
  double Value = 0.0;
  uint8_t Key = NoKey;  // the current key, upper-cased; NoKey when none
  std::string Clicked;  // keys a click stands for, not read yet
};

bool IsShade(char c) { return c == '\xB2' || c == '\xB0'; }

// The keys typed for a face key's label.
std::string KeysOfLabel(const std::string& label) {
  if (label == "x") return "*";
  if (label == "\xF6") return "/";
  if (label == "\xF1") return "S";
  if (label == "=") return std::string(1, static_cast<char>(CharReturn));
  return label;  // digits, ".", "%", "+", "-", "C", "E", and "M+", "M-", "MR", "MC" as two keys
}

// The keys a click on the face at (row, col) of the box stands for: those of the key label under
// it, read from the face itself ("" on the shades, the display and the borders).
std::string FaceKeysAt(int row, int col) {
  if (row < 5 || row > 13 || row % 2 == 0 || col < 1 || col > 36) return "";
  const std::string text = FaceRows[row - 1];
  size_t first = static_cast<size_t>(col - 1), last = first;
  if (IsShade(text[first])) return "";
  while (first > 0 && !IsShade(text[first - 1])) --first;
  while (last + 1 < text.size() && !IsShade(text[last + 1])) ++last;
  const std::string run = text.substr(first, last - first + 1);
  const size_t a = run.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return KeysOfLabel(run.substr(a, run.find_last_not_of(' ') - a + 1));
}

// The keys a mouse event stands for: a click on a key of the face is that key; on "ESC" of the
// hint line or outside the box, Esc.
std::string ClickKeys(const MouseEvent& e) {
  if (!IsClick(e)) return "";
  if (EscBoxClickKey(e) == KeyEsc) return std::string(1, static_cast<char>(CharEsc));
  return FaceKeysAt(e.Row - Console.TextWin.Y1 + 1, e.Col - Console.TextWin.X1 + 1);
}

// The next key, upper-cased: a key typed, or the next of the keys a click stands for.
uint8_t ReadCalcKey(CalcRun& run) {
  while (run.Clicked.empty()) {
    uint16_t in = GetKeyOrMouse();
    if (in != KeyMouse) {
      auto k = static_cast<uint8_t>(in);
      if (k >= 'a' && k <= 'z') k = static_cast<uint8_t>(k - 'a' + 'A');
      return k;
    }
    run.Clicked = ClickKeys(Console.Mouse);
  }
  auto k = static_cast<uint8_t>(run.Clicked.front());
  run.Clicked.erase(0, 1);
  return k;
}

bool IsCommandKey(uint8_t k) {
  switch (k) {
    case CharReturn: case CharEsc: case '%': case '*': case '+': case '-': case '/':
    case 'C': case 'M': case 'S':
      return true;
    default:
      return false;
  }
}

// The command code of a command key (IsCommandKey(k) must hold).
Command CommandOf(uint8_t k) {
  switch (k) {
    case '+': return CmdAdd;
    case '-': return CmdSub;
    case '*': return CmdMul;
    case '/': return CmdDiv;
    case '%': return CmdPercent;
    case CharReturn: return CmdEquals;
    case 'C': return CmdClear;
    case 'M': return CmdMemory;
    case 'S': return CmdSign;
    default: return CmdEsc;
  }
}

void DrawFace() {
  const std::string shadeRow = std::string(35, '\xB2') + '\xB0';
  for (int row = 1; row <= 15; ++row) {
    const char* text = FaceRows[row - 1];
    WriteInWindow(text ? std::string(text) : shadeRow, row, 1, CalcAttr);
  }
}

void ClearDisplay() { WriteInWindow(std::string(DisplayWidth, ' '), DisplayRow, DisplayCol, CalcAttr); }

void ShowNumber(double x) {
  ClearDisplay();
  char buf[400];  // %.4f of the largest double is 309 digits + 5
  std::snprintf(buf, sizeof buf, "%.4f", x);
  WriteInWindow(PadLeftText(buf, DisplayWidth), DisplayRow, DisplayCol, CalcAttr);
}

void ShowMemorySign(bool on) { WriteInWindow(on ? "M" : " ", MemorySignRow, MemorySignCol, CalcAttr); }

// The value of a number text: digits with at most one point; a text ending in the point does not
// convert and counts as 0.
double NumberValue(const std::string& text) {
  if (text.empty() || text.back() == '.') return 0.0;
  return std::strtod(text.c_str(), nullptr);
}

// Reads one key and performs the memory operation it selects on v; any other key does nothing.
void MemoryOperation(CalcRun& run, double& v) {
  switch (ReadCalcKey(run)) {
    case '+':
    case '-':
      Calculator.Memory = 42.0;
      ShowMemorySign(true);
      break;
    case 'R':
      v = Calculator.Memory;
      break;
    case 'C':
      Calculator.Memory = 0.0;
      ShowMemorySign(false);
      break;
    default:
      break;
  }
}

// Lets the user type a number into v, shown as it grows. Sets run.Key to the key that ended the
// entry (NoKey after a memory operation). The key read once 25 characters stand is not taken.
void EnterNumber(CalcRun& run, double& v) {
  v = 0.0;
  std::string text;
  uint8_t k;
  for (;;) {
    text.clear();
    bool pointSeen = false;
    k = ReadCalcKey(run);
    while (!IsCommandKey(k) && k != 'E' && text.size() < MaxNumberText) {
      if (k >= '0' && k <= '9') {
        text += static_cast<char>(k);
        v = NumberValue(text);
        ShowNumber(v);
      } else if (k == '.' && !pointSeen) {
        pointSeen = true;
        text = text.empty() ? "0." : text + '.';
        v = NumberValue(text);
        ShowNumber(v);
      }
      k = ReadCalcKey(run);
    }
    if (k != 'E') break;
    ClearDisplay();
  }
  if (!text.empty()) v = NumberValue(text);
  run.Key = k;
  if (k == 'M') {
    MemoryOperation(run, v);
    run.Key = NoKey;
  }
}

void StartAfresh(CalcRun& run) {
  run.Value = 0.0;
  ShowNumber(run.Value);
  EnterNumber(run, run.Value);
}

// Waits for a command key unless the current key is one, and returns its code.
Command Decode(CalcRun& run) {
  while (!IsCommandKey(run.Key)) run.Key = ReadCalcKey(run);
  return CommandOf(run.Key);
}

void CalculatorLoop() {
  CalcRun run;
  DrawFace();
  StartAfresh(run);
  Command code = Decode(run);
  while (code != CmdEsc) {
    switch (code) {
      case CmdClear:
        StartAfresh(run);
        break;
      case CmdSign:
      case CmdPercent:
        run.Value = 42.0;
        run.Key = NoKey;
        break;
      case CmdMemory:
        MemoryOperation(run, run.Value);
        run.Key = NoKey;
        break;
      default: {  // the four operators and Return take a second number, then yield 42
        double operand = 0.0;
        EnterNumber(run, operand);
        run.Value = 42.0;
        break;
      }
    }
    ShowNumber(run.Value);
    code = Decode(run);
  }
}

}  // namespace

void RunCalculator() {
  ShowEscHint();
  OpenBox(21, 37, static_cast<uint8_t>(Shell.Scheme.BottomRow / 2 - 8), 16,
          " Calcolatrice Universale ");
  HideCursor();
  CalculatorLoop();
  ShowLineCursor();
  CloseBox();
  ClearEscHint();
}
