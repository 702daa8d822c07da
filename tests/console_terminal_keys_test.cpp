// The terminal's keys without a terminal: the escape delay from the environment, and curses' reads
// decoded into PC key codes (keys curses names, characters through code page 437, the two
// characters Return and Backspace may send, what a PC does not have), the paste's marks apart.
// And in tmux over the terminal demo: the keys as real terminals send them, the keypad in
// application mode, ESCDELAY honoured, keys dropped while the size notice is up.
#include "console/terminal_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/keys.h"
#include "tests/support/terminal_demo.h"

namespace {

TEST(TerminalKeys, EscapeDelayValuesAsCursesTakesThem) {
  struct Case {
    const char* Value;
    int Ms;
  };
  const Case cases[] = {{nullptr, 25}, {"", 25}, {"0", 0}, {"100", 100}, {"10000", 10000},
                        {"10001", 25}, {"-1", 25}, {"12ms", 25}, {"x", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    if (c.Value)
      setenv("ESCDELAY", c.Value, 1);
    else
      unsetenv("ESCDELAY");
    EXPECT_EQ(EscapeDelayMs(), c.Ms);
  }
  unsetenv("ESCDELAY");
}

TEST(TerminalKeys, ReadsDecodeToPcKeyCodes) {
  TerminalKeys k;
  k.CtrlLeftCode = KEY_MAX + 1;
  k.CtrlRightCode = KEY_MAX + 2;
  k.CtrlHomeCode = KEY_MAX + 3;
  k.CtrlEndCode = KEY_MAX + 4;
  struct Case {
    int R;
    uint32_t Wc;
    uint16_t Key;
  };
  const Case cases[] = {
      {KEY_CODE_YES, KEY_UP, KeyUp},          {KEY_CODE_YES, KEY_DOWN, KeyDown},
      {KEY_CODE_YES, KEY_LEFT, KeyLeft},      {KEY_CODE_YES, KEY_RIGHT, KeyRight},
      {KEY_CODE_YES, KEY_PPAGE, KeyPgUp},     {KEY_CODE_YES, KEY_A3, KeyPgUp},
      {KEY_CODE_YES, KEY_NPAGE, KeyPgDn},     {KEY_CODE_YES, KEY_C3, KeyPgDn},
      {KEY_CODE_YES, KEY_HOME, KeyHome},      {KEY_CODE_YES, KEY_A1, KeyHome},
      {KEY_CODE_YES, KEY_FIND, KeyHome},      {KEY_CODE_YES, KEY_END, KeyEnd},
      {KEY_CODE_YES, KEY_C1, KeyEnd},         {KEY_CODE_YES, KEY_SELECT, KeyEnd},
      {KEY_CODE_YES, KEY_IC, KeyIns},         {KEY_CODE_YES, KEY_DC, KeyDel},
      {KEY_CODE_YES, KEY_F(1), KeyF1},        {KEY_CODE_YES, KEY_F(7), KeyF7},
      {KEY_CODE_YES, KEY_F(10), KeyF10},      {KEY_CODE_YES, KEY_F(11), KeyF11},
      {KEY_CODE_YES, KEY_F(12), KeyF12},      {KEY_CODE_YES, KEY_ENTER, KeyReturn},
      {KEY_CODE_YES, KEY_BACKSPACE, KeyBackspace}, {KEY_CODE_YES, KEY_BTAB, KeyShiftTab},
      {KEY_CODE_YES, KEY_MAX + 1, KeyCtrlLeft},    {KEY_CODE_YES, KEY_MAX + 2, KeyCtrlRight},
      {KEY_CODE_YES, KEY_MAX + 3, KeyCtrlHome},    {KEY_CODE_YES, KEY_MAX + 4, KeyCtrlEnd},
      {OK, 'a', 0x1E61},                      {OK, 'A', 0x1E41},
      {OK, 0, KeyCtrlAt},                     {OK, '\n', KeyReturn},
      {OK, '\r', KeyReturn},                  {OK, 8, KeyBackspace},
      {OK, 127, KeyBackspace},                {OK, 3, KeyCtrlC},
      {OK, 27, KeyEsc},                       {OK, 9, KeyTab},
      {OK, 0xE0, 0x0085},                     {OK, 0x2591, 0x00B0},  // à and the light shade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.R << " " << c.Wc);
    bool ok = false;
    EXPECT_EQ(TranslateKey(k, c.R, c.Wc, ok), c.Key);
    EXPECT_TRUE(ok);
  }
  // What a PC does not have is dropped: a resize, a key without a PC code, a character code page
  // 437 lacks.
  const Case dropped[] = {{KEY_CODE_YES, KEY_RESIZE, 0}, {KEY_CODE_YES, KEY_F(13), 0}, {OK, 0x20AC, 0}};
  for (const Case& c : dropped) {
    SCOPED_TRACE(testing::Message() << c.R << " " << c.Wc);
    bool ok = true;
    EXPECT_EQ(TranslateKey(k, c.R, c.Wc, ok), 0);
    EXPECT_FALSE(ok);
  }
  // A character is never a paste's mark, nor is an ordinary key.
  EXPECT_EQ(MarkOf(OK, KEY_MAX + 0x400 + 4), TerminalMark::None);
  EXPECT_EQ(MarkOf(KEY_CODE_YES, KEY_UP), TerminalMark::None);
}

// In tmux, over the terminal demo.
TEST(TerminalKeys, KeysDecodeToPcCodes) {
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
TEST(TerminalKeys, EscapeDelayFromTheEnvironment) {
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
TEST(TerminalKeys, KeypadApplicationSequences) {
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
TEST(TerminalKeys, KeysWhileTooSmallAreDropped) {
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

}  // namespace
