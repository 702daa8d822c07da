/*
 * Runs the viewer over a small archive written for each test, then checks the screens recorded as
 * it read its keys. SetUp writes the archive and index, RunViewerWith feeds the script to the
 * recorder, and the checks look screens up by key index, so they need a finished run. Hi also
 * holds its value only after a run.
 */
#include "tests/support/viewer_run.h"

#include "console/window.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/history.h"
#include "viewer/browser/select.h"
#include "viewer/main.h"
#include "viewer/shell/mainmenu.h"

size_t KeyScript::Add(const KeyItem& k) {
  Items.push_back(k);
  Count += k.Codes.size();
  // The running total doubles as an index counted from 0: items of two and then three codes return
  // 2 and then 5.
  return Count;
}

std::vector<MiniEntry> ViewerRunTest::Guide() const {
  return {{{"Zorn"}, {"Zorn: un tipo poco raccomandabile."}}};
}

void ViewerRunTest::WriteGuide(const std::vector<MiniEntry>& guide) {
  // Old files go first, so a test can call this again to replace the guide SetUp wrote.
  RemoveArchiveFiles();
  WriteMiniArchive(guide);
  WriteMiniSearchIndex(guide);
}

void ViewerRunTest::SetUp() {
  ScreenShotTest::SetUp();
  Rec.MinPauseMs = 1000000;
  WriteGuide(Guide());
}

void ViewerRunTest::TearDown() {
  while (Window* w = PopWindow()) FreeWindow(w);
  ResetMainMenu();
  DisconnectArchive();
  ResetHistory();
  RemoveArchiveFiles();
  ScreenShotTest::TearDown();
}

int ViewerRunTest::RunViewerWith(const KeyScript& s) {
  ResetMainMenu();
  Start(1);
  AddKeys(Rec, s.Items);
  const int code = RunProgram([this] { RunViewer(&Rec); });
  Hi = SelectionHighlightAttr();
  return code;
}

bool ViewerRunTest::Shows(size_t k, int row, int col, const std::string& block) {
  if (!ShowKey(k)) return false;
  const bool ok = ScreenShows(row, col, block);
  if (!ok) ADD_FAILURE() << "before key " << k << "\n" << ScreenDump();
  // The live screen comes back whether or not the block matched, but only after the dump, which
  // must show the screen at key k.
  ShowLive();
  return ok;
}

bool ViewerRunTest::Attrs(size_t k, int row, int col, int len, uint8_t attr) {
  if (!ShowKey(k)) return false;
  const bool ok = AttrRun(row, col, len, attr);
  if (!ok) ADD_FAILURE() << "before key " << k << " row " << row << ": " << AttrDump(row);
  ShowLive();
  return ok;
}

bool ViewerRunTest::SameAt(size_t a, size_t b) {
  const ScreenShot* sa = ShotAtKey(a);
  const ScreenShot* sb = ShotAtKey(b);
  if (!sa || !sb) {
    ADD_FAILURE() << "no screen at key " << (sa ? b : a);
    return false;
  }
  const ::testing::AssertionResult r = SameScreens(sa->Screen, sb->Screen);
  if (!r) ADD_FAILURE() << "keys " << a << " and " << b << ": " << r.message();
  return r;
}

bool ViewerRunTest::LooksSameAt(size_t a, size_t b) {
  const ScreenShot* sa = ShotAtKey(a);
  const ScreenShot* sb = ShotAtKey(b);
  if (!sa || !sb) {
    ADD_FAILURE() << "no screen at key " << (sa ? b : a);
    return false;
  }
  // Mask 0x70 tests the background bits alone: blanks in 0x07 and 0x0F look alike, while one in
  // 0x17 is a visible blue cell.
  auto blank = [](const Cell& c) { return (c.Ch == ' ' || c.Ch == 0) && (c.Attr & 0x70) == 0; };
  int differ = 0;
  for (int r = 1; r <= sa->Screen.Rows; ++r)
    for (int c = 1; c <= ScreenCols; ++c) {
      const Cell& x = ScreenCell(sa->Screen, r, c);
      const Cell& y = ScreenCell(sb->Screen, r, c);
      if ((x.Ch != y.Ch || x.Attr != y.Attr) && !(blank(x) && blank(y))) ++differ;
    }
  if (sa->Screen.Rows != sb->Screen.Rows || differ != 0) {
    ADD_FAILURE() << "keys " << a << " and " << b << ": " << differ << " cells look different\n"
                  << SameScreens(sa->Screen, sb->Screen).message();
    return false;
  }
  return true;
}

int ViewerRunTest::Beeps() const {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const ToneEvent& t : Rec.Tones) n += t.Hz == 440;
  return n;
}
