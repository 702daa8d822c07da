// The terminal's output, in tmux and on a pseudo-terminal over the terminal demo: colours as xterm
// 256-colour indices, ANSI with bold, or monochrome; the adapter each terminal stands for; the
// screen centred on black, on 24 rows without one row, in the compact font; only the cells that
// changed sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/terminal_demo.h"

namespace {

// A 24-row terminal shows the 25-row screen without its row 24 while that row is blank, and
// without row 25 while it is not; a cursor on the row left out is not shown; a click on the
// terminal's last row is on the screen row it shows.
TEST(TerminalOutput, TwentyFourRowsLeaveOutABlankRow24) {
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

TEST(TerminalOutput, ColoursArriveAsXtermIndices) {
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

TEST(TerminalOutput, MonochromeTerminalIsHercules) {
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

TEST(TerminalOutput, EightColourTerminalUsesBoldForBrightColours) {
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

TEST(TerminalOutput, LargeTerminalIsVgaAndCompactFontUsesFiftyRows) {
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
TEST(TerminalOutput, LargerTerminalShowsTheScreenCentredOnBlack) {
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

TEST(TerminalOutput, OnlyChangedCellsAreSent) {
  PtyRun run;
  SetUpDemo(run, false);
  ASSERT_TRUE(run.Start(CurrentDir()));
  ASSERT_TRUE(run.WaitFor("Finestra", 0, 5000));
  run.DrainUntilQuiet(200);  // the rest of the first screen
  const size_t first = run.Out.size();
  run.Write("a");
  EXPECT_TRUE(run.WaitFor("1E61", first, 5000));
  run.DrainUntilQuiet(200);
  const std::string update = run.Out.substr(first);
  EXPECT_GT(first, 2000u);
  EXPECT_LT(update.size(), 100u) << update;  // the four changed digits and the cursor moves
}

}  // namespace
