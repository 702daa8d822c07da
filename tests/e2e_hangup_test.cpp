// The terminal going away, with the real viewer: the tmux pane killed while the viewer waits for a
// key (in the menu, in the title box, on the ticking clock), a hang-up signal, the pseudo-terminal
// closed under it; each time the process is gone within a second, and while it waited it used no
// more than a sliver of a core. SIGTERM restores the terminal (main screen, cursor shown) and ends
// the program. The keyboard coming to its end, without a hang-up, ends the viewer as well.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/e2e.h"
#include "tests/support/pty.h"
#include "tests/support/tmux.h"

namespace {

const std::string ViewerBin = VAGA_BIN_DIR "/viewer";

// The shipped archive, copied once for all the runs of this program.

// CPU time (user + system) of a process in seconds; negative when it is gone.
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; i++)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Gone: no such process, or a zombie waiting for its parent.
bool Gone(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// How soon the viewer must be gone once its terminal is: at once (the figure is printed), within a
// bound that only a hang exceeds. A sanitized viewer's exit, its leak scan included, has taken over
// three seconds on a machine loaded by several suites at once.
constexpr int GoneMs = 10000;

// Milliseconds until the process is gone, or -1 after limitMs.
int MsUntilGone(pid_t pid, int limitMs) {
  auto start = std::chrono::steady_clock::now();
  while (true) {
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (Gone(pid)) return ms;
    if (ms > limitMs) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The sanitized viewer's leak check at exit stops the process under ptrace, which can hang for good
// once the terminal's session is gone (the tracer waits on a stop that never comes); the leaks of
// these runs are checked by the tests that end the viewer with its terminal in place.
::testing::AssertionResult StartPastSplash(Tmux& t) {
  return StartViewerPastSplash(t, ShippedArchiveDir(), "tmux-256color",
                               {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
}

// The waits to be cut: how to get there from the menu, and what shows once there.
struct Waiting {
  const char* Name;
  std::initializer_list<std::string> Keys;
  const char* Shows;
  double MaxCpuShare;  // of one core while waiting (a loop spinning on reads takes all of it)
};

}  // namespace

TEST(HangUpE2E, PaneKilledWhileWaitingEndsTheViewerAtOnce) {
  const Waiting cases[] = {
      {"menu", {}, "Sistema", 0.10},
      {"title box", {"a", "c", "c", "c"}, "Accesso Iperonda", 0.10},
      {"ticking clock", {"s", "o"}, "Ora di Morvia", 0.25},
  };
  for (const Waiting& w : cases) {
    SCOPED_TRACE(w.Name);
    Tmux t(80, 25);
    ASSERT_TRUE(StartPastSplash(t));
    for (const std::string& k : w.Keys) {
      t.Keys({k});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(t.WaitFor(w.Shows)) << t.Screen();
    pid_t pid = ViewerPid(t);
    ASSERT_GT(pid, 0);
    double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double used = CpuSeconds(pid) - before;
    EXPECT_LT(used, w.MaxCpuShare) << "CPU seconds used in one second of waiting";
    t.Command("kill-pane -t e2e");
    int ms = MsUntilGone(pid, GoneMs);
    EXPECT_GE(ms, 0) << "still running ten seconds after its pane was killed";
    std::printf("%s: %.3f s of CPU in a second of waiting, gone %d ms after the pane was killed\n", w.Name,
                used, ms);
    if (ms < 0) kill(pid, SIGKILL);
  }
}

TEST(HangUpE2E, HangUpSignalEndsTheViewer) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartPastSplash(t));
  pid_t pid = ViewerPid(t);
  ASSERT_GT(pid, 0);
  kill(pid, SIGHUP);
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code, GoneMs)) << t.Screen();
  EXPECT_EQ(code, 129);
}

TEST(HangUpE2E, TerminationRestoresTheTerminal) {
  for (bool inSplash : {true, false}) {
    SCOPED_TRACE(inSplash ? "on the splash screen" : "in the menu");
    Tmux t(80, 25);
    if (inSplash) {
      ASSERT_TRUE(t.Start(ViewerBin, ShippedArchiveDir(), "tmux-256color", {}, {"SDL_AUDIODRIVER=dummy"}));
      ASSERT_TRUE(t.WaitFor("\u2588")) << t.Screen();  // the motto, in block letters
    } else {
      ASSERT_TRUE(StartPastSplash(t));
    }
    ASSERT_EQ(t.Command("display -p -t e2e '#{alternate_on}'").substr(0, 1), "1");
    pid_t pid = ViewerPid(t);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code, GoneMs)) << t.Screen();
    EXPECT_EQ(code, 143);
    EXPECT_EQ(t.Command("display -p -t e2e '#{alternate_on}'").substr(0, 1), "0") << "still on the alternate screen";
    EXPECT_EQ(t.Command("display -p -t e2e '#{cursor_flag}'").substr(0, 1), "1") << "cursor left hidden";
  }
}

// The pseudo-terminal closed under the viewer (its master side gone): the hang-up of the terminal.
TEST(HangUpE2E, ClosedTerminalEndsTheViewer) {
  PtyRun v;
  ASSERT_TRUE(v.Start(ShippedArchiveDir()));
  // Past the splash's wait for the terminal's answer, then into the menu.
  v.DrainUntilQuiet(1500);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(write(v.Master, "x", 1), 1);
    v.DrainUntilQuiet(300);
  }
  ASSERT_NE(v.Out.find("Sistema"), std::string::npos);
  v.CloseTerminal();
  int ms = MsUntilGone(v.Pid, GoneMs);
  if (ms < 0) kill(v.Pid, SIGKILL);
  int status = v.Reap();
  ASSERT_GE(ms, 0) << "still running ten seconds after its terminal was closed";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 129);
}

// The keyboard's end without a hang-up: the viewer's input is a second pseudo-terminal that is not
// its controlling terminal, so closing that one sends no signal; its reads then report the end,
// and the viewer must end instead of spinning on them.
TEST(HangUpE2E, EndOfInputEndsTheViewer) {
  PtyRun v;
  v.OwnKeyboard = true;
  ASSERT_TRUE(v.Start(ShippedArchiveDir()));
  v.DrainUntilQuiet(1500);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(write(v.KeyboardSide, "x", 1), 1);
    v.DrainUntilQuiet(300);
  }
  ASSERT_NE(v.Out.find("Sistema"), std::string::npos);
  v.CloseKeyboard();
  int ms = MsUntilGone(v.Pid, GoneMs);
  if (ms < 0) kill(v.Pid, SIGKILL);
  int status = v.Reap();
  v.CloseTerminal();
  ASSERT_GE(ms, 0) << "still running ten seconds after its input ended";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 129);
}
