// The start-up splash of the real viewer in tmux: the motto, then the paragraph, each passed by a
// key, then the menu in the layout of the adapter that the terminal stands for. tmux answers the
// device attributes query without sixel, so the screens come as text cells (80 columns) or as
// braille (a large window).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/tmux.h"

namespace {

std::string WorkDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

const std::string Viewer = VAGA_BIN_DIR "/viewer";
const char* const MottoLine = "Calma, viaggiatore:";
const char* const ParagraphLine = "e non perch\u00e9 sia esatta: anzi, sbaglia di gusto.";

// Opens "Opzioni schermo" from the menu: its key-help line stands on the layout's last row.
void OpenScreenOptions(Tmux& t) {
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  t.Keys({"Left"});
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("Opzioni schermo")) << t.Screen();
  t.Keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.WaitFor("Premere ESC per uscire.")) << t.Screen();
}

int RowOf(Tmux& t, const std::string& text, int rows) {
  t.Capture();
  for (int r = 1; r <= rows; r++)
    if (t.Row(r).find(text) != std::string::npos) return r;
  return 0;
}

TEST(E2eSplashTest, VgaTerminalGreenMottoThenParagraphThenTheFiftyRowLayout) {
  Tmux t(80, 50);
  ASSERT_TRUE(t.Start(Viewer, WorkDir()));
  ASSERT_TRUE(t.WaitFor(MottoLine)) << t.Screen();
  EXPECT_TRUE(t.WaitFor("38;5;34mCalma,", 2000, true)) << t.Screen();  // PC green
  EXPECT_TRUE(t.WaitFor("ci penso io")) << t.Screen();
  EXPECT_EQ(t.Capture().find("sbaglia"), std::string::npos);
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  EXPECT_TRUE(t.WaitFor("pesa meno d'un panino al tonno")) << t.Screen();
  EXPECT_EQ(t.Capture().find(MottoLine), std::string::npos);
  t.Keys({"b"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 50), 50) << t.Screen();
  EXPECT_EQ(t.Capture().find(ParagraphLine), std::string::npos) << t.Screen();
}

TEST(E2eSplashTest, CgaTerminalWhiteTextThenTheTwentyFiveRowLayout) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(Viewer, WorkDir()));
  ASSERT_TRUE(t.WaitFor(MottoLine)) << t.Screen();
  EXPECT_EQ(RowOf(t, MottoLine, 25), 8) << t.Screen();
  EXPECT_EQ(RowOf(t, "ci penso io", 25), 16) << t.Screen();
  EXPECT_TRUE(t.WaitFor("38;5;231mCalma,", 2000, true)) << t.Screen();  // PC white
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  t.Keys({"Space"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 25), 25) << t.Screen();
}

TEST(E2eSplashTest, LargeWindowDrawsTheMottoInBraille) {
  Tmux t(160, 60);
  ASSERT_TRUE(t.Start(Viewer, WorkDir()));
  ASSERT_TRUE(t.WaitFor("\u28ff")) << t.Screen();  // a full braille cell: thick strokes
  EXPECT_EQ(t.Capture().find("Calma"), std::string::npos) << t.Screen();
  t.Keys({"a"});
  // The paragraph's capitals are too small for dots at this size: plain text.
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  EXPECT_EQ(t.Capture().find("\u28ff"), std::string::npos) << t.Screen();
  t.Keys({"b"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
}

// A key typed while the viewer starts (perhaps while it asks the terminal about sixel) is kept and
// passes the first screen; nothing of the terminal's reply arrives as a key.
TEST(E2eSplashTest, AKeyTypedAtOnceIsKeptForTheFirstScreen) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(Viewer, WorkDir()));
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  usleep(300 * 1000);
  EXPECT_NE(t.Capture().find(ParagraphLine), std::string::npos) << t.Screen();  // still waiting
  t.Keys({"y"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  // The bar waits with no list open: no stray key reached the menu.
  usleep(300 * 1000);
  EXPECT_EQ(t.Capture().find("Collega"), std::string::npos) << t.Screen();
  EXPECT_EQ(t.Capture().find("Consulta Vagapedia"), std::string::npos) << t.Screen();
}

TEST(E2eSplashTest, TerminalWithoutColoursIsAHerculesWithTheMonochromeLayout) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(Viewer, WorkDir(), "vt100"));
  ASSERT_TRUE(t.WaitFor(MottoLine)) << t.Screen();
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  t.Keys({"b"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 25), 25) << t.Screen();
}

}  // namespace
