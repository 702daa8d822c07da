// Ctrl-C in the real viewer, end to end in tmux, during the two longest waits: the boss siren
// (whose sweep looks for a key only every three seconds) and the network message's ten-second
// countdown. Both end the program at once with 130. The bound is generous for a loaded machine
// and still far below what either wait would take to notice the key by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/e2e.h"
#include "tests/support/tmux.h"

namespace {

constexpr int ReactionBoundMs = 1000;

// Ctrl-C now: the exit code, and the milliseconds until the program had ended.
void InterruptAndTime(Tmux& t, int& code, long& ms) {
  const auto sent = std::chrono::steady_clock::now();
  t.Keys({"C-c"});
  code = -1;
  ASSERT_TRUE(t.WaitExit(code, 15000)) << t.Screen();
  ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
}

TEST(InterruptE2E, CtrlCDuringTheSirenEndsAtOnce) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir(), "tmux-256color", {"VAGAPEDIA_SOUND=card", "SDL_AUDIODRIVER=dummy"}));
  t.Keys({"o"});
  ASSERT_TRUE(t.WaitFor("Hide, the Boss")) << t.Screen();
  t.Keys({"h"});
  ASSERT_TRUE(t.WaitFor("licenziamento")) << t.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the first sweep
  int code;
  long ms;
  InterruptAndTime(t, code, ms);
  EXPECT_EQ(code, 130);
  EXPECT_LT(ms, ReactionBoundMs);
}

// A lookup shows the network message one time in twenty: titles are read from the index until it
// comes (a few seconds on average; 400 lookups leave a chance of about one in a billion of never).
TEST(InterruptE2E, CtrlCDuringTheNetworkCountdownEndsAtOnce) {
  const std::string guide = CopyOfShippedArchive("guide");
  ASSERT_FALSE(guide.empty()) << "the shipped archive is not built";
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, guide));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(OpenTitleBox(t));
  t.Type("Zorn");
  t.Keys({"Enter"});
  bool shown = t.WaitFor("Messaggio Iperonda", 300);
  for (int i = 0; i < 400 && !shown; ++i) {
    t.Keys({"Enter"});  // the index
    ASSERT_TRUE(t.WaitFor(" Indice ", 15000)) << t.Screen();
    t.Keys({"Enter"});  // the title highlighted there is looked up
    shown = t.WaitFor("Messaggio Iperonda", 300);
  }
  ASSERT_TRUE(shown) << t.Screen();
  ASSERT_TRUE(t.WaitFor("tra 9 secondi", 3000)) << t.Screen();  // the countdown is running
  int code;
  long ms;
  InterruptAndTime(t, code, ms);
  EXPECT_EQ(code, 130);
  EXPECT_LT(ms, ReactionBoundMs);
}

}  // namespace
