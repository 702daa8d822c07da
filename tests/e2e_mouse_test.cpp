// The mouse with the real viewer in tmux: mouse sequences typed into the pane reach it as a
// terminal's clicks would (SGR 1006 under xterm-256color, whose description names them; X10 under
// tmux-256color). Past the splash, "Archivio" and "Collega" by clicks, an entry looked up, the
// index opened by the key-help line, entries opened by double clicks, pages turned by the wheel,
// the reading left and the program ended by clicks. Mouse reporting is on while the viewer runs and
// off after every way it ends (the pane's mouse flags, which the terminal's reset sequence clears);
// VAGAPEDIA_MOUSE=0 leaves it off.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/archive_fixture.h"
#include "tests/support/e2e.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included

// The shipped archive, copied once for all the runs of this program.

// What a terminal sends for the first button or the wheel at a cell (1-based), SGR 1006 style.
std::string Sgr(int button, int row, int col, bool press) {
  return "\033[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
         (press ? "M" : "m");
}
void Click(Tmux& t, int row, int col) { t.Type(Sgr(0, row, col, true) + Sgr(0, row, col, false)); }
void DoubleClick(Tmux& t, int row, int col) {
  const std::string click = Sgr(0, row, col, true) + Sgr(0, row, col, false);
  t.Type(click + click);
}
void WheelDown(Tmux& t) { t.Type(Sgr(65, 12, 40, true)); }
void WheelUp(Tmux& t) { t.Type(Sgr(64, 12, 40, true)); }

// The pane's mouse modes: any reporting at all, and SGR coordinates ("11" on, "00" off).
std::string MouseModes(Tmux& t) {
  std::string s = t.Command("display -p -t e2e '#{mouse_any_flag}#{mouse_sgr_flag}'");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool StartViewer(Tmux& t, const std::string& dir, const std::string& term = "xterm-256color",
                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {"SDL_AUDIODRIVER=dummy"};
  all.insert(all.end(), env.begin(), env.end());
  return t.Ok && t.Start(VAGA_BIN_DIR "/viewer", dir, term, {}, all);
}

// The splash passed by two clicks, one a screen; the menu bar then shows.
::testing::AssertionResult ClickPastSplash(Tmux& t) {
  if (!t.WaitFor("\u2588")) return ::testing::AssertionFailure() << t.Screen();
  Click(t, 10, 40);
  if (!t.WaitFor("galassia")) return ::testing::AssertionFailure() << t.Screen();
  Click(t, 20, 5);
  if (!t.WaitFor("Sistema")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// The text of a row of the index window (from column 3, up to its frame), trimmed.
std::string IndexLine(Tmux& t, int row) {
  std::string line = t.Row(row);
  const std::string bar = "│ ";
  size_t a = line.find(bar);
  if (a == std::string::npos) return "";
  line = line.substr(a + bar.size());
  size_t b = line.find("│");
  if (b != std::string::npos) line = line.substr(0, b);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TEST(MouseE2E, ReadingTheShippedArchiveByMouse) {
  ASSERT_FALSE(ShippedArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewer(t, ShippedArchiveDir()));
  ASSERT_TRUE(ClickPastSplash(t));
  EXPECT_EQ(MouseModes(t), "11");

  // "Archivio" by a click on its title, "Collega" by a click on its item.
  Click(t, 3, 26);
  ASSERT_TRUE(t.WaitFor("│ Collega")) << t.Screen();
  Click(t, 6, 30);
  ASSERT_TRUE(t.WaitGone("Collega")) << t.Screen();

  // "Consulta", "Consulta Vagapedia": the title typed; the entry shows.
  Click(t, 3, 50);
  ASSERT_TRUE(t.WaitFor("Consulta Vagapedia")) << t.Screen();
  Click(t, 6, 55);
  ASSERT_TRUE(t.WaitFor("Accesso Iperonda")) << t.Screen();
  t.Type("Ospitalità");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("│ Ospitalità")) << t.Screen();

  // "Spazio" of the key-help line opens the references; a double click on Zorn reads it.
  Click(t, 25, 32);
  ASSERT_TRUE(t.WaitFor(" Riferimenti ")) << t.Screen();
  ASSERT_TRUE(Contains(t.Row(12), "│ Zorn")) << t.Screen();
  DoubleClick(t, 12, 10);
  ASSERT_TRUE(t.WaitFor("per ogni umore. Salutano", LookupMs)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Zorn ")) << t.Screen();

  // The wheel turns its pages: down to the second, up to the first again.
  WheelDown(t);
  ASSERT_TRUE(t.WaitFor("incidenti diplomatici con popoli")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ incidenti diplomatici con popoli")) << t.Screen();
  WheelUp(t);
  ASSERT_TRUE(t.WaitFor("per ogni umore. Salutano")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Zorn ")) << t.Screen();

  // "Return" of the key-help line opens the index; a double click on its second line (the first
  // is highlighted) reads that entry, whose heading is its title.
  Click(t, 25, 50);
  ASSERT_TRUE(t.WaitFor(" Indice ")) << t.Screen();
  ASSERT_EQ(IndexLine(t, 5), "Agenzia delle Pratiche Inevase") << t.Screen();
  DoubleClick(t, 5, 40);
  ASSERT_TRUE(t.WaitGone(" Indice ", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("│ Agenzia delle Pratiche Inevase", LookupMs)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Agenzia delle Pratiche Inevase")) << t.Screen();

  // "Esc" of the key-help line ends the reading; "Archivio", "Esci" by clicks end the program.
  Click(t, 25, 66);
  ASSERT_TRUE(t.WaitGone(" Pag.")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Click(t, 3, 24);
  ASSERT_TRUE(t.WaitFor("│ Esci")) << t.Screen();
  Click(t, 10, 27);
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(MouseModes(t), "00");
}

// Under tmux's own terminal type, whose description knows only the older X10 sequences, clicks
// arrive that way and work the same.
// In a terminal larger than the screen, the screen stands centred and clicks follow it: at 100x31
// the 25-row screen starts at terminal row 4 and column 11, so "Archivio" (screen row 3, column
// 26) is clicked at row 6, column 36; a click in the margin does nothing.
TEST(MouseE2E, ClicksFollowTheCentredScreen) {
  ASSERT_FALSE(ShippedArchiveDir().empty()) << "the shipped archive is missing (build the archive target)";
  Tmux t(100, 31);
  ASSERT_TRUE(StartViewer(t, ShippedArchiveDir()));
  ASSERT_TRUE(t.WaitFor("\u2588")) << t.Screen();
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitFor("galassia")) << t.Screen();
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Click(t, 1, 1);  // the margin
  Click(t, 3, 26);  // where "Archivio" would stand without the offset: the menu's bar row is row 6
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Contains(t.Capture(), "Collega")) << t.Screen();
  Click(t, 6, 36);
  ASSERT_TRUE(t.WaitFor("Collega")) << t.Screen();
  t.Keys({"Escape"});
  t.Keys({"Escape"});
}

TEST(MouseE2E, X10ClicksUnderTmuxsTerminalType) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewer(t, ShippedArchiveDir(), "tmux-256color"));
  ASSERT_TRUE(PassSplash(t));
  EXPECT_EQ(MouseModes(t), "10");
  auto x10 = [](int button, int row, int col) {
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + col) +
           static_cast<char>(32 + row);
  };
  t.Type(x10(0, 3, 73) + x10(3, 3, 73));  // press and release on "Opzioni"
  ASSERT_TRUE(t.WaitFor("Opzioni schermo")) << t.Screen();
  t.Type(x10(0, 8, 60) + x10(3, 8, 60));
  ASSERT_TRUE(t.WaitFor("Selezionare uno dei modi")) << t.Screen();
  t.Type(x10(0, 25, 38) + x10(3, 25, 38));  // "ESC" of the hint line
  ASSERT_TRUE(t.WaitGone("Selezionare uno dei modi")) << t.Screen();
  t.Keys({"Escape", "a", "e"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(MouseModes(t), "00");
}

// Every way out switches reporting off: the program's end, Ctrl-C, termination and hang-up
// signals (in the menu and on the graphics screen), the fatal report closed by a click. A kill that
// no program can catch leaves it on: the pane's flags do show what the program left.
TEST(MouseE2E, ReportingOffAfterEveryWayOut) {
  std::string damaged = std::filesystem::absolute(FreshDirectory("damaged")).string();
  SetFileBytes(damaged + "/VAGA.TXT", "a\r\n@A\r\n\r\nb\r\n@B\r\n\r\n");
  ASSERT_EQ(RunProgramIn(damaged, "builder").ExitCode, 0);
  std::string idx = FileBytes(damaged + "/VAGA.IDX");
  idx[3197] = '\x7F';  // page 1's item count far past the 38 a page holds
  SetFileBytes(damaged + "/VAGA.IDX", idx);

  struct Way {
    const char* Name;
    bool OnSplash;
    int Signal;  // sent to the viewer, or 0
    int Code;
    const char* ModesAfter;
  };
  const Way ways[] = {
      {"Esci", false, 0, 0, "00"},
      {"Ctrl-C", false, 0, 130, "00"},
      {"SIGTERM", false, SIGTERM, 143, "00"},
      {"SIGTERM on the splash", true, SIGTERM, 143, "00"},
      {"SIGHUP", false, SIGHUP, 129, "00"},
      {"fatal report", false, 0, 1, "00"},
      {"SIGKILL", false, SIGKILL, 137, "11"},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.Name);
    const bool fatal = w.Code == 1;
    Tmux t(80, 25);
    ASSERT_TRUE(StartViewer(t, fatal ? damaged : ShippedArchiveDir()));
    if (w.OnSplash)
      ASSERT_TRUE(t.WaitFor("\u2588")) << t.Screen();
    else
      ASSERT_TRUE(PassSplash(t));
    ASSERT_EQ(MouseModes(t), "11");
    if (w.Signal) {
      pid_t pid = ViewerPid(t);
      ASSERT_GT(pid, 0);
      kill(pid, w.Signal);
    } else if (w.Code == 130) {
      t.Keys({"C-c"});
    } else if (fatal) {
      t.Keys({"a", "c"});
      ASSERT_TRUE(t.WaitFor("Vorbex Error")) << t.Screen();
      Click(t, 20, 40);
    } else {
      t.Keys({"a", "e"});
    }
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
    EXPECT_EQ(code, w.Code);
    EXPECT_EQ(MouseModes(t), w.ModesAfter);
  }
}

TEST(MouseE2E, VagapediaMouseZeroLeavesReportingOff) {
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewer(t, ShippedArchiveDir(), "xterm-256color", {"VAGAPEDIA_MOUSE=0"}));
  ASSERT_TRUE(PassSplash(t));
  EXPECT_EQ(MouseModes(t), "00");
  t.Keys({"a", "e"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
}

}  // namespace
