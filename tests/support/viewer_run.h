// The whole viewer run headless over a mini guide: a key script whose keys are counted as they are
// added (so that a screen is asked for by the key read after an action), the run on a CGA (the
// 25-row colour layout), and checks of the screen shown when a key was read.
//
// Use:
//   class MyTest : public ViewerRunTest {};   // SetUp writes Guide() as the archive and its index
//   KeyScript s;
//   s.Add("xx");                               // the splash
//   const size_t box = s.Add(KeyF7);           // the screen at box shows what F7 did
//   EXPECT_EQ(RunViewerWith(s), 0);
//   EXPECT_TRUE(Shows(box, 10, 1, "╒═══"));
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"

struct KeyScript {
  std::vector<KeyItem> Items;
  size_t Count = 0;
  // Adds the keys; the index of the key read after them.
  size_t Add(const KeyItem& k);
};

class ViewerRunTest : public ScreenShotTest {
 protected:
  uint8_t Hi = 0;  // the selection windows' highlight in the layout
  // Writes the archive and its search index of guide (SetUp: what Guide() gives).
  void WriteGuide(const std::vector<MiniEntry>& guide);
  virtual std::vector<MiniEntry> Guide() const;
  void SetUp() override;
  void TearDown() override;
  // The whole viewer from a new start over the script; its exit code (-1: it returned).
  int RunViewerWith(const KeyScript& s);
  // The screen shown when key k was read: the block at (row, col); len cells in attr.
  bool Shows(size_t k, int row, int col, const std::string& block);
  bool Attrs(size_t k, int row, int col, int len, uint8_t attr);
  // The screens shown when keys a and b were read are the same.
  bool SameAt(size_t a, size_t b);
  // The same as seen: every cell alike, a blank (character 32 or 0) on black being one look in any
  // foreground; the cursor is not compared.
  bool LooksSameAt(size_t a, size_t b);
  // The number of beeps (440 Hz tones) sounded.
  int Beeps() const;
};
