// The start-up splash of the real viewer in tmux: the motto, then the paragraph, each passed by a
// key, then the menu in the layout of the adapter that the terminal stands for. tmux answers the
// device attributes query without sixel, so the screens come as text cells (80 columns) or as
// braille (a large window).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/tmux.h"

namespace {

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
  ASSERT_TRUE(t.Start(Viewer, CurrentDir()));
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
  ASSERT_TRUE(t.Start(Viewer, CurrentDir()));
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
  ASSERT_TRUE(t.Start(Viewer, CurrentDir()));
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
  ASSERT_TRUE(t.Start(Viewer, CurrentDir()));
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
  ASSERT_TRUE(t.Start(Viewer, CurrentDir(), "vt100"));
  ASSERT_TRUE(t.WaitFor(MottoLine)) << t.Screen();
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  t.Keys({"b"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 25), 25) << t.Screen();
}

// The viewer on a pseudo-terminal that this test plays itself, answering (or not) the device
// attributes query, with or without a size in pixels.
struct PtyTerminal {
  pid_t Pid = -1;
  int Fd = -1;
  std::string Out;  // everything the viewer wrote

  bool Start(int xpixels, int ypixels) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ws.ws_xpixel = static_cast<unsigned short>(xpixels);
    ws.ws_ypixel = static_cast<unsigned short>(ypixels);
    const std::string dir = CurrentDir();
    Pid = forkpty(&Fd, nullptr, nullptr, &ws);
    if (Pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      if (chdir(dir.c_str()) != 0) _exit(98);
      execl(Viewer.c_str(), Viewer.c_str(), static_cast<char*>(nullptr));
      _exit(99);
    }
    return Pid > 0;
  }
  // Reads until text has been written after position from (or ms pass); true when it was.
  bool WaitFor(const std::string& text, size_t from = 0, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Out.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{Fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[8192];
      ssize_t n = read(Fd, buf, sizeof buf);
      if (n <= 0) return false;
      Out.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Send(const std::string& bytes) { (void)!write(Fd, bytes.data(), bytes.size()); }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (size_t at = Out.find(text); at != std::string::npos; at = Out.find(text, at + 1)) n++;
    return n;
  }
  ~PtyTerminal() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Fd >= 0) close(Fd);
  }
};

const std::string SixelStart = "\x1bPq";  // libsixel's image introducer, 7-bit form
const std::string Braille = "\u2800";

// A sixel terminal gets pixels; a key typed before its reply is kept for the first screen, and
// nothing of the reply reaches the program as keys.
TEST(E2eSplashTest, SixelTerminalGetsPixelsAndTheQueryReplyIsNotAKey) {
  PtyTerminal t;
  ASSERT_TRUE(t.Start(800, 400));
  ASSERT_TRUE(t.WaitFor("\x1b[c")) << "the viewer never asked for the device attributes";
  t.Send("k");                  // typed ahead of the reply
  t.Send("\x1b[?62;4;22c");      // a VT220-class terminal with sixel graphics
  ASSERT_TRUE(t.WaitFor(SixelStart));
  // 'k' passes the motto: the paragraph comes as a further image, and the splash then waits.
  ASSERT_TRUE(t.WaitFor(SixelStart, t.Out.find(SixelStart) + 1));
  EXPECT_FALSE(t.WaitFor("Sistema", 0, 700)) << "a byte of the reply was taken as a key";
  EXPECT_GE(t.Count(SixelStart), 8u);  // blank, two motto lines, clear, six paragraph lines
  EXPECT_EQ(t.Out.find("Calma"), std::string::npos);  // pixels, not text
  t.Send("m");
  EXPECT_TRUE(t.WaitFor("Sistema")) << "the second key did not end the splash";
}

// A terminal that never answers: after a short wait the splash comes as text cells, and a key
// typed during the wait still passes the first screen.
TEST(E2eSplashTest, SilentTerminalGetsTextCellsAfterAShortWait) {
  PtyTerminal t;
  ASSERT_TRUE(t.Start(800, 400));
  ASSERT_TRUE(t.WaitFor("\x1b[c"));
  const auto asked = std::chrono::steady_clock::now();
  t.Send("k");
  ASSERT_TRUE(t.WaitFor("sbaglia di gusto."));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - asked).count();
  EXPECT_LT(waited, 3000);
  EXPECT_EQ(t.Out.find(SixelStart), std::string::npos);
  EXPECT_FALSE(t.WaitFor("Sistema", 0, 500));
  t.Send("m");
  EXPECT_TRUE(t.WaitFor("Sistema"));
}

// Sixel support but no size in pixels: the image could not be placed safely, so text cells.
TEST(E2eSplashTest, SixelWithoutAPixelSizeFallsBackToCells) {
  PtyTerminal t;
  ASSERT_TRUE(t.Start(0, 0));
  ASSERT_TRUE(t.WaitFor("\x1b[c"));
  t.Send("\x1b[?62;4c");
  ASSERT_TRUE(t.WaitFor("viaggiatore:"));
  EXPECT_EQ(t.Out.find(SixelStart), std::string::npos);
}

}  // namespace
