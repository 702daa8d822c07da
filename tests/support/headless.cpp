/*
 * Runs console code in-process against a scripted backend and compares what it leaves on the
 * screen. KeyItems turn text, mouse events, pastes and waits into key codes; AddKeys appends them
 * to the backend's queues, and RunProgram runs the body until it returns or ends the program.
 * RunAction joins these into one recorded run, and SameRuns compares two of them. The checks read
 * the global Console, so they describe the screen as it is at the call; HeadlessTest sets that
 * state up afresh and must have started before them.
 */
#include "tests/support/headless.h"

#include <cstdio>

#include "console/paste.h"
#include "console/system.h"
#include "console/window.h"
#include "ground/cp437.h"
#include "ground/program.h"
#include "tests/support/state.h"

namespace {

// Carries the exit code from the end handler up to RunProgram. It has no base class, so a handler
// for std::exception on the way does not catch it.
struct ProgramEnded {
  int Code;
};

[[noreturn]] void ThrowEnd(int code) { throw ProgramEnded{code}; }

// One newline at the start is dropped, so that a raw string can begin on its own line: "\nab\ncd"
// gives "ab" and "cd". A newline at the end gives a last empty line, and an empty block gives one
// empty line.
std::vector<std::string> SplitLines(const std::string& block) {
  std::vector<std::string> lines;
  size_t start = (!block.empty() && block[0] == '\n') ? 1 : 0;
  while (true) {
    size_t nl = block.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(block.substr(start));
      break;
    }
    lines.push_back(block.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Rows and columns count from 1, as in the screen itself.
bool CellOk(int row, int col) {
  return row >= 1 && row <= Console.Screen.Rows && col >= 1 && col <= ScreenCols;
}

}  // namespace

// The cast keeps CP437 characters above 127 from turning negative where char is signed.
KeyItem::KeyItem(char ch) : Codes{KeyOfChar(static_cast<uint8_t>(ch))} {}
KeyItem::KeyItem(const char* utf8) : KeyItem(std::string(utf8)) {}
KeyItem::KeyItem(const std::string& utf8) {
  // As the terminal types it: typographic quotes, dashes and the ellipsis plain.
  for (char c : Utf8AsCp437(FoldTypographic(utf8))) Codes.push_back(KeyOfChar(static_cast<uint8_t>(c)));
}

namespace {
// The key code and its event travel in separate lists; AddKeys keeps them in step.
KeyItem MouseItem(MouseKind kind, int row, int col) {
  KeyItem k(KeyMouse);
  k.Mice.push_back(MouseEvent{kind, row, col});
  return k;
}
}  // namespace

KeyItem Click(int row, int col) { return MouseItem(MouseKind::Click, row, col); }
KeyItem DoubleClick(int row, int col) { return MouseItem(MouseKind::DoubleClick, row, col); }
KeyItem WheelUp() { return MouseItem(MouseKind::WheelUp, 1, 1); }
KeyItem WheelDown() { return MouseItem(MouseKind::WheelDown, 1, 1); }

KeyItem Paste(const std::string& utf8) {
  KeyItem k(KeyPaste);
  PasteText p;
  Utf8Decoder d;
  for (char c : utf8) {
    Utf8Step step = FeedUtf8(d, static_cast<uint8_t>(c));
    if (step == Utf8Step::BadBefore) {  // the broken character is lost, the byte starts anew
      p.Lost = true;
      step = FeedUtf8(d, static_cast<uint8_t>(c));
    }
    if (step == Utf8Step::Bad) p.Lost = true;
    if (step == Utf8Step::Char) PasteAppend(p, d.Cp);
  }
  // The text ended in the middle of a character, which is lost like a broken one.
  if (d.Need > 0) p.Lost = true;
  k.Pastes.push_back(p);
  return k;
}

// An item without key codes: AddKeys adds its wait to the next key that follows.
KeyItem WaitMs(int ms) {
  // Braces, because std::string() here would declare a function instead of a variable.
  KeyItem k(std::string{});
  k.WaitMs = ms;
  return k;
}

std::vector<uint16_t> KeyCodes(std::initializer_list<KeyItem> items) {
  std::vector<uint16_t> out;
  for (const KeyItem& k : items) out.insert(out.end(), k.Codes.begin(), k.Codes.end());
  return out;
}

void AddKeys(HeadlessBackend& b, std::initializer_list<KeyItem> items) {
  AddKeys(b, std::vector<KeyItem>(items));
}

void AddKeys(HeadlessBackend& b, const std::vector<KeyItem>& items) {
  // Waits add up until a key takes them: 30 ms, 20 ms and then "x" delay the x by 50 ms. A wait
  // with no key after it has no effect.
  int64_t pending = 0;
  for (const KeyItem& k : items) {
    pending += k.WaitMs;
    size_t mouse = 0;
    for (uint16_t code : k.Codes) {
      if (pending > 0) {
        // KeyDelays is indexed like Keys but may be shorter. With three keys queued and no delays
        // yet, it is filled to three zeros, and the new delay lands at index 3, that of the key
        // pushed next.
        b.KeyDelays.resize(b.Keys.size(), 0);
        b.KeyDelays.push_back(pending);
      }
      b.Keys.push_back(code);
      // A mouse code without an event still gets a default one, so that later codes find their own
      // events.
      if (code == KeyMouse) b.Mice.push_back(mouse < k.Mice.size() ? k.Mice[mouse++] : MouseEvent{});
      if (code == KeyPaste) b.Pastes.push_back(k.Pastes.empty() ? PasteText{} : k.Pastes.front());
      pending = 0;
    }
  }
}

// The result is -1 when body returns by itself, else the code the program ended with. The handler
// is taken away again in both cases.
int RunProgram(const std::function<void()>& body) {
  SetEndHandler(ThrowEnd);
  int code = -1;
  try {
    body();
  } catch (const ProgramEnded& e) {
    code = e.Code;
  }
  SetEndHandler(nullptr);
  return code;
}

namespace {

// The cells where first and second (of as many rows) differ: at most ten shown, as
// "cell row R col C: <first's char/attribute><joint> <second's>", then how many differ when more do.
std::string CellDifferences(const TextScreen& first, const TextScreen& second, const char* joint) {
  std::string out;
  char buf[160];
  int shown = 0;
  for (int i = 0; i < first.Rows * ScreenCols; i++) {
    const Cell& x = first.Cells[i];
    const Cell& y = second.Cells[i];
    if (x.Ch == y.Ch && x.Attr == y.Attr) continue;
    // Counting goes on after the tenth so that the total is right: with 12 differences, ten are
    // listed and "12 cells differ" follows.
    if (shown++ < 10) {
      std::snprintf(buf, sizeof buf, "cell row %d col %d: %02X/%02Xh%s %02X/%02Xh\n", i / ScreenCols + 1,
                    i % ScreenCols + 1, x.Ch, x.Attr, joint, y.Ch, y.Attr);
      out += buf;
    }
  }
  if (shown > 10) out += std::to_string(shown) + " cells differ\n";
  return out;
}

}  // namespace

// Of the window stack only the depth is kept, so a window exchanged for another at the same depth
// goes unnoticed unless the screen shows it.
ConsoleSnapshot TakeSnapshot() {
  return {Console.Screen, Console.TextWin, Console.TextAttr, Console.Windows.size()};
}

::testing::AssertionResult SameAsSnapshot(const ConsoleSnapshot& before) {
  std::string why;
  const TextScreen& a = before.Screen;
  const TextScreen& b = Console.Screen;
  char buf[160];
  // With unequal row counts one screen has no cells to set against the other's, so only the counts
  // are reported.
  if (a.Rows != b.Rows) {
    std::snprintf(buf, sizeof buf, "rows %d, were %d\n", b.Rows, a.Rows);
    why += buf;
  } else {
    // The present screen goes first, so that a line reads as what is there now, then what was.
    why += CellDifferences(b, a, ", was");
  }
  if (a.CursorRow != b.CursorRow || a.CursorCol != b.CursorCol) {
    std::snprintf(buf, sizeof buf, "cursor at %d,%d, was %d,%d\n", b.CursorRow, b.CursorCol,
                  a.CursorRow, a.CursorCol);
    why += buf;
  }
  if (a.Cursor != b.Cursor) why += "cursor shape differs\n";
  const TextWindowRect& w = Console.TextWin;
  const TextWindowRect& v = before.TextWin;
  if (w.X1 != v.X1 || w.Y1 != v.Y1 || w.X2 != v.X2 || w.Y2 != v.Y2) {
    std::snprintf(buf, sizeof buf, "text window %d,%d-%d,%d, was %d,%d-%d,%d\n", w.X1, w.Y1, w.X2,
                  w.Y2, v.X1, v.Y1, v.X2, v.Y2);
    why += buf;
  }
  if (Console.TextAttr != before.TextAttr) {
    std::snprintf(buf, sizeof buf, "text attribute %02Xh, was %02Xh\n", Console.TextAttr,
                  before.TextAttr);
    why += buf;
  }
  if (Console.Windows.size() != before.Depth)
    why += "window stack depth " + std::to_string(Console.Windows.size()) + ", was " +
           std::to_string(before.Depth) + "\n";
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why << ScreenDump();
}

::testing::AssertionResult SameScreens(const TextScreen& a, const TextScreen& b) {
  std::string why;
  char buf[160];
  if (a.Rows != b.Rows) {
    std::snprintf(buf, sizeof buf, "rows %d and %d\n", a.Rows, b.Rows);
    why += buf;
  } else {
    why += CellDifferences(a, b, " and");
  }
  if (a.CursorRow != b.CursorRow || a.CursorCol != b.CursorCol || a.Cursor != b.Cursor)
    why += "the cursors differ\n";
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why << "first:\n"
                                       << ScreenText(a) << "second:\n"
                                       << ScreenText(b);
}

// Counts the 440 Hz tones alone; other pitches and the switching off are left out.
int Beeps(const HeadlessBackend& b) {
  int n = 0;
  for (const ToneEvent& t : b.Tones) n += t.Hz == 440;
  return n;
}

void ClearScript(HeadlessBackend& b) {
  b.Keys.clear();
  b.KeyDelays.clear();
  b.NextKey = 0;
  b.Mice.clear();
  b.NextMouse = 0;
  // The clock is not set back, so the time of the last read is moved up to it.
  b.LastReadMs = b.ClockMs;
  b.Tones.clear();
}

// Plays before, action and after as one script. The number of codes in the first two marks the
// point of interest: with 2 codes before and 1 in the action, afterAt is 3, and a screen presented
// while NextKey is 3 shows the action done and nothing of after read yet.
ActionRun RunAction(HeadlessBackend& b, const std::vector<KeyItem>& before,
                    const std::vector<KeyItem>& action, const std::vector<KeyItem>& after,
                    const std::function<void()>& body) {
  ClearScript(b);
  std::vector<KeyItem> script = before;
  script.insert(script.end(), action.begin(), action.end());
  size_t afterAt = 0;
  for (const KeyItem& k : script) afterAt += k.Codes.size();
  script.insert(script.end(), after.begin(), after.end());
  AddKeys(b, script);
  ActionRun run;
  auto watch = b.OnPresent;
  b.OnPresent = [&](const TextScreen& screen) {
    // Each match overwrites the last, so the final screen before the next key is read remains.
    // With an empty after there is nothing to wait for, and AtAfter is not filled.
    if (b.NextKey == afterAt && afterAt < b.Keys.size()) run.AtAfter = screen;
  };
  run.Code = RunProgram(body);
  // The hook refers to locals of this function and must not outlive it. The caller's own hook is
  // not called during the run.
  b.OnPresent = watch;
  run.ReachedAfter = b.NextKey > afterAt;
  run.KeysLeft = b.Keys.size() - b.NextKey;
  run.Final = Console.Screen;
  // Only the pitches are kept, so SameRuns ignores when the tones came.
  for (const ToneEvent& t : b.Tones) run.Tones.push_back(t.Hz);
  return run;
}

::testing::AssertionResult SameRuns(const ActionRun& byMouse, const ActionRun& byKeys) {
  // The cheap facts come first: runs that ended differently would only give a confusing list of
  // cells.
  if (byMouse.Code != byKeys.Code || byMouse.KeysLeft != byKeys.KeysLeft ||
      byMouse.ReachedAfter != byKeys.ReachedAfter)
    return ::testing::AssertionFailure()
           << "by mouse: end " << byMouse.Code << ", " << byMouse.KeysLeft << " keys left, after "
           << (byMouse.ReachedAfter ? "reached" : "not reached") << "; by keys: end " << byKeys.Code
           << ", " << byKeys.KeysLeft << " keys left, after "
           << (byKeys.ReachedAfter ? "reached" : "not reached") << "\nby mouse:\n"
           << ScreenText(byMouse.Final) << "by keys:\n" << ScreenText(byKeys.Final);
  // The check above made both flags equal, so one speaks for both runs.
  if (byMouse.ReachedAfter) {
    ::testing::AssertionResult r = SameScreens(byMouse.AtAfter, byKeys.AtAfter);
    if (!r)
      return ::testing::AssertionFailure() << "after the action (by mouse, by keys): " << r.message();
  }
  ::testing::AssertionResult r = SameScreens(byMouse.Final, byKeys.Final);
  if (!r) return ::testing::AssertionFailure() << "at the end (by mouse, by keys): " << r.message();
  if (byMouse.Tones != byKeys.Tones)
    return ::testing::AssertionFailure() << byMouse.Tones.size() << " tones by mouse, "
                                         << byKeys.Tones.size() << " by keys";
  return ::testing::AssertionSuccess();
}

std::string ScreenDump() {
  // Four blanks, as wide as the row number and bar below, put each digit over its column; it is
  // the column's last digit.
  std::string out = "    ";
  for (int col = 1; col <= ScreenCols; col++) out += static_cast<char>('0' + col % 10);
  out += "\n";
  for (int row = 1; row <= Console.Screen.Rows; row++) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d |", row);
    out += num + ScreenRowText(Console.Screen, row) + "|\n";
  }
  return out;
}

// Two hex digits a cell: column 5 starts at offset 8. A row outside the screen gives an empty
// text.
std::string AttrDump(int row) {
  std::string out;
  char hex[4];
  for (int col = 1; col <= ScreenCols && CellOk(row, col); col++) {
    std::snprintf(hex, sizeof hex, "%02X", ScreenCell(Console.Screen, row, col).Attr);
    out += hex;
  }
  return out;
}

uint8_t AttrAt(int row, int col) {
  return CellOk(row, col) ? ScreenCell(Console.Screen, row, col).Attr : 0;
}

std::string CharAt(int row, int col) {
  if (!CellOk(row, col)) return "";
  return Cp437AsUtf8(std::string(1, static_cast<char>(ScreenCell(Console.Screen, row, col).Ch)));
}

// len counts cells, not bytes of the UTF-8 result. Cells outside the screen add nothing, so a text
// that runs over the edge comes out shorter.
std::string TextAt(int row, int col, int len) {
  std::string out;
  for (int i = 0; i < len; i++) out += CharAt(row, col + i);
  return out;
}

::testing::AssertionResult ScreenShows(int row, int col, const std::string& block) {
  std::vector<std::string> lines = SplitLines(block);
  std::string why;
  for (size_t i = 0; i < lines.size(); i++) {
    // In CP437 a character is one byte, so the size of want is the number of cells to read. Blanks
    // at either end of a line count; an empty line checks nothing.
    std::string want = Utf8AsCp437(lines[i]);
    int r = row + static_cast<int>(i);
    std::string got = TextAt(r, col, static_cast<int>(want.size()));
    if (got != Cp437AsUtf8(want))
      why += "row " + std::to_string(r) + " from col " + std::to_string(col) + ":\n  expected [" +
             Cp437AsUtf8(want) + "]\n  actual   [" + got + "]\n";
  }
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why << ScreenDump();
}

::testing::AssertionResult AttrRun(int row, int col, int len, uint8_t attr) {
  for (int i = 0; i < len; i++) {
    // AttrAt gives 0 outside the screen, so without CellOk a run of attribute 0 would pass beyond
    // the edge.
    if (!CellOk(row, col + i) || AttrAt(row, col + i) != attr) {
      char buf[120];
      std::snprintf(buf, sizeof buf, "row %d col %d has attribute %02Xh, expected %02Xh\n", row,
                    col + i, AttrAt(row, col + i), attr);
      return ::testing::AssertionFailure() << buf << "row attributes: " << AttrDump(row) << "\n"
                                           << ScreenDump();
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AttrRect(int x1, int y1, int x2, int y2, uint8_t attr) {
  // Both corners belong to the rectangle: x1 = 3 and x2 = 5 check three columns. The first row
  // that fails ends the check.
  for (int row = y1; row <= y2; row++) {
    ::testing::AssertionResult r = AttrRun(row, x1, x2 - x1 + 1, attr);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

void HeadlessTest::SetUp() {
  ResetProgramState();
  // Set before Start hands the backend to the console.
  SetStartTime(2026, 3, 14, 10, 30, 0);
  Start(9);
}

namespace {
void FreeOpenWindows() {
  while (Window* w = PopWindow()) FreeWindow(w);
}
}  // namespace

void HeadlessTest::TearDown() {
  FreeOpenWindows();
  // Console is global and outlives the test, so it must not keep this test's output.
  Console.Out = nullptr;
  SetEndHandler(nullptr);
}

void HeadlessTest::Start(int adapter) {
  // A test may start again with another adapter; windows still open from the earlier start are
  // freed before the console is initialised.
  FreeOpenWindows();
  Backend.Adapter = adapter;
  InitConsole(&Backend);
  // A fixed seed makes each start draw the same random numbers.
  SeedRandom(1);
  ScriptRandom({});
}

void HeadlessTest::SetStartTime(int year, int month, int day, int hour, int minute, int second,
                                int hundredths) {
  Backend.StartTime = ClockTime{year, month, day, 0, hour, minute, second, hundredths};
}
