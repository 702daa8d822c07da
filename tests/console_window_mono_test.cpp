// The monochrome mapping of the window layer (video modes 0, 2 and 7).
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/window.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"

TEST(MonoMapping, Table) {
  struct Case {
    uint8_t In, Mode3, Mode0, Mode7;
  } cases[] = {
      {0x00, 0x00, 0x00, 0x00},  // black on black stays
      {0x07, 0x07, 0x07, 0x07},  {0x0F, 0x0F, 0x0F, 0x0F}, {0x03, 0x03, 0x07, 0x07},
      {0x0B, 0x0B, 0x07, 0x07},  {0x0E, 0x0E, 0x0F, 0x0F}, {0x0D, 0x0D, 0x07, 0x07},
      {0x01, 0x01, 0x01, 0x01},  {0x02, 0x02, 0x07, 0x07},
      {0x1E, 0x1E, 0x1F, 0x0F},  // blue background stays 1; mode 7: foreground on black
      {0x2E, 0x2E, 0x7F, 0x70},  // background becomes 7: reverse video
      {0x70, 0x70, 0x70, 0x70},  {0x10, 0x10, 0x10, 0x70},  // foreground 0: reverse
      {0x11, 0x11, 0x11, 0x01},  {0x71, 0x71, 0x71, 0x70}, {0x4F, 0x4F, 0x7F, 0x70},
      {0x80, 0x80, 0x70, 0x70},  // grey background 8 maps to 7
      {0xF0, 0xF0, 0xF0, 0x70},  // bright background loses its bright bit in mode 7
      {0xE1, 0xE1, 0xF1, 0x70},  {0x9F, 0x9F, 0x7F, 0x70}, {0x1F, 0x1F, 0x1F, 0x0F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapAttrForMode(c.In, 3), c.Mode3) << std::hex << int(c.In);
    EXPECT_EQ(MapAttrForMode(c.In, 1), c.In);
    EXPECT_EQ(MapAttrForMode(c.In, 0), c.Mode0) << std::hex << int(c.In);
    EXPECT_EQ(MapAttrForMode(c.In, 2), c.Mode0) << std::hex << int(c.In);
    EXPECT_EQ(MapAttrForMode(c.In, 7), c.Mode7) << std::hex << int(c.In);
  }
  // Mapping twice gives what mapping once gave.
  for (int a = 0; a < 256; a++)
    for (int mode : {0, 7})
      EXPECT_EQ(MapAttrForMode(MapAttrForMode(a, mode), mode), MapAttrForMode(a, mode));
}

class MonoScreenTest : public HeadlessTest {};

TEST_F(MonoScreenTest, HerculesMapsTheWindowLayerButNotWriteAt) {
  Start(7);
  EXPECT_EQ(Console.VideoMode, 7);
  Window* w = nullptr;
  ASSERT_TRUE(BuildWindow(w, {10, 5, 30, 9, 0x1E, 0x2E, 0x03, true, true, false, " T "}));
  ASSERT_TRUE(PushWindow(w));
  EXPECT_EQ(AttrAt(5, 10), 0x70);   // frame 2Eh
  EXPECT_EQ(AttrAt(5, 19), 0x07);   // title 03h
  EXPECT_EQ(AttrAt(6, 11), 0x0F);   // body 1Eh
  WriteInWindow("ab", 1, 1, 0x4F);
  EXPECT_EQ(AttrAt(6, 11), 0x70);
  WriteAt("cd", 25, 1, 0x4F);
  EXPECT_EQ(AttrAt(25, 1), 0x4F);
  ScrollWindowText(true, 1);
  EXPECT_TRUE(AttrRun(8, 11, 19, 0x0F));
  SetTextAttr(0x2E);
  ClearTextWindow();
  EXPECT_TRUE(AttrRect(11, 6, 29, 8, 0x70));
  PopWindow();
  FreeWindow(w);
}

TEST_F(MonoScreenTest, ColourAdapterDrawsAsPassed) {
  Window* w = nullptr;
  ASSERT_TRUE(BuildWindow(w, {10, 5, 30, 9, 0x1E, 0x2E, 0x03, true, true, false, " T "}));
  ASSERT_TRUE(PushWindow(w));
  EXPECT_EQ(AttrAt(5, 10), 0x2E);
  EXPECT_EQ(AttrAt(6, 11), 0x1E);
  SetVideoMode(2);  // a black-and-white text mode
  WriteInWindow("ab", 1, 1, 0x2E);
  EXPECT_EQ(AttrAt(6, 11), 0x7F);
  PopWindow();
  FreeWindow(w);
}
