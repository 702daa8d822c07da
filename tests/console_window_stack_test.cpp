// The window stack: frames and titles, save and restore, the text window, scrolling, the compact
// font.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/window.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"

namespace {

// Fills the screen with a pattern of characters and attributes so that a restore shows.
void Scribble() {
  for (int row = 1; row <= Console.Screen.Rows; row++)
    for (int col = 1; col <= ScreenCols; col++)
      SetCell(row, col, Cell{static_cast<uint8_t>('A' + (row + col) % 26), static_cast<uint8_t>((row * 7 + col) & 0xFF)});
}

Window* Open(int x1, int y1, int x2, int y2, const std::string& title, uint8_t body = 0x1F,
             bool framed = true, bool clear = true, bool keep = false) {
  Window* w = nullptr;
  EXPECT_TRUE(BuildWindow(w, {x1, y1, x2, y2, body, 0x1E, 0x1A, framed, clear, keep, title}));
  EXPECT_TRUE(PushWindow(w));
  return w;
}

}  // namespace

class WindowTest : public HeadlessTest {};

TEST_F(WindowTest, FrameTitleAndInterior) {
  Open(10, 5, 30, 9, " Titolo ");
  EXPECT_SCREEN(5, 10, "╒═════ Titolo ══════╕\n"
                       "│                   │\n"
                       "│                   │\n"
                       "│                   │\n"
                       "╘═══════════════════╛");
  // Title from column X1 + (X2 - X1 + 1 - 8) div 2 = 16.
  EXPECT_EQ(CharAt(5, 16), " ");
  EXPECT_EQ(CharAt(5, 17), "T");
  EXPECT_TRUE(AttrRun(5, 16, 8, 0x1A));
  EXPECT_TRUE(AttrRun(5, 10, 6, 0x1E));
  EXPECT_TRUE(AttrRun(5, 24, 7, 0x1E));
  EXPECT_TRUE(AttrRun(9, 10, 21, 0x1E));
  EXPECT_TRUE(AttrRect(11, 6, 29, 8, 0x1F));
  EXPECT_EQ(AttrAt(6, 10), 0x1E);
  EXPECT_EQ(AttrAt(4, 10), 0x07);  // no shadow
  EXPECT_EQ(AttrAt(10, 11), 0x07);
  EXPECT_EQ(Console.TextWin.X1, 11);
  EXPECT_EQ(Console.TextWin.Y1, 6);
  EXPECT_EQ(Console.TextWin.X2, 29);
  EXPECT_EQ(Console.TextWin.Y2, 8);
  EXPECT_EQ(Console.TextAttr, 0x1F);
  EXPECT_EQ(Console.Screen.CursorRow, 6);
  EXPECT_EQ(Console.Screen.CursorCol, 11);
}

TEST_F(WindowTest, TitleIsCutToTheInnerWidth) {
  Open(1, 1, 6, 3, "ABCDEFGH");
  EXPECT_SCREEN(1, 1, "╒ABCD╕");  // 4 inner columns, from 1 + (6 - 4) div 2 = 2
}

TEST_F(WindowTest, BuildWindowRefusesAnEmptyInterior) {
  struct Case {
    int X1, Y1, X2, Y2;
    bool Framed, Ok;
  } cases[] = {{1, 1, 3, 3, true, true},   {1, 1, 2, 5, true, false}, {1, 1, 5, 2, true, false},
               {5, 5, 5, 5, false, true},  {5, 5, 4, 5, false, false}, {5, 5, 5, 4, false, false},
               {1, 1, 80, 25, true, true}};
  for (const Case& c : cases) {
    Window* w = reinterpret_cast<Window*>(1);
    EXPECT_EQ(BuildWindow(w, {c.X1, c.Y1, c.X2, c.Y2, 7, 7, 7, c.Framed, true, false, ""}), c.Ok)
        << c.X1 << "," << c.Y1 << "-" << c.X2 << "," << c.Y2;
    EXPECT_EQ(w != nullptr, c.Ok);
    FreeWindow(w);
  }
}

TEST_F(WindowTest, PushAndPopRestoreEverything) {
  Scribble();
  SetCursor(20, 70);
  HideCursor();
  ConsoleSnapshot start = TakeSnapshot();

  Window* a = Open(5, 3, 40, 15, " A ", 0x1F);
  WriteInWindow("inside A", 2, 3, 0x1F);
  ShowLineCursor();
  GotoInWindow(4, 4);
  ConsoleSnapshot afterA = TakeSnapshot();

  Window* b = Open(30, 10, 70, 22, " B ", 0x4E, true, false);  // overlaps A, no clear
  WriteInWindow("inside B", 1, 1, 0x4E);
  HideCursor();
  GotoInWindow(2, 2);
  EXPECT_EQ(PopWindow(), b);
  EXPECT_TRUE(SameAsSnapshot(afterA));
  EXPECT_EQ(PopWindow(), a);
  EXPECT_TRUE(SameAsSnapshot(start));
  EXPECT_EQ(PopWindow(), nullptr);
  FreeWindow(b);
  FreeWindow(a);
  FreeWindow(nullptr);
}

TEST_F(WindowTest, WindowWithoutClearKeepsWhatIsUnder) {
  Scribble();
  Cell under = ScreenCell(Console.Screen, 6, 6);
  Open(5, 5, 10, 10, "", 0x1F, true, false);
  EXPECT_EQ(ScreenCell(Console.Screen, 6, 6).Ch, under.Ch);
  EXPECT_EQ(ScreenCell(Console.Screen, 6, 6).Attr, under.Attr);
}

TEST_F(WindowTest, KeepContentsShowsTheInteriorAgain) {
  Window* w = Open(5, 5, 20, 8, "", 0x1F, true, true, true);
  WriteInWindow("kept", 1, 1, 0x1F);
  PopWindow();
  EXPECT_EQ(TextAt(6, 6, 4), "    ");
  ASSERT_TRUE(PushWindow(w));
  EXPECT_SCREEN(6, 6, "kept");
  PopWindow();
  FreeWindow(w);
}

TEST_F(WindowTest, WindowPartlyOffScreenIsClipped) {
  Scribble();
  ConsoleSnapshot start = TakeSnapshot();
  Window* w = Open(70, 20, 90, 30, " X ");
  EXPECT_EQ(Console.TextWin.X2, 80);
  EXPECT_EQ(Console.TextWin.Y2, 25);
  WriteInWindow("0123456789ABCDEFGHIJ", 1, 1, 0x1F);
  EXPECT_SCREEN(21, 71, "0123456789");
  PopWindow();
  EXPECT_TRUE(SameAsSnapshot(start));
  FreeWindow(w);
}

TEST_F(WindowTest, WritesAreClippedAndCursorStays) {
  Open(10, 5, 20, 8, "");  // interior columns 11-19, rows 6-7
  SetCursor(7, 12);
  WriteInWindow("abcdefghijkl", 1, 5, 0x1F);
  EXPECT_SCREEN(6, 15, "abcde│");
  WriteInWindow("zz", 3, 1, 0x1F);  // below the window: nothing
  EXPECT_EQ(CharAt(8, 11), "═");
  WriteInWindow("xyz", 2, -1, 0x1F);  // two cells left of the window are dropped
  EXPECT_SCREEN(7, 10, "│z ");
  WriteAt("far", 25, 79, 0x4F);
  EXPECT_SCREEN(25, 79, "fa");
  WriteAt("x", 0, 1, 0x4F);
  WriteAt("x", 26, 1, 0x4F);
  EXPECT_EQ(Console.Screen.CursorRow, 7);
  EXPECT_EQ(Console.Screen.CursorCol, 12);
}

TEST_F(WindowTest, ClearTextWindowUsesTheTextAttribute) {
  Scribble();
  ClearTextWindow();  // no window: the whole screen in 07h
  EXPECT_TRUE(AttrRect(1, 1, 80, 25, 0x07));
  EXPECT_EQ(TextAt(25, 1, 3), "   ");
  Open(10, 5, 20, 8, "", 0x1F);
  WriteInWindow("abc", 2, 2, 0x1F);
  GotoInWindow(2, 5);
  SetTextAttr(0x2A);
  ClearTextWindow();
  EXPECT_TRUE(AttrRect(11, 6, 19, 7, 0x2A));
  EXPECT_EQ(AttrAt(5, 10), 0x1E);
  EXPECT_EQ(Console.Screen.CursorRow, 6);
  EXPECT_EQ(Console.Screen.CursorCol, 11);
}

TEST_F(WindowTest, ScrollingBringsBlankRowsInTheWindowAttribute) {
  Open(10, 5, 20, 10, "", 0x1F);  // four interior rows, 6-9
  for (int r = 1; r <= 4; r++) WriteInWindow(std::string(3, static_cast<char>('0' + r)), r, 1, 0x13);
  SetTextAttr(0x2A);  // the rows coming in take the window's attribute, not this
  ScrollWindowText(true, 1);
  EXPECT_SCREEN(6, 11, "222\n333\n444\n   ");
  EXPECT_TRUE(AttrRun(9, 11, 9, 0x1F));
  EXPECT_TRUE(AttrRun(6, 11, 3, 0x13));
  ScrollWindowText(false, 2);
  EXPECT_SCREEN(6, 11, "   \n   \n222\n333");
  EXPECT_TRUE(AttrRect(11, 6, 19, 7, 0x1F));
  EXPECT_SCREEN(5, 10, "╒═════════╕");  // the frame does not move
  EXPECT_SCREEN(10, 10, "╘═════════╛");
  ScrollWindowText(true, 9);  // more than its height: all blank
  EXPECT_SCREEN(6, 11, "   \n   \n   \n   ");
  EXPECT_TRUE(AttrRect(11, 6, 19, 9, 0x1F));
}

TEST_F(WindowTest, CompactFontByAdapter) {
  struct Case {
    int Adapter, OnRows;
  } cases[] = {{9, 50}, {3, 43}, {4, 43}, {5, 43}, {1, 25}, {2, 25}, {7, 25}};
  for (const Case& c : cases) {
    Start(c.Adapter);
    Scribble();
    SetCompactFont(true);
    EXPECT_EQ(Console.Screen.Rows, c.OnRows) << c.Adapter;
    EXPECT_EQ(Console.TextWin.Y2, c.OnRows);
    if (c.OnRows > 25) {
      EXPECT_TRUE(AttrRect(1, 26, 80, c.OnRows, 0x07));
      EXPECT_EQ(TextAt(c.OnRows, 1, 2), "  ");
      WriteAt("x", c.OnRows, 1, 0x4F);
    }
    SetCompactFont(false);
    EXPECT_EQ(Console.Screen.Rows, 25);
    EXPECT_EQ(Console.TextWin.Y2, 25);
    SetCompactFont(true);  // rows that come back are blank again
    if (c.OnRows > 25) {
      EXPECT_EQ(TextAt(c.OnRows, 1, 1), " ");
    }
  }
}

TEST_F(WindowTest, PopAfterFontChangeGivesTheWholeNewScreen) {
  Window* w = Open(5, 5, 20, 10, "");
  SetCompactFont(true);
  EXPECT_EQ(Console.TextWin.Y2, 9);  // a window is open: its interior stays the text window
  PopWindow();
  EXPECT_EQ(Console.TextWin.Y2, 50);
  EXPECT_EQ(Console.TextAttr, 0x07);
  FreeWindow(w);
}

// The calls the fatal report's reset is made of: the whole screen as the text window, the text
// attribute without intensity, and a row blanked from the cursor to the text window's right edge.
TEST_F(WindowTest, WholeScreenLowVideoAndClearToLineEnd) {
  Scribble();
  Open(10, 5, 30, 9, " Titolo ", 0x1F);
  GotoInWindow(2, 6);  // absolute row 7, column 16
  ClearToLineEnd();    // to the window's right edge, column 29
  for (int col = 16; col <= 29; col++) {
    EXPECT_EQ(CharAt(7, col), " ") << col;
    EXPECT_EQ(AttrAt(7, col), 0x1F) << col;
  }
  EXPECT_EQ(CharAt(7, 30), "│");
  EXPECT_EQ(Console.Screen.CursorCol, 16);

  WholeScreenTextWindow();
  EXPECT_EQ(Console.TextWin.X1, 1);
  EXPECT_EQ(Console.TextWin.Y1, 1);
  EXPECT_EQ(Console.TextWin.X2, 80);
  EXPECT_EQ(Console.TextWin.Y2, 25);
  LowVideo();
  EXPECT_EQ(Console.TextAttr, 0x17);
  GotoInWindow(24, 3);
  ClearToLineEnd();
  EXPECT_EQ(CharAt(24, 2), "A");  // left of the cursor: untouched
  EXPECT_EQ(AttrAt(24, 2), (24 * 7 + 2) & 0xFF);
  for (int col = 3; col <= 80; col++) {
    EXPECT_EQ(CharAt(24, col), " ") << col;
    EXPECT_EQ(AttrAt(24, col), 0x17) << col;
  }
  EXPECT_EQ(Console.Screen.CursorRow, 24);
  EXPECT_EQ(Console.Screen.CursorCol, 3);
}
