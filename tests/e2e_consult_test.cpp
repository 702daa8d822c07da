// The real viewer in tmux on the shipped archive: connect, look a title with an accented letter
// up, follow a reference, read two pages, jump in the index by an initial, back to the menu and
// out with exit code 0. Every lookup may be preceded by the ten-second network message, so each
// wait for an entry allows for it. Also: a "Collega" without the table files ends cleanly; a burst
// of keys is cut to the type-ahead buffer's 15; a session never writes the archive, not even one
// copied over it while connected; a pipe in the place of an archive file ends nothing in a wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/files.h"
#include "tests/support/pane_cells.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included

// Archivio, Esci: the viewer ends with exit code `expected` (0, or 1 after a guide that "Collega" could
// not open) and leaves no error report in dir.
void Esci(Tmux& t, const std::string& dir, int expected = 0) {
  int code = -1;
  ASSERT_TRUE(ArchivioEsci(t, code));
  EXPECT_EQ(code, expected);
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
  ASSERT_TRUE(OpenTitleBox(t));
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

// In the title box, Down drops the index down at the first title at or after the text typed (row
// 4, the index window's first line); Return there reads it.
TEST(ConsultE2E, DownInTheTitleBoxOpensTheIndexAtTheTextTyped) {
  std::string dir = CopyOfShippedArchive("dropdown");
  ASSERT_FALSE(dir.empty());
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(OpenTitleBox(t));
  t.Type("Spaz");
  ASSERT_TRUE(t.WaitFor("│ Spaz")) << t.Screen();
  t.Keys({"Down"});
  ASSERT_TRUE(t.WaitFor(" Indice ")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(4), "│ Spazzolino ")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(5), "│ Spazzolino da denti")) << t.Screen();
  auto cells = ParsePaneCells(t.Capture(true));
  EXPECT_EQ(PaneCellAt(cells, 4, 3).Ch, "S");
  EXPECT_EQ(PaneCellAt(cells, 4, 3).Bg, 248) << t.Capture(true);  // the highlight (F0h)
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("Lo spazzolino da denti è l'oggetto", LookupMs)) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Esci(t, dir);
}

// The guide's folder, named by VAGAPEDIA_DIR, holds VAGA.STR and VAGA.DAT but no index (a folder
// without VAGA.DAT is no guide at all: the viewer would not start). When the program ends,
// standard error names the folder, why it was the one, and the reason, and the exit code is 1:
// the guide could not be read.
TEST(ConsultE2E, CollegaWithoutTableFilesThenEsciEndsCleanly) {
  std::string dir = CopyOfShippedArchive("no_table", {"VAGA.STR", "VAGA.DAT"});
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
  Esci(t, start, 1);
  EXPECT_FALSE(Contains(t.Capture(), "Vorbex")) << t.Screen();
  std::ifstream in(errors);
  std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "viewer: cannot open the guide in " + dir + ", named by $VAGAPEDIA_DIR: VAGA.IDX: No such file or directory\n");
}

// Looks title up from the menu: Consulta, Consulta Vagapedia, the title, Return; the entry shows.
::testing::AssertionResult LookUp(Tmux& t, const std::string& title) {
  if (auto r = OpenTitleBox(t); !r) return r;
  t.Type(title);
  t.Keys({"Enter"});
  if (!t.WaitFor(" Pag.", LookupMs) || !t.WaitFor("Esc esce", 2000)) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// 2,000 PgDn at the end of an entry arrive in one burst: each of the keys kept beeps for 10 ms, but
// the type-ahead buffer keeps only 15 of them, so an Esc typed a moment later is read at once.
TEST(ConsultE2E, ABurstOfKeysIsCutToTheTypeAheadBuffer) {
  std::string dir = CopyOfShippedArchive("burst", {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing";
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(LookUp(t, "Zorn"));
  t.Command("send-keys -t e2e -N 2000 NPage");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a reader's pause after the burst
  auto sent = std::chrono::steady_clock::now();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitGone(" Pag.", 5000)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Sistema", 5000)) << t.Screen();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  std::printf("the menu came back %.0f ms after the Esc that followed 2,000 PgDn\n", ms);
  EXPECT_LT(ms, 1000.0);
  Esci(t, dir);
}

struct FileState {
  std::string Bytes;
  int64_t ModifiedNs;
  bool operator==(const FileState&) const = default;
};
std::vector<FileState> ArchiveState(const std::string& dir) {
  std::vector<FileState> files;
  for (const char* n : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"}) {
    struct stat st {};
    stat((fs::path(dir) / n).c_str(), &st);
    files.push_back({FileBytes(fs::path(dir) / n), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
  }
  return files;
}

// A whole session (connect, read, connect again, leave) leaves the archive's bytes and times; an
// archive copied over the connected one (cp, the same files rewritten) is left as it was copied.
TEST(ConsultE2E, TheViewerNeverWritesItsArchive) {
  std::string dir = CopyOfShippedArchive("never_writes", {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing";
  std::vector<FileState> before = ArchiveState(dir);
  {
    Tmux t(80, 25);
    ASSERT_TRUE(StartViewerPastSplash(t, dir));
    ASSERT_TRUE(Collega(t));
    ASSERT_TRUE(LookUp(t, "Zorn"));
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    ASSERT_TRUE(Collega(t));
    Esci(t, dir);
  }
  EXPECT_TRUE(ArchiveState(dir) == before);

  // Another good archive, of other titles, copied over the files while they are open.
  std::string other = CopyOfShippedArchive("never_writes_other", {});
  std::string source;
  for (int i = 0; i < 3000; i++) source += "Riga\r\n@Titolo " + std::to_string(i * 7919 % 100003) + "\r\n\r\n";
  {
    std::ofstream out(fs::path(other) / "VAGA.TXT", std::ios::binary);
    out << source << "\r\n";
  }
  ASSERT_EQ(std::system(("cd '" + other + "' && '" VAGA_BIN_DIR "/builder' > /dev/null").c_str()), 0);
  Tmux t(80, 25);
  ASSERT_TRUE(StartViewerPastSplash(t, dir));
  ASSERT_TRUE(Collega(t));
  for (const char* n : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"})
    ASSERT_EQ(std::system(("cp '" + other + "/" + n + "' '" + dir + "/" + n + "'").c_str()), 0);
  std::vector<FileState> copied = ArchiveState(dir);
  Esci(t, dir);
  EXPECT_TRUE(ArchiveState(dir) == copied);
  for (const char* n : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"}) EXPECT_EQ(FileBytes(fs::path(dir) / n), FileBytes(fs::path(other) / n)) << n;
  std::string check = "cd '" + dir + "' && '" VAGA_BIN_DIR "/archive-dump' check > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0) << "archive-dump check finds problems";
}

// A pipe with no writer in the place of VAGA.STR: "Collega" ends the viewer at once with the
// run-time error, naming the file; in the place of VAGA.DAT, the archive shows empty and the end
// of the run names the folder and the file, with exit code 1 (read from standard error in a file:
// on the screen the folder's name would wrap at the 80th column wherever its length puts it). Esc,
// Ctrl-C and a hang-up never have to rescue it.
TEST(ConsultE2E, APipeInThePlaceOfAnArchiveFileNeverHoldsTheViewer) {
  std::string dir = CopyOfShippedArchive("pipe_line_file", {"VAGA.DAT", "VAGA.IDX"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing";
  ASSERT_EQ(mkfifo((fs::path(dir) / "VAGA.STR").c_str(), 0644), 0);
  {
    Tmux t(80, 25);
    ASSERT_TRUE(StartViewerPastSplash(t, dir));
    t.Keys({"a"});
    ASSERT_TRUE(t.WaitFor("Collega")) << t.Screen();
    auto sent = std::chrono::steady_clock::now();
    t.Keys({"c"});
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code, 5000)) << t.Screen();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));  // not for ever
    EXPECT_EQ(code, 5);
    ASSERT_TRUE(t.WaitFor("viewer: cannot open VAGA.STR: not a regular file", 2000)) << t.Screen();
    EXPECT_TRUE(Contains(t.Capture(), "Runtime error 5 at ")) << t.Screen();
  }

  std::string data = CopyOfShippedArchive("pipe_data_file", {"VAGA.STR", "VAGA.IDX"});
  ASSERT_FALSE(data.empty()) << "the shipped archive is missing";
  ASSERT_EQ(mkfifo((fs::path(data) / "VAGA.DAT").c_str(), 0644), 0);
  Tmux t(80, 25);
  ASSERT_TRUE(StartPastSplash(t, "sh", data, {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>errors"}));
  ASSERT_TRUE(Collega(t));
  Esci(t, data, 1);
  EXPECT_EQ(FileBytes(data + "/errors"),
            "viewer: cannot open the guide in " + fs::canonical(data).string() +
                ", the current folder: VAGA.DAT: not a regular file\n");
}

}  // namespace
