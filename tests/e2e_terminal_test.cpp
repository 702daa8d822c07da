// The terminal backend end to end, in tmux: a small console program (this test binary, started
// with VAGA_TERMINAL_DEMO set) shows colours, windows and the keys it reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <chrono>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "ground/program.h"
#include "tests/support/e2e.h"
#include "tests/support/pty.h"
#include "tests/support/state.h"
#include "tests/support/tmux.h"

namespace {

std::string Hex4(uint16_t k) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", k);
  return buf;
}

// The demo: a framed window, a row of the sixteen colours, the adapter, and the code of every key
// read on row 3. "q" ends with code 0, "x" with code 7, "c" toggles the compact font, "r" a text
// on row 24, "u" the cursor on row 24 (it is hidden otherwise).

[[noreturn]] void RunDemo() {
  Backend* out = NewTerminalBackend();
  if (!out) {
    std::fputs("no terminal\n", stderr);
    std::exit(3);
  }
  InitConsole(out);
  if (std::getenv("VAGA_DEMO_IGNORE_HUP")) signal(SIGHUP, SIG_IGN);  // leaves only the input's end
  bool compact = false, row24 = false, cursor24 = false;
  uint16_t last = 0;
  while (true) {
    ClearTextWindow();
    WriteAt("Demo adapter " + std::to_string(Console.Adapter) + " rows " +
                std::to_string(Console.Screen.Rows),
            1, 1, 0x07);
    for (int c = 0; c < 16; c++) WriteAt("\xDB\xDB", 2, 1 + 2 * c, static_cast<uint8_t>(c));
    WriteAt("BLU", 2, 40, 0x1E);
    WriteAt("BLINK", 2, 50, 0x8F);
    WriteAt("ROSSO", 2, 60, 0x4E);
    WriteAt("Key " + Hex4(last), 3, 1, 0x07);
    WriteAt("Fine", Console.Screen.Rows, 1, 0x0E);
    if (row24) WriteAt("Riga 24", 24, 1, 0x07);
    Window* w = nullptr;
    if (BuildWindow(w, {30, 8, 60, 14, 0x1F, 0x1E, 0x1A, true, true, false, " Finestra "}) &&
        PushWindow(w))
      WriteInWindow("\x85 \x01 \x1B controllo", 2, 2, 0x1F);
    if (cursor24) {
      SetCursor(24, 5);
    }
    SetCursorShape(cursor24 ? CursorShape::Underline : CursorShape::Hidden);
    last = GetKeyCode();
    PopWindow();
    FreeWindow(w);
    if ((last & 0xFF) == 'q') EndProgram(0);
    if ((last & 0xFF) == 'x') EndProgram(7);
    if ((last & 0xFF) == 'r') row24 = !row24;
    if ((last & 0xFF) == 'u') cursor24 = !cursor24;
    if ((last & 0xFF) == 'c') {
      compact = !compact;
      SetCompactFont(compact);
    }
  }
}

}  // namespace

namespace {

const bool DemoChecked = [] {
  if (std::getenv("VAGA_TERMINAL_DEMO")) RunDemo();
  return true;
}();

std::string Self() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

bool StartDemo(Tmux& t, const std::string& term = "tmux-256color") {
  return t.Start(Self(), CurrentDir(), term, {}, {"VAGA_TERMINAL_DEMO=1"});
}

}  // namespace

TEST(TerminalE2E, SizeNoticeThenRedrawAfterResize) {
  ASSERT_TRUE(DemoChecked);
  Tmux t(80, 23);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("80 colonne per 24 righe")) << t.Screen();
  EXPECT_EQ(t.Capture().find("Demo adapter"), std::string::npos);
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitFor("Demo adapter 1 rows 25")) << t.Screen();
  EXPECT_TRUE(t.WaitFor("╒═════════ Finestra ══════════╕")) << t.Screen();
  EXPECT_EQ(t.Capture().find("troppo piccola"), std::string::npos);
  EXPECT_NE(t.Capture().find("Key 0000"), std::string::npos);  // the resize was no key
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
}

// A 24-row terminal shows the 25-row screen without its row 24 while that row is blank, and
// without row 25 while it is not; a cursor on the row left out is not shown; a click on the
// terminal's last row is on the screen row it shows.
TEST(TerminalE2E, TwentyFourRowsLeaveOutABlankRow24) {
  Tmux t(80, 24);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Demo adapter 1 rows 25")) << t.Screen();
  EXPECT_EQ(t.Row(24).substr(0, 4), "Fine") << t.Screen();
  EXPECT_EQ(t.Row(23).find_first_not_of(' '), std::string::npos) << t.Screen();
  t.Keys({"r"});  // something on row 24: rows 1 to 24 shown, row 25 left out
  ASSERT_TRUE(t.WaitFor("Riga 24")) << t.Screen();
  EXPECT_EQ(t.Row(24).substr(0, 7), "Riga 24") << t.Screen();
  for (int row = 1; row <= 24; row++) EXPECT_NE(t.Row(row).substr(0, 5), "Fine ") << t.Screen();
  EXPECT_NE(t.Row(3).find("Key 1372"), std::string::npos) << t.Screen();
  t.Keys({"u"});  // the cursor on row 24, which is shown
  ASSERT_TRUE(t.WaitFor("Key 1675")) << t.Screen();
  EXPECT_EQ(t.Command("display -p -t e2e '#{cursor_flag} #{cursor_x} #{cursor_y}'"), "1 4 23\n");
  t.Keys({"r"});  // row 24 blank again: left out, and the cursor on it with it
  ASSERT_TRUE(t.WaitGone("Riga 24")) << t.Screen();
  EXPECT_EQ(t.Row(24).substr(0, 4), "Fine") << t.Screen();
  EXPECT_EQ(t.Command("display -p -t e2e '#{cursor_flag}'"), "0\n");
  t.Resize(80, 25);  // the whole screen again, the cursor where it was
  for (int i = 0; i < 100 && t.Row(25).substr(0, 4) != "Fine"; i++) usleep(20 * 1000);
  EXPECT_EQ(t.Row(25).substr(0, 4), "Fine") << t.Screen();
  EXPECT_EQ(t.Command("display -p -t e2e '#{cursor_flag} #{cursor_x} #{cursor_y}'"), "1 4 23\n");
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
}

TEST(TerminalE2E, ColoursArriveAsXtermIndices) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  std::string c = t.Capture(true);
  // Yellow on blue: PC 14 is xterm 227, PC 1 is xterm 19.
  EXPECT_NE(c.find("38;5;227"), std::string::npos) << c;
  EXPECT_NE(c.find("48;5;19"), std::string::npos) << c;
  EXPECT_NE(c.find("38;5;130"), std::string::npos) << c;  // brown
  EXPECT_NE(c.find("48;5;124"), std::string::npos) << c;  // red background
  std::string plain = t.Capture();
  EXPECT_NE(plain.find("à ☺ ← controllo"), std::string::npos) << plain;  // glyphs, not raw bytes
  t.Keys({"x"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 7);
}

TEST(TerminalE2E, KeysDecodeToPcCodes) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  struct Case {
    const char* Send;
    bool Literal;
    const char* Code;
  } cases[] = {
      {"Up", false, "4800"},    {"Down", false, "5000"},   {"Left", false, "4B00"},
      {"Right", false, "4D00"}, {"PPage", false, "4900"},  {"NPage", false, "5100"},
      {"Home", false, "4700"},  {"End", false, "4F00"},    {"IC", false, "5200"},
      {"DC", false, "5300"},    {"F1", false, "3B00"},     {"F10", false, "4400"},
      {"F12", false, "8600"},   {"C-Left", false, "7300"}, {"C-Right", false, "7400"},
      {"C-Home", false, "7700"}, {"C-End", false, "7500"},   {"F11", false, "8500"},
      {"Enter", false, "1C0D"}, {"Escape", false, "011B"}, {"BSpace", false, "0E08"},
      {"Tab", false, "0F09"},   {"a", true, "1E61"},       {"à", true, "0085"},
      {"C-a", false, "1E01"},   {"€", true, "1E41"},  // dropped: the "A" after it shows
  };
  for (const Case& c : cases) {
    if (c.Literal)
      t.Type(c.Send);
    else
      t.Keys({c.Send});
    if (std::string(c.Send) == "€") t.Type("A");
    EXPECT_TRUE(t.WaitFor(std::string("Key ") + c.Code, 5000)) << c.Send << "\n" << t.Screen();
    t.Keys({"Space"});  // clears the line: the next code must be written anew
    EXPECT_TRUE(t.WaitFor("Key 3920", 5000)) << t.Screen();
  }
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code));
}

// ESCDELAY is honoured as in other curses programs: with 1500 ms, Esc alone is not taken before
// that long (tmux's own escape time is 0 here), and then it is.
TEST(TerminalE2E, EscapeDelayFromTheEnvironment) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(Self(), CurrentDir(), "tmux-256color", {}, {"VAGA_TERMINAL_DEMO=1", "ESCDELAY=1500"}));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  t.Keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(t.Capture().find("Key 011B"), std::string::npos) << t.Screen();
  EXPECT_TRUE(t.WaitFor("Key 011B", 5000)) << t.Screen();
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code));
}

// The numeric keypad in application mode sends ESC O and a letter; each is the key it stands for,
// on tmux's own terminal type (whose entry names none of them) and on xterm's (which names some as
// cursor keys). The codes are those of the same characters typed on the main keyboard.
TEST(TerminalE2E, KeypadApplicationSequences) {
  struct Case {
    char Final;
    const char* Code;
  } cases[] = {
      {'M', "1C0D"}, {'X', "0D3D"}, {'j', "092A"}, {'k', "0D2B"}, {'l', "332C"}, {'m', "0C2D"},
      {'n', "342E"}, {'o', "352F"}, {'p', "0B30"}, {'q', "0231"}, {'r', "0332"}, {'s', "0433"},
      {'t', "0534"}, {'u', "0635"}, {'v', "0736"}, {'w', "0837"}, {'x', "0938"}, {'y', "0A39"},
  };
  for (const char* term : {"tmux-256color", "xterm-256color"}) {
    Tmux t(80, 25);
    ASSERT_TRUE(StartDemo(t, term));
    ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
    for (const Case& c : cases) {
      t.Type(std::string("\033O") + c.Final);
      EXPECT_TRUE(t.WaitFor(std::string("Key ") + c.Code, 5000)) << term << " ESC O " << c.Final << "\n" << t.Screen();
      t.Keys({"Space"});
      EXPECT_TRUE(t.WaitFor("Key 3920", 5000)) << t.Screen();
    }
    t.Keys({"q"});
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code));
  }
}

// While the too-small notice is up, keys are read and dropped: none reaches the hidden screen, the
// notice stays, and the screen comes back as it was. Ctrl-C still ends the program.
TEST(TerminalE2E, KeysWhileTooSmallAreDropped) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Key 0000")) << t.Screen();
  t.Resize(80, 20);
  ASSERT_TRUE(t.WaitFor("80 colonne per 24 righe")) << t.Screen();
  t.Type("abq");  // q would end the demo
  t.Keys({"Down", "Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.WaitFor("troppo piccola")) << t.Screen();
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitFor("Demo adapter")) << t.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a queued key to act
  EXPECT_NE(t.Capture().find("Key 0000"), std::string::npos) << t.Screen();
  t.Resize(80, 20);
  ASSERT_TRUE(t.WaitFor("troppo piccola")) << t.Screen();
  t.Keys({"C-c"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 130);
}

// A terminal that cannot place the cursor or clear the screen (dumb, a printing terminal) is
// refused like an unknown one: a message naming the type, exit code 1 at once, and not a
// byte of an escape sequence on the terminal.
TEST(TerminalE2E, DumbTerminalIsRefusedBeforeAnythingIsDrawn) {
  PtyRun v;
  v.Env = {"TERM=dumb", "SDL_AUDIODRIVER=dummy"};
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(v.Start(CurrentDir()));
  v.DrainUntilQuiet(3000);
  int status = v.Reap();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  v.CloseTerminal();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_LT(seconds, 3.0);  // at once: the bound holds on a loaded machine
  EXPECT_EQ(v.Out, "viewer: the terminal type \"dumb\" cannot place the cursor or clear the screen\r\n");
  EXPECT_EQ(v.Out.find('\033'), std::string::npos);
}

TEST(TerminalE2E, CtrlCBreaksWithCode130) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  t.Keys({"C-c"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 130);
  EXPECT_TRUE(t.WaitFor("^C")) << t.Screen();
  EXPECT_EQ(t.Capture().find("Finestra"), std::string::npos);  // the terminal is back
}

TEST(TerminalE2E, MonochromeTerminalIsHercules) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t, "vt100"));
  ASSERT_TRUE(t.WaitFor("Demo adapter 7 rows 25")) << t.Screen();
  std::string c = t.Capture(true);
  EXPECT_EQ(c.find("38;5;"), std::string::npos);
  EXPECT_NE(c.find("\033[1;7mBLU"), std::string::npos) << c;    // a background shows reversed
  EXPECT_NE(c.find("\033[1;5mBLINK"), std::string::npos) << c;  // bright and blinking
  EXPECT_NE(c.find("\033[4m"), std::string::npos) << c;         // colour 1 is the underline
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code));
  EXPECT_EQ(code, 0);
}

TEST(TerminalE2E, LargeTerminalIsVgaAndCompactFontUsesFiftyRows) {
  Tmux t(80, 50);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Demo adapter 9 rows 25")) << t.Screen();
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Demo adapter 9 rows 50")) << t.Screen();
  EXPECT_EQ(t.Row(50).substr(0, 4), "Fine");
  t.Resize(80, 40);
  ASSERT_TRUE(t.WaitFor("80 colonne per 50 righe")) << t.Screen();
  t.Resize(80, 50);
  ASSERT_TRUE(t.WaitFor("Demo adapter 9 rows 50")) << t.Screen();
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code));
}

// In a terminal larger than the screen the screen stands in the middle on black, follows the
// compact font and every resize, and at the screen's own size sits at the top left.
TEST(TerminalE2E, LargerTerminalShowsTheScreenCentredOnBlack) {
  Tmux t(300, 100);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Demo adapter 9 rows 25")) << t.Screen();
  // (100 - 25) / 2 = 37 rows above, (300 - 80) / 2 = 110 columns to the left.
  EXPECT_EQ(t.Row(37 + 1).find("Demo adapter"), 110u) << t.Screen();
  EXPECT_EQ(t.Row(37 + 25).find("Fine"), 110u) << t.Screen();
  EXPECT_EQ(t.Row(37).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(t.Row(37 + 26).find_first_not_of(' '), std::string::npos);
  // The margin is black (PC black, xterm 16), not the terminal's own background.
  std::string c = t.Capture(true);
  EXPECT_NE(c.substr(0, c.find('\n')).find("48;5;16"), std::string::npos) << c.substr(0, 200);
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Demo adapter 9 rows 50")) << t.Screen();
  EXPECT_EQ(t.Row(25 + 1).find("Demo adapter"), 110u) << t.Screen();
  EXPECT_EQ(t.Row(25 + 50).find("Fine"), 110u) << t.Screen();
  t.Resize(200, 60);
  ASSERT_TRUE(t.WaitFor("Demo adapter")) << t.Screen();
  for (int i = 0; i < 100 && t.Row(5 + 1).find("Demo adapter") != 60u; i++) usleep(20 * 1000);
  EXPECT_EQ(t.Row(5 + 1).find("Demo adapter"), 60u) << t.Screen();
  EXPECT_EQ(t.Row(5 + 50).find("Fine"), 60u) << t.Screen();
  t.Resize(80, 50);
  for (int i = 0; i < 100 && t.Row(1).find("Demo adapter") != 0u; i++) usleep(20 * 1000);
  EXPECT_EQ(t.Row(1).find("Demo adapter"), 0u) << t.Screen();
  EXPECT_EQ(t.Row(50).find("Fine"), 0u) << t.Screen();
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code));
  EXPECT_EQ(code, 0);
}

TEST(TerminalE2E, TerminationEndsTheProgram) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  std::string pid = t.Command("display -p -t e2e '#{pane_pid}'");
  // The demo runs as the child of the pane's shell: send it SIGTERM.
  const pid_t child = ChildOf(pid);
  ASSERT_GT(child, 0);
  kill(child, SIGTERM);
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 143);
}

TEST(TerminalE2E, EightColourTerminalUsesBoldForBrightColours) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t, "xterm"));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  std::string c = t.Capture(true);
  EXPECT_NE(c.find("\033[1m\033[33m\033[44mBLU"), std::string::npos) << c;
  EXPECT_NE(c.find("\033[41mROSSO"), std::string::npos) << c;  // red background from a compact pair
  EXPECT_EQ(c.find("38;5;"), std::string::npos);
  t.Keys({"q"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code));
}

namespace {

// Starts the demo on a pseudo-terminal of our own.
bool StartOnPty(PtyRun& demo, bool ignoreHup) {
  demo.Program = Self();
  demo.Env = {"TERM=tmux-256color", "VAGA_TERMINAL_DEMO=1"};
  if (ignoreHup) demo.Env.push_back("VAGA_DEMO_IGNORE_HUP=1");
  return demo.Start(CurrentDir());
}

}  // namespace

TEST(TerminalE2E, OnlyChangedCellsAreSent) {
  PtyRun demo;
  ASSERT_TRUE(StartOnPty(demo, false));
  ASSERT_TRUE(demo.WaitFor("Finestra", 0, 5000));
  demo.DrainUntilQuiet(200);  // the rest of the first screen
  const size_t first = demo.Out.size();
  demo.Write("a");
  EXPECT_TRUE(demo.WaitFor("1E61", first, 5000));
  demo.DrainUntilQuiet(200);
  const std::string update = demo.Out.substr(first);
  EXPECT_GT(first, 2000u);
  EXPECT_LT(update.size(), 100u) << update;  // the four changed digits and the cursor moves
}

TEST(TerminalE2E, VanishedTerminalEndsTheProgram) {
  for (bool ignoreHup : {false, true}) {
    PtyRun demo;
    ASSERT_TRUE(StartOnPty(demo, ignoreHup));
    ASSERT_TRUE(demo.WaitFor("Finestra", 0, 5000));
    demo.CloseTerminal();
    const int code = demo.Wait();
    ASSERT_NE(code, -2) << "the program did not end after its terminal vanished (ignoreHup " << ignoreHup << ")";
    EXPECT_EQ(code, 129) << ignoreHup;
  }
}

TEST(TerminalE2E, HangUpSignalEndsTheProgram) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartDemo(t));
  ASSERT_TRUE(t.WaitFor("Finestra")) << t.Screen();
  std::string pid = t.Command("display -p -t e2e '#{pane_pid}'");
  const pid_t child = ChildOf(pid);
  ASSERT_GT(child, 0);
  kill(child, SIGHUP);
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 129);
}

TEST(TerminalBackend, NoneWithoutATerminal) {
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "r", stdin)) std::exit(2);
        std::exit(NewTerminalBackend() == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
