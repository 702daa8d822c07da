// Signals sent with kill end every program with 128 + n: INT, TERM, HUP and QUIT to the real
// viewer on the menu, in an entry, in the calculator, with a box open and in a long search (each
// time the terminal is back: the main screen, the cursor shown), and to the builder while it converts a large source (the archive that
// was there stays byte for byte, nothing of the attempt is left). Typed, Ctrl-C stays the key that
// ends the viewer with 130, and Ctrl-\ a key that ends nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The viewer in start on ShippedArchiveDir(), standard error in start/errors, the sanitized build's leak
// check on, extraEnv besides.
::testing::AssertionResult StartWithErrors(Tmux& t, const std::string& start, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "VAGAPEDIA_DIR=" + ShippedArchiveDir()};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return StartPastSplash(t, "sh", start, {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>errors"}, env);
}

// The process is gone or a zombie: it has ended. Read with read(2): a stream's read of a process
// that goes meanwhile throws.
bool Ended(pid_t pid) {
  char buf[512];
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf) : -1;
  if (fd >= 0) close(fd);
  std::string stat = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

// The milliseconds from the signal sent (or Ctrl-C typed: send false) to the end of pid, up to
// limitMs.
long MsToEnd(Tmux& t, pid_t pid, int sig, int limitMs) {
  auto start = std::chrono::steady_clock::now();
  if (sig != 0) kill(pid, sig);
  else t.Keys({"C-c"});
  long ms = 0;
  while (!Ended(pid) && ms < limitMs) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  return ms;
}

// A box open (the title box, the search box): each signal ends the viewer with 128 + n, the
// terminal restored, and nothing on standard error: no leak report of the boxes left open.
TEST(SignalsE2E, EachSignalWithABoxOpenEndsWith128PlusNAndSaysNothing) {
  for (const char* box : {"title", "search"}) {
    for (const Sent& s : Signals) {
      SCOPED_TRACE(std::string(s.Name) + " with the " + box + " box open");
      std::string start = fs::absolute(FreshDirectory("start")).string();
      Tmux t(80, 25);
      ASSERT_TRUE(StartWithErrors(t, start, {}));
      ASSERT_TRUE(Collega(t));
      if (std::string(box) == "title") {
        ASSERT_TRUE(OpenTitleBox(t));
      } else {
        t.Keys({"F7"});
        ASSERT_TRUE(t.WaitFor("Ricerca Iperonda")) << t.Screen();
      }
      t.Type("Zo");
      EXPECT_TRUE(EndsWith128PlusN(t, s.Signal, 2000));
      EXPECT_TRUE(TerminalRestored(t));
      EXPECT_EQ(FileBytes(start + "/errors"), "");
    }
  }
}

// A search that takes ten seconds (the test's hook spins before it, as the scan of a huge guide
// would compute): each signal sent, and Ctrl-C typed, ends the viewer within 100 ms with 128 + n
// (130 for Ctrl-C), the terminal restored.
TEST(SignalsE2E, ASignalOrCtrlCDuringALongSearchEndsTheViewerAtOnce) {
  std::vector<Sent> ends(std::begin(Signals), std::end(Signals));
  ends.push_back({0, "Ctrl-C typed"});
  for (const Sent& s : ends) {
    SCOPED_TRACE(s.Name);
    std::string start = fs::absolute(FreshDirectory("start")).string();
    Tmux t(80, 25);
    ASSERT_TRUE(StartWithErrors(t, start, {"VAGAPEDIA_TEST_SEARCH_MS=10000"}));
    ASSERT_TRUE(Collega(t));
    t.Keys({"F7"});
    ASSERT_TRUE(t.WaitFor("Ricerca Iperonda")) << t.Screen();
    t.Type("pianeta");
    t.Keys({"Enter"});
    pid_t pid = ViewerPid(t);
    ASSERT_GT(pid, 0);
    // Well inside the search: its box is closed and the spin has begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_FALSE(Ended(pid));
    long ms = MsToEnd(t, pid, s.Signal, 5000);
    std::printf("%s: ended %ld ms after\n", s.Name, ms);
    EXPECT_LE(ms, 100);
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code, 5000)) << t.Screen();
    EXPECT_EQ(code, 128 + (s.Signal != 0 ? s.Signal : SIGINT));
    EXPECT_TRUE(TerminalRestored(t));
    EXPECT_EQ(FileBytes(start + "/errors"), "");
  }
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
