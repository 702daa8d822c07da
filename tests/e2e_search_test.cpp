// The real viewer in tmux on the shipped guide and its VAGA.FTS: F7, a query, the results window,
// a result opened with its matching words in the selection highlight, and a folder left byte for
// byte as it was (no journal, -wal or -shm beside the index). Then a zeroed VAGA.FTS: the same
// results from the scan, and the line on standard error at the end that says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/files.h"
#include "tests/support/pane_cells.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, the network message included

// Every file of the folder with its bytes, by name.
std::vector<std::pair<std::string, std::string>> Folder(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back({e.path().filename().string(), FileBytes(e.path().string())});
  std::sort(files.begin(), files.end());
  return files;
}

// Starts the viewer in start on the guide in dir, its standard error in start/errors.
::testing::AssertionResult StartOn(Tmux& t, const std::string& start, const std::string& dir) {
  if (!t.Start("sh", start, "tmux-256color", {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>errors"},
               {"VAGAPEDIA_DIR=" + dir}))
    return ::testing::AssertionFailure() << "tmux did not start";
  return PassSplash(t);
}

// F7 on the bar, the query, Return: the results window's caption.
::testing::AssertionResult Search(Tmux& t, const std::string& query, const std::string& caption) {
  t.Keys({"F7"});
  if (!t.WaitFor("Ricerca Iperonda")) return ::testing::AssertionFailure() << t.Screen();
  t.Type(query);
  t.Keys({"Enter"});
  if (!t.WaitFor(caption)) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

std::string Said(const std::string& start) { return FileBytes(start + "/errors"); }

TEST(SearchE2E, FindingAWordInTheShippedGuide) {
  std::string dir = CopyOfShippedArchive("shipped", {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing from " << VAGA_ARCHIVE_DIR;
  ASSERT_TRUE(fs::exists(fs::path(dir) / "VAGA.FTS"));
  std::string start = CopyOfShippedArchive("shipped_start", {});
  const auto before = Folder(dir);
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartOn(t, start, dir));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(Search(t, "citta", " Trovate 5 voci "));
  // The title match first, in the highlight of the selection windows.
  const auto results = ParsePaneCells(t.Capture(true));
  int row = 0;
  for (int r = 1; r <= 25 && !row; ++r)
    if (Contains(t.Row(r), "│ Città di Pluvia")) row = r;
  ASSERT_NE(row, 0) << t.Screen();
  const PaneCell highlight = PaneCellAt(results, row, 3);
  EXPECT_NE(highlight.Bg, PaneCellAt(results, row + 1, 3).Bg) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
  // In the text, "città" in the highlight and the word before it not.
  const auto text = ParsePaneCells(t.Capture(true));
  int found = 0;
  for (int r = 2; r <= 24 && !found; ++r) {
    std::string line = t.Row(r);
    size_t at = line.find("città");
    if (at == std::string::npos) continue;
    found = r;
    int col = 1;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    EXPECT_EQ(PaneCellAt(text, r, col).Bg, highlight.Bg) << line;
    EXPECT_EQ(PaneCellAt(text, r, col + 4).Bg, highlight.Bg) << line;
    EXPECT_NE(PaneCellAt(text, r, col - 2).Bg, highlight.Bg) << line;
  }
  EXPECT_NE(found, 0) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Esci(t);
  EXPECT_EQ(Said(start), "");
  EXPECT_EQ(Folder(dir), before);  // not a byte written, no file beside the index
}

TEST(SearchE2E, AZeroedIndexLeavesTheSearchToTheScan) {
  std::string dir = CopyOfShippedArchive("zeroed", {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing from " << VAGA_ARCHIVE_DIR;
  const fs::path fts = fs::path(dir) / "VAGA.FTS";
  SetFileBytes(fts.string(), std::string(fs::file_size(fs::path(VAGA_ARCHIVE_DIR) / "VAGA.FTS"), '\0'));
  std::string start = CopyOfShippedArchive("zeroed_start", {});
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartOn(t, start, dir));
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(Search(t, "citta", " Trovate 5 voci "));
  EXPECT_TRUE(Contains(t.Capture(), "│ Città di Pluvia")) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  Esci(t);
  std::string said = Said(start);
  EXPECT_EQ(said.rfind("viewer: " + dir + "/VAGA.FTS not used, ", 0), 0u) << said;
  EXPECT_TRUE(Contains(said, ": searches read " + dir + "/VAGA.STR\n")) << said;
}

}  // namespace
