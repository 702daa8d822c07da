// The real viewer in tmux from the command line and with pasted text: a title read at once with no
// splash (exactly, or as the search's best result), a search's results, its pages by Home and End, a reference and back and forward again, then Esc to the menu
// bar; a guide named by -g; a title the guide lacks; a viewer without
// a guide ends with 2 before it draws anything; a title pasted into the title box is read whole;
// a paste on the menu bar changes nothing. Each lookup may be preceded by the ten-second network
// message, so each wait for an entry allows for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/e2e.h"
#include "tests/support/pty.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included

// The text view shows an entry whose first line is heading.
::testing::AssertionResult ReadsEntry(Tmux& t, const std::string& heading) {
  if (!t.WaitFor(" Pag.", LookupMs) || !t.WaitFor("Esc esce", 2000))
    return ::testing::AssertionFailure() << t.Screen();
  if (t.Row(2).rfind("│ " + heading + " ", 0) != 0) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// Esc leaves the reading for the menu bar; then Esci.
void EscThenEsci(Tmux& t) {
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(3), "│ Sistema ")) << t.Screen();
  Esci(t);
}

TEST(NavigationE2E, ATitleOnTheCommandLineIsReadAtOnce) {
  std::string dir = CopyOfShippedArchive("title");
  ASSERT_FALSE(dir.empty());
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", dir, "tmux-256color", {"Zorn"}));
  ASSERT_TRUE(ReadsEntry(t, "Zorn"));
  EXPECT_FALSE(Contains(t.Capture(), "\u2588")) << "no splash";
  // The reading is a consultation's: End goes to the last page, Home back.
  t.Keys({"End"});
  ASSERT_TRUE(t.WaitGone("per ogni umore. Salutano")) << t.Screen();
  t.Keys({"Home"});
  ASSERT_TRUE(t.WaitFor("per ogni umore. Salutano")) << t.Screen();
  // A reference, then Left back to Zorn and Right forward again.
  t.Keys({"Space"});
  ASSERT_TRUE(t.WaitFor("Riferimenti")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitGone("per ogni umore. Salutano", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Esc esce", LookupMs)) << t.Screen();
  const std::string other = t.Row(2);
  t.Keys({"Left"});
  ASSERT_TRUE(t.WaitFor("per ogni umore. Salutano", LookupMs)) << t.Screen();
  t.Keys({"Right"});
  ASSERT_TRUE(t.WaitGone("per ogni umore. Salutano", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Esc esce", LookupMs)) << t.Screen();
  EXPECT_EQ(t.Row(2), other) << t.Screen();
  EscThenEsci(t);
}

TEST(NavigationE2E, AGuideNamedByDashG) {
  std::string dir = CopyOfShippedArchive("named");
  std::string start = CopyOfShippedArchive("named_start", {});
  ASSERT_FALSE(dir.empty());
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", start, "tmux-256color", {"-g", dir, "Ondessa"}));
  ASSERT_TRUE(ReadsEntry(t, "Ondessa"));
  EscThenEsci(t);
  EXPECT_TRUE(fs::is_empty(start));
}

// A title the guide lacks, and that no search finds: the guide shows one of its three stand-ins.
TEST(NavigationE2E, ATitleNotInTheGuide) {
  std::string dir = CopyOfShippedArchive("missing_title");
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", dir, "tmux-256color", {"Qwzx", "Vbnm"}));
  ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Esc esce", 2000)) << t.Screen();
  const std::string first = t.Row(2);
  EXPECT_TRUE(first.rfind("│ Zorn ", 0) == 0 || first.rfind("│ Ondessa ", 0) == 0 ||
              first.rfind("│ Spazzolino da denti ", 0) == 0)
      << t.Screen();
  EscThenEsci(t);
}

// A title not in the guide as written is read as the search's best result: "zorn" is Zorn.
TEST(NavigationE2E, ATitleFoundByTheSearch) {
  std::string dir = CopyOfShippedArchive("search_title");
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", dir, "tmux-256color", {"zorn"}));
  ASSERT_TRUE(ReadsEntry(t, "Zorn"));
  EscThenEsci(t);
}

// --search: the results window at once, without the splash; Return reads the highlighted result,
// Esc leaves for the menu bar.
TEST(NavigationE2E, ASearchFromTheCommandLine) {
  std::string dir = CopyOfShippedArchive("search_words");
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", dir, "tmux-256color", {"--search", "pianeta"}));
  ASSERT_TRUE(t.WaitFor(" voci ")) << t.Screen();
  EXPECT_TRUE(Contains(t.Capture(), "Trovate ")) << t.Screen();
  EXPECT_FALSE(Contains(t.Capture(), "\u2588")) << "no splash";
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Esc esce", 2000)) << t.Screen();
  EXPECT_TRUE(Contains(t.Capture(), "pianeta") || Contains(t.Capture(), "Pianeta")) << t.Screen();
  EscThenEsci(t);
}

// Without a guide the viewer says where it looked and ends with 2, before anything is drawn: the
// pane holds only the line, and the terminal never left its normal screen.
TEST(NavigationE2E, NoGuideEndsWithTwoBeforeAnythingIsDrawn) {
  std::string empty = CopyOfShippedArchive("no_guide", {});
  // A copy of the program with no guide installed beside its bin folder.
  fs::create_directories(empty + "/alone/bin");
  fs::copy_file(VAGA_BIN_DIR "/viewer", empty + "/alone/bin/viewer");
  struct Case {
    std::string Program;
    std::vector<std::string> Args, Env;
    std::string Said;
  };
  const Case cases[] = {
      {VAGA_BIN_DIR "/viewer", {"-g", empty, "Zorn"}, {}, "viewer: no guide in " + empty + ", named by --guide"},
      {VAGA_BIN_DIR "/viewer", {}, {"VAGAPEDIA_DIR=" + empty}, "viewer: no guide in " + empty + ", named by $VAGAPEDIA_DIR"},
      {empty + "/alone/bin/viewer", {}, {}, "viewer: no guide found: looked in " + empty + ", " + empty + "/alone/share/vagapedia"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Said);
    Tmux t(80, 25);
    ASSERT_TRUE(t.Start(c.Program, empty, "tmux-256color", c.Args, c.Env));
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
    EXPECT_EQ(code, 2);
    // The whole pane, wrapped lines joined: the line and nothing else.
    std::string screen = t.Command("capture-pane -p -J -t e2e");
    EXPECT_EQ(screen.substr(0, screen.find_last_not_of("\n ") + 1), c.Said) << screen;
    EXPECT_EQ(t.Command("display -p -t e2e '#{alternate_on}'"), "0\n");
  }
}

// A 60-character title pasted into the title box goes in whole, past the type-ahead's 15 keys,
// and is the title looked up.
TEST(NavigationE2E, APastedTitleIsReadWhole) {
  const std::string title = "Cronache minime del pianeta Zorn, volume primo e secondo....";
  ASSERT_EQ(title.size(), 60u);
  std::string dir = CopyOfShippedArchive("paste_guide", {});
  std::ofstream(dir + "/VAGA.TXT") << "Zorn\n@Zorn\n\nOndessa\n@Ondessa\n\nSpazzolino\n@Spazzolino da denti\n\n"
                                   << "Le cronache, tutte.\n@" << title << "\n\n";
  ASSERT_EQ(Shell("cd " + ShellQuote(dir) + " && " + ShellQuote(VAGA_BIN_DIR "/builder") + " </dev/null >/dev/null"), 0);
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(OpenTitleBox(t));
  PasteText(t, title);
  ASSERT_TRUE(t.WaitFor(title)) << t.Screen();
  EXPECT_EQ(t.Row(11), "│ " + title + std::string(17, ' ') + "│") << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(ReadsEntry(t, "Le cronache, tutte."));
  EscThenEsci(t);
}

// "ac" typed on the menu bar opens "Archivio" and connects; pasted, it changes nothing, and the
// keys typed after it work as ever.
TEST(NavigationE2E, APasteOnTheMenuBarChangesNothing) {
  std::string dir = CopyOfShippedArchive("paste_menu");
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));
  const std::string before = t.Capture();
  PasteText(t, "ac");
  t.Keys({"o"});  // then "Opzioni" opens: the paste was read and dropped before it
  ASSERT_TRUE(t.WaitFor("Opzioni schermo")) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone("Opzioni schermo")) << t.Screen();
  EXPECT_EQ(t.Capture(), before);
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Consulta Vagapedia")) << t.Screen();
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Archivio Iperonda scollegato.")) << "the paste did not connect" << t.Screen();
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitGone("Archivio Iperonda scollegato.")) << t.Screen();
  t.Keys({"Escape"});
  Esci(t);
}

// The terminal's bracketed paste is asked for while the viewer runs and switched off when it ends.
TEST(NavigationE2E, BracketedPasteIsOnWhileTheViewerRuns) {
  std::string dir = CopyOfShippedArchive("paste_mode");
  PtyRun run;
  run.Env = {"TERM=tmux-256color", "SDL_AUDIODRIVER=dummy"};
  run.Args = {"Zorn"};
  ASSERT_TRUE(run.Start(dir));
  ASSERT_TRUE(run.WaitFor("Esc", 0, LookupMs)) << run.Out;
  EXPECT_EQ(run.Count("\033[?2004h"), 1u);
  run.Type("\033", 300);
  run.Type("a");
  run.Type("e");
  EXPECT_EQ(run.Wait(), 0);
  const size_t on = run.Out.find("\033[?2004h"), off = run.Out.rfind("\033[?2004l");
  ASSERT_NE(off, std::string::npos) << "bracketed paste left on";
  EXPECT_GT(off, on);
}

}  // namespace
