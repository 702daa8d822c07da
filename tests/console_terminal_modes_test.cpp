// The terminal's modes, in tmux and on a pseudo-terminal over the terminal demo: raw mode (Ctrl-C
// a key that breaks with 130), the terminal given back on every way out (a break, SIGTERM, a
// hang-up, a terminal that vanished), and no terminal, or one that cannot draw, refused before
// anything is drawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/backend.h"
#include "tests/support/e2e.h"
#include "tests/support/terminal_demo.h"

namespace {

TEST(TerminalModes, CtrlCBreaksWithCode130) {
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

TEST(TerminalModes, TerminationEndsTheProgram) {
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

TEST(TerminalModes, HangUpSignalEndsTheProgram) {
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

TEST(TerminalModes, VanishedTerminalEndsTheProgram) {
  for (bool ignoreHup : {false, true}) {
    PtyRun run;
    SetUpDemo(run, ignoreHup);
    ASSERT_TRUE(run.Start(CurrentDir()));
    ASSERT_TRUE(run.WaitFor("Finestra", 0, 5000));
    run.CloseTerminal();
    const int code = run.Wait();
    ASSERT_NE(code, -2) << "the program did not end after its terminal vanished (ignoreHup " << ignoreHup << ")";
    EXPECT_EQ(code, 129) << ignoreHup;
  }
}

// A terminal that cannot place the cursor or clear the screen (dumb, a printing terminal) is
// refused like an unknown one: a message naming the type, exit code 1 at once, and not a
// byte of an escape sequence on the terminal.
TEST(TerminalModes, DumbTerminalIsRefusedBeforeAnythingIsDrawn) {
  PtyRun run;
  run.Env = {"TERM=dumb", "SDL_AUDIODRIVER=dummy"};
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.Start(CurrentDir()));
  run.DrainUntilQuiet(3000);
  const int status = run.Reap();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_LT(seconds, 3.0);  // at once: the bound holds on a loaded machine
  EXPECT_EQ(run.Out, "viewer: the terminal type \"dumb\" cannot place the cursor or clear the screen\r\n");
  EXPECT_EQ(run.Out.find('\033'), std::string::npos);
}

TEST(TerminalModes, NoneWithoutATerminal) {
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "r", stdin)) std::exit(2);
        std::exit(NewTerminalBackend() == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
