// The terminal's resize, in tmux over the terminal demo: a terminal too small shows the notice in
// place of the screen, and a resize to a size that fits draws the screen again at once, without
// a key.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal_demo.h"

namespace {

TEST(TerminalResize, SizeNoticeThenRedrawAfterResize) {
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

}  // namespace
