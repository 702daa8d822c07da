// The terminal's keys without a terminal: the escape delay from the environment, and curses' reads
// decoded into PC key codes (keys curses names, characters through code page 437, the two
// characters Return and Backspace may send, what a PC does not have), the paste's marks apart.
// The keys as a real terminal sends them are e2e_terminal_test's.
#include "console/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/keys.h"

namespace {

TEST(TerminalKeys, EscapeDelayFromTheEnvironment) {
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

}  // namespace
