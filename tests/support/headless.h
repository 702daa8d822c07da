// The headless harness shared by every screen test: a HeadlessBackend with a key script, the console
// brought up on it, a fixed start date and time, and assertions over the virtual screen that print
// the whole screen when they fail. The harness owns its backend; the console points at it only while
// the test runs, so never keep Console.Out past the test.
//
// Use:
//   class MyTest : public HeadlessTest {};          // SetUp: adapter 9 (VGA), 25 rows, 07h
//   TEST_F(MyTest, Something) {
//     Keys({"abc", KeyLeft, KeyReturn});           // text is typed key by key (UTF-8 -> CP437)
//     Keys({WaitMs(500), KeyEsc});                  // Esc arrives 500 virtual ms later
//     Keys({Click(3, 24), DoubleClick(12, 5), WheelDown()});  // mouse events on screen cells
//     int code = RunProgram([] { SomeCommand(); }); // -1 if it returned, else its exit code
//     EXPECT_SCREEN(12, 24, "╒══ ATTENZIONE ══╕\n"
//                           "│  Testo        │");  // block compared from row 12, col 24
//     EXPECT_TRUE(AttrRun(14, 26, 5, 0x1F));        // five cells in 1Fh
//     EXPECT_EQ(AttrAt(1, 1), 0x07);
//   }
// Start(7) re-initialises the console as a Hercules (mode 7); Console.VideoMode may also be set
// directly for modes 0 and 2. Backend.Tones, Backend.ClockMs are the recorded tones and clock;
// Backend.OnPresent sees every screen presented (to check what showed between two keys).
// Windows still on the stack when a test ends (or calls Start) are popped and freed by the
// fixture; windows already popped are the test's to free.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/backend_headless.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"

// One piece of a key script: a PC key code (KeyUp, KeyReturn, KeyOfChar('x'), 0x1E61), a text whose
// characters are typed one by one (UTF-8, turned into CP437 and KeyOfChar), a mouse event, or a
// wait.
struct KeyItem {
  KeyItem(uint16_t code) : Codes{code} {}                 // NOLINT: implicit on purpose
  KeyItem(char ch);                                       // NOLINT
  KeyItem(const char* utf8);                              // NOLINT
  KeyItem(const std::string& utf8);                       // NOLINT
  std::vector<uint16_t> Codes;
  std::vector<MouseEvent> Mice;  // the events of the KeyMouse codes, in order
  std::vector<PasteText> Pastes;  // the text of a KeyPaste code
  int64_t WaitMs = 0;  // virtual time between the previous key and the next one
};
// Mouse events at a cell of the virtual screen (1-based), as the terminal backend delivers them.
// The wheel's cell is the top left one: no reader looks at where it turned.
KeyItem Click(int row, int col);
KeyItem DoubleClick(int row, int col);
KeyItem WheelUp();
KeyItem WheelDown();
// A paste of a UTF-8 text, as the terminal backend delivers it: code page 437, line ends left out,
// Lost when characters that code page 437 lacks (or other control characters) were left out.
KeyItem Paste(const std::string& utf8);
// The next key of the script arrives ms virtual milliseconds after the key before it was read (or
// after the start): KeyWaiting is false until the program has paused that long, and GetKey moves
// the virtual clock on to it.
KeyItem WaitMs(int ms);
// The key codes of a script (waits dropped).
std::vector<uint16_t> KeyCodes(std::initializer_list<KeyItem> items);
// Appends a script to a backend, waits and mouse events included (a bare KeyMouse code gets an
// event of Kind None).
void AddKeys(HeadlessBackend& b, std::initializer_list<KeyItem> items);

void AddKeys(HeadlessBackend& b, const std::vector<KeyItem>& items);
// The bells the program rang: the tones of 440 Hz recorded.
int Beeps(const HeadlessBackend& b);
// Drops the rest of the script, its mouse events and the tones; the clock runs on, and the next key
// waits from now.
void ClearScript(HeadlessBackend& b);

// Runs body with EndProgram turned into an unwind: returns the code EndProgram was called with
// (HeadlessKeysExhausted when the script ran dry), or -1 when body returned normally.
int RunProgram(const std::function<void()>& body);

// Everything a box or window must leave as it found it.
struct ConsoleSnapshot {
  TextScreen Screen;
  TextWindowRect TextWin;
  uint8_t TextAttr;
  size_t Depth;
};
ConsoleSnapshot TakeSnapshot();
// Success when every cell, the rows, the cursor (place and shape), the text window, the text
// attribute and the window stack depth equal the snapshot; else names the differences.
::testing::AssertionResult SameAsSnapshot(const ConsoleSnapshot& before);
// Success when the two screens have the same rows, cells and cursor; else names the differences
// and shows both.
::testing::AssertionResult SameScreens(const TextScreen& a, const TextScreen& b);

// A run of a command over a script with an action in its middle (before, then the action, then
// after): for comparing an action by mouse with the same action by keys. The backend's script,
// mouse events and tones are replaced first; the virtual clock runs on.
struct ActionRun {
  int Code = -1;                // RunProgram's result
  size_t KeysLeft = 0;          // of the script, unread at the end
  bool ReachedAfter = false;    // the first key after the action was read
  TextScreen AtAfter;           // the screen shown when it was read
  TextScreen Final;             // the screen when the run ended
  std::vector<int> Tones;       // the frequencies sounded, in order
};
ActionRun RunAction(HeadlessBackend& b, const std::vector<KeyItem>& before,
                    const std::vector<KeyItem>& action, const std::vector<KeyItem>& after,
                    const std::function<void()>& body);
// Success when both runs ended the same way, showed the same screen after the action and at the
// end, and sounded the same tones.
::testing::AssertionResult SameRuns(const ActionRun& byMouse, const ActionRun& byKeys);

// The whole screen as text with row numbers and a column ruler (what failures print).
std::string ScreenDump();
// The attributes of one row as hex, two digits a cell.
std::string AttrDump(int row);
// The cell's attribute / its character as UTF-8 / len cells from (row, col) as UTF-8.
uint8_t AttrAt(int row, int col);
std::string CharAt(int row, int col);
std::string TextAt(int row, int col, int len);

// The block's lines (UTF-8, split at '\n'; one leading '\n' is ignored, so raw strings work) stand
// on consecutive rows from (row, col), each compared over its own length.
::testing::AssertionResult ScreenShows(int row, int col, const std::string& block);
// len cells from (row, col) all have attr.
::testing::AssertionResult AttrRun(int row, int col, int len, uint8_t attr);
// Every cell of the rectangle (inclusive, absolute) has attr.
::testing::AssertionResult AttrRect(int x1, int y1, int x2, int y2, uint8_t attr);

#define EXPECT_SCREEN(row, col, block) EXPECT_TRUE(ScreenShows((row), (col), (block)))
#define ASSERT_SCREEN(row, col, block) ASSERT_TRUE(ScreenShows((row), (col), (block)))

// The fixture. SetUp: the whole program's state reset (tests/support/state.h), then Start(9) with the clock at 2026-03-14 10:30:00.00 (a Saturday) and the random
// generator seeded with 1, no scripted draws.
class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessBackend Backend;
  void SetUp() override;
  void TearDown() override;
  // Fresh backend and console for the adapter (1 CGA, 3 EGA, 7 Hercules, 9 VGA); the script and
  // the start time are kept.
  void Start(int adapter);
  void Keys(std::initializer_list<KeyItem> items) { AddKeys(Backend, items); }
  void SetStartTime(int year, int month, int day, int hour, int minute, int second, int hundredths = 0);
  // Keys of the script not yet read.
  size_t KeysLeft() const { return Backend.Keys.size() - Backend.NextKey; }
};
