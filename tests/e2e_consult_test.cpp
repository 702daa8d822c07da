// The real viewer in tmux on the shipped archive: connect, look a title with an accented letter
// up, follow a reference, read two pages, jump in the index by an initial, back to the menu and
// out with exit code 0. Every lookup may be preceded by the ten-second network message, so each
// wait for an entry allows for it. Also: a "Collega" without the table files ends cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/e2e.h"
#include "tests/support/pane_cells.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Archivio, Collega: no message of its own, the bar comes back.
::testing::AssertionResult Collega(Tmux& t) {
  t.Keys({"a"});
  if (!t.WaitFor("Collega")) return ::testing::AssertionFailure() << t.Screen();
  t.Keys({"c"});
  if (!t.WaitGone("Collega") || !t.WaitFor("Sistema")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// Archivio, Esci: the viewer ends with exit code 0 and leaves no error report in dir.
void Esci(Tmux& t, const std::string& dir) {
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor("Esci")) << t.Screen();
  t.Keys({"e"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(fs::path(dir) / "VORBEX.ERR"));
}

TEST(ConsultE2E, ReadingTheShippedArchive) {
  std::string dir = CopyOfShippedArchive("shipped");
  ASSERT_FALSE(dir.empty())
      << "the shipped archive is missing from " << VAGA_ARCHIVE_DIR << " (build the archive target)";
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));

  ASSERT_TRUE(Collega(t));

  // Consulta, Consulta Vagapedia: the menu goes and the title box comes.
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Consulta Vagapedia")) << t.Screen();
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Accesso Iperonda")) << t.Screen();
  EXPECT_FALSE(Contains(t.Capture(), "Sistema")) << t.Screen();
  EXPECT_EQ(t.Row(10).substr(0, 3), "╒");
  t.Type("Ospitalità");
  ASSERT_TRUE(t.WaitFor("Ospitalità")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(11), "│ Ospitalità")) << t.Screen();
  t.Keys({"Enter"});

  // The entry, under its page-number title, with the key help below.
  ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("──────────", 2000)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(1), " Pag.")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Ospitalità")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(25),
                       "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce"))
      << t.Screen();

  // The references window; follow the second one, Zorn.
  t.Keys({"Space"});
  ASSERT_TRUE(t.WaitFor(" Riferimenti ")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(11), "│ Galateo interstellare")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(12), "│ Zorn")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(25), "Up, Dn, PgUp, PgDn, sposta il cursore, Return seleziona, Esc esce"))
      << t.Screen();
  t.Keys({"Down"});
  // The highlight moves to Zorn. A 25-row colour terminal stands for a CGA, whose highlight is
  // F0h: black on light grey (xterm 16 on 248) with the blink bit; the line it left is 0Fh.
  auto cells = ParsePaneCells(t.Capture(true));
  for (int i = 0; i < 100 && PaneCellAt(cells, 12, 3).Bg != 248; ++i) {
    usleep(50000);
    cells = ParsePaneCells(t.Capture(true));
  }
  PaneCell zorn = PaneCellAt(cells, 12, 3), left = PaneCellAt(cells, 11, 3);
  EXPECT_EQ(zorn.Ch, "Z");
  EXPECT_EQ(zorn.Bg, 248) << t.Capture(true);
  EXPECT_EQ(zorn.Fg, 16);
  EXPECT_TRUE(zorn.Blink);
  EXPECT_EQ(left.Bg, 16);
  EXPECT_EQ(left.Fg, 231);
  EXPECT_FALSE(left.Blink);
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("per ogni umore. Salutano", LookupMs)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Zorn ")) << t.Screen();

  // Two pages of it.
  t.Keys({"NPage"});
  ASSERT_TRUE(t.WaitFor("incidenti diplomatici con popoli")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ incidenti diplomatici con popoli")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(3), "│ privata.")) << t.Screen();

  // The index, an initial, a title chosen.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(" Indice ")) << t.Screen();
  t.Keys({"q"});
  ASSERT_TRUE(t.WaitFor("│ Quarantadue")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(4), "│ Quarantadue")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(5), "│ Quarantena")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("quarantadue come risultato", LookupMs)) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(2), "│ Quarantadue")) << t.Screen();

  // Esc ends the reading; the menu returns, rewound to "Sistema".
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone(" Pag.")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();

  Esci(t, dir);
}

// The guide's folder, named by VAGAPEDIA_DIR (a folder without VAGA.DAT is not the author's own),
// holds VAGA.STR alone. When the program ends, standard error names the folder and the reason.
TEST(ConsultE2E, CollegaWithoutTableFilesThenEsciEndsCleanly) {
  std::string dir = CopyOfShippedArchive("no_table", {"VAGA.STR"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing";
  std::string start = CopyOfShippedArchive("no_table_start", {});
  std::string errors = start + "/errors";
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(t.Start("sh", start, "tmux-256color", {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>errors"},
                      {"VAGAPEDIA_DIR=" + dir}));
  ASSERT_TRUE(PassSplash(t));
  ASSERT_TRUE(Collega(t));
  // The index is empty: "Consulta indici" warns.
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor("Consulta indici")) << t.Screen();
  t.Keys({"i"});
  ASSERT_TRUE(t.WaitFor("Non esistono riferimenti !")) << t.Screen();
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitGone("Non esistono riferimenti !")) << t.Screen();
  Esci(t, start);
  EXPECT_FALSE(Contains(t.Capture(), "Vorbex")) << t.Screen();
  std::ifstream in(errors);
  std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "viewer: cannot open the guide in " + dir + ": VAGA.DAT: No such file or directory\n");
}

}  // namespace
