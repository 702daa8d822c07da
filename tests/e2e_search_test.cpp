// The real viewer in tmux on the shipped guide and its VAGA.FTS: F7, a query, the results window,
// a result opened with its matching words in the selection highlight, and a folder left byte for
// byte as it was (no journal, -wal or -shm beside the index). Then a zeroed VAGA.FTS: the same
// results from the scan, and the line on standard error at the end that says why.
#include <gtest/gtest.h>

#include <unistd.h>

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

// The text rows of the page shown (the text window's interior).
std::string TextRows(Tmux& t) {
  std::string rows;
  for (int r = 2; r <= 23; ++r) rows += t.Row(r) + "\n";
  return rows;
}

// The row of the pane that shows text, 0 when none does.
int RowOf(Tmux& t, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (Contains(t.Row(r), text)) return r;
  return 0;
}

// From the menu bar of a new start: F7 (which connects first), "zorn", Return, a result read;
// Left back to the results with the same line highlighted, Right to the entry again; F7 then holds
// "zorn", highlighted, and Return searches it again. In the first result F8 turns to a later match
// and Shift-F8 back to the earlier one, whether the terminal's entry names Shift-F8 (tmux's) or not
// (screen's), and F1 lists the keys of the page and Esc closes the list.
TEST(SearchE2E, TheResultsInTheWayBackAndShiftF8) {
  std::string dir = CopyOfShippedArchive("wayback", {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"});
  ASSERT_FALSE(dir.empty()) << "the shipped archive is missing from " << VAGA_ARCHIVE_DIR;
  for (const char* term : {"tmux-256color", "screen-256color"}) {
    SCOPED_TRACE(term);
    std::string start = CopyOfShippedArchive(std::string("wayback_start_") + term, {});
    Tmux t(80, 25);
    ASSERT_TRUE(t.Ok);
    ASSERT_TRUE(t.Start("sh", start, term, {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>errors"},
                        {"VAGAPEDIA_DIR=" + dir}));
    ASSERT_TRUE(PassSplash(t));
    ASSERT_TRUE(Search(t, "zorn", " Trovate 14 voci "));
    const int first = RowOf(t, "│ Zorn ");
    ASSERT_NE(first, 0) << t.Screen();
    const PaneCell hi = PaneCellAt(ParsePaneCells(t.Capture(true)), first, 3);
    t.Keys({"Down"});
    const int second = first + 1;
    const std::string chosen = t.Row(second);
    // The highlight moves down a row.
    bool moved = false;
    for (int i = 0; i < 200 && !moved; ++i) {
      moved = PaneCellAt(ParsePaneCells(t.Capture(true)), second, 3).Bg == hi.Bg;
      if (!moved) usleep(10000);
    }
    ASSERT_TRUE(moved) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
    const std::string entry = TextRows(t);
    t.Keys({"Left"});
    ASSERT_TRUE(t.WaitFor(" Trovate 14 voci ")) << t.Screen();
    EXPECT_EQ(t.Row(second), chosen);
    EXPECT_EQ(PaneCellAt(ParsePaneCells(t.Capture(true)), second, 3).Bg, hi.Bg) << t.Screen();
    t.Keys({"Right"});
    ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
    EXPECT_EQ(TextRows(t), entry);
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    t.Keys({"F7"});
    ASSERT_TRUE(t.WaitFor("Ricerca Iperonda")) << t.Screen();
    const int box = RowOf(t, "│ zorn ");
    ASSERT_NE(box, 0) << t.Screen();
    const auto boxCells = ParsePaneCells(t.Capture(true));
    EXPECT_EQ(PaneCellAt(boxCells, box, 3).Bg, hi.Bg) << t.Screen();
    EXPECT_NE(PaneCellAt(boxCells, box, 8).Bg, hi.Bg) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor(" Trovate 14 voci ")) << t.Screen();
    t.Keys({"Enter"});  // Zorn, the first result
    ASSERT_TRUE(t.WaitFor(" Pag.", LookupMs)) << t.Screen();
    const std::string page = TextRows(t);
    t.Keys({"F8"});
    ASSERT_TRUE(t.WaitGone(page.substr(0, 60))) << t.Screen();
    const std::string later = TextRows(t);
    EXPECT_NE(later, page);
    t.Keys({"S-F8"});
    ASSERT_TRUE(t.WaitFor(page.substr(0, 60))) << t.Screen();
    EXPECT_EQ(TextRows(t), page);
    t.Keys({"F1"});
    ASSERT_TRUE(t.WaitFor("Shift-F8     parola trovata precedente")) << t.Screen();
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitGone(" Tasti ")) << t.Screen();
    EXPECT_EQ(TextRows(t), page);
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    Esci(t);
    EXPECT_EQ(Said(start), "");
  }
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
