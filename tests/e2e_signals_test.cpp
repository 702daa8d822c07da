// Signals sent with kill end every program with 128 + n: INT, TERM, HUP and QUIT to the real
// viewer on the menu, in an entry and in the calculator (each time the terminal is back: the main
// screen, the cursor shown), and to the builder while it converts a large source (the archive that
// was there stays byte for byte, nothing of the attempt is left). Typed, Ctrl-C stays the key that
// ends the viewer with 130, and Ctrl-\ a key that ends nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/archive_fixture.h"
#include "tests/support/e2e.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included

struct Sent {
  int Signal;
  const char* Name;
};
constexpr Sent Signals[] = {{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGQUIT, "QUIT"}};

// The terminal as the shell had it: off the alternate screen, the cursor shown.
::testing::AssertionResult TerminalRestored(Tmux& t) {
  std::string state = t.Command("display -p -t e2e '#{alternate_on} #{cursor_flag}'");
  if (state != "0 1\n") return ::testing::AssertionFailure() << "alternate screen and cursor: " << state;
  return ::testing::AssertionSuccess();
}

// The program the pane runs, sent sig with kill, ends within timeoutMs with 128 + sig.
::testing::AssertionResult EndsWith128PlusN(Tmux& t, int sig, int timeoutMs) {
  pid_t pid = ViewerPid(t);
  if (pid <= 0) return ::testing::AssertionFailure() << "no program runs in the pane";
  kill(pid, sig);
  int code = -1;
  if (!t.WaitExit(code, timeoutMs)) return ::testing::AssertionFailure() << "still running: " << t.Screen();
  if (code != 128 + sig) return ::testing::AssertionFailure() << "exit code " << code;
  return ::testing::AssertionSuccess();
}

// From the menu bar to the screen named, and the text it shows once there.
::testing::AssertionResult GoTo(Tmux& t, const std::string& screen) {
  if (screen == "menu") return ::testing::AssertionSuccess();
  if (screen == "calculator") {
    t.Keys({"s"});
    if (!t.WaitFor("Calcolatrice")) return ::testing::AssertionFailure() << t.Screen();
    t.Keys({"c"});
    if (!t.WaitFor("Calcolatrice Universale")) return ::testing::AssertionFailure() << t.Screen();
    return ::testing::AssertionSuccess();
  }
  if (auto r = Collega(t); !r) return r;
  if (auto r = OpenTitleBox(t); !r) return r;
  t.Type("Zorn");
  t.Keys({"Enter"});
  if (!t.WaitFor(" Pag.", LookupMs) || !t.WaitFor("Esc esce", 2000)) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

TEST(SignalsE2E, EachSignalSentEndsTheViewerWith128PlusNAndRestoresTheTerminal) {
  for (const char* screen : {"menu", "entry", "calculator"}) {
    for (const Sent& s : Signals) {
      SCOPED_TRACE(std::string(s.Name) + " in the " + screen);
      Tmux t(80, 25);
      // An end at once from inside a box leaves the box to the end of the process, which a
      // sanitized build's leak check at exit would count against the exit code.
      ASSERT_TRUE(StartViewerPastSplash(t, ShippedArchiveDir(), "tmux-256color",
                                        {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"}));
      ASSERT_TRUE(GoTo(t, screen));
      EXPECT_TRUE(EndsWith128PlusN(t, s.Signal, 2000));
      EXPECT_TRUE(TerminalRestored(t));
      EXPECT_FALSE(fs::exists(ShippedArchiveDir() + "/VORBEX.ERR"));
    }
  }
}

// Typed, Ctrl-\ is a key of no effect on the menu (the terminal is raw, so it sends no SIGQUIT);
// Ctrl-C typed ends the viewer with 130 as the PC's Ctrl-Break.
TEST(SignalsE2E, CtrlBackslashTypedIsAKeyAndCtrlCTypedEndsWith130) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, ShippedArchiveDir(), "tmux-256color", {"SDL_AUDIODRIVER=dummy"}));
  t.Keys({"C-\\"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_GT(ViewerPid(t), 0) << "Ctrl-\\ ended the viewer";
  t.Keys({"Down"});
  ASSERT_TRUE(t.WaitFor("Calcolatrice")) << t.Screen();
  t.Keys({"C-c"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code, 2000)) << t.Screen();
  EXPECT_EQ(code, 130);
  EXPECT_TRUE(TerminalRestored(t));
}

TEST(SignalsE2E, EachSignalSentEndsTheBuilderWhileItConvertsAndKeepsTheArchive) {
  std::string dir = fs::absolute(FreshDirectory("builder")).string();
  SetFileBytes(dir + "/VAGA.TXT", "a\r\n@Zorn\r\n\r\nb\r\n@Ondessa\r\n\r\nc\r\n@Spazzolino da denti\r\n\r\n");
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  const std::string str = FileBytes(dir + "/VAGA.STR"), dat = FileBytes(dir + "/VAGA.DAT"),
                    idx = FileBytes(dir + "/VAGA.IDX");
  // A source large enough that the build is still converting when the signal comes.
  ASSERT_EQ(std::system(("python3 " VAGA_SOURCE_DIR "/bench/gen-source 200000 > " + dir + "/VAGA.TXT").c_str()), 0);
  for (const Sent& s : Signals) {
    SCOPED_TRACE(s.Name);
    Tmux t(80, 25);
    ASSERT_TRUE(t.Start("sh", dir, "tmux-256color", {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/builder") + " 2>/dev/null"},
                        {"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(t.WaitFor(" added.")) << t.Screen();
    EXPECT_TRUE(EndsWith128PlusN(t, s.Signal, 5000));
    EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), str);
    EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), dat);
    EXPECT_EQ(FileBytes(dir + "/VAGA.IDX"), idx);
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string().rfind(".vaga-build", 0), 0u) << "left " << e.path().filename();
    EXPECT_EQ(t.Command("display -p -t e2e '#{cursor_flag}'"), "1\n");
  }
}

}  // namespace
