/*
 * Stacks windows over the cells of Console.Screen and writes text through Console.TextWin, the
 * current text window. PushWindow saves the covered cells, text window, attribute and cursor in
 * the Window itself, then draws it and makes its interior the text window; PopWindow puts these
 * back, which works only in reverse order of showing. Windows may reach past the screen, so
 * drawing is clipped, either as a rectangle by ClipToScreen or cell by cell in Put. Window colours
 * go through MapAttr as they are drawn, while Console.TextAttr holds the attribute unmapped.
 */
#include "console/window.h"

#include <algorithm>
#include <new>

#include "console/console.h"

namespace {

// CP437 frame characters: upper-left, lower-left, upper-right, lower-right, horizontal, vertical.
constexpr uint8_t FrameUL = 0xD5, FrameLL = 0xD4, FrameUR = 0xB8, FrameLR = 0xBE, FrameH = 0xCD,
                  FrameV = 0xB3;

void Put(int row, int col, uint8_t ch, uint8_t attr) {
  // ScreenCell asserts its position, so this test is what lets callers pass coordinates off the
  // screen.
  if (!OnScreen(Console.Screen, row, col)) return;
  Cell& c = ScreenCell(Console.Screen, row, col);
  c.Ch = ch;
  c.Attr = attr;
}

void Fill(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr) {
  for (int row = y1; row <= y2; row++)
    for (int col = x1; col <= x2; col++) Put(row, col, ch, attr);
}

// The window's interior, frame taken off.
TextWindowRect Interior(const Window& w) {
  int f = w.Framed ? 1 : 0;
  return {w.X1 + f, w.Y1 + f, w.X2 - f, w.Y2 - f};
}

// r cut to the screen; X1 > X2 or Y1 > Y2 when nothing of it is on screen.
TextWindowRect ClipToScreen(TextWindowRect r) {
  r.X1 = std::max(r.X1, 1);
  r.Y1 = std::max(r.Y1, 1);
  r.X2 = std::min(r.X2, ScreenCols);
  r.Y2 = std::min(r.Y2, Console.Screen.Rows);
  return r;
}

bool Empty(const TextWindowRect& r) { return r.X1 > r.X2 || r.Y1 > r.Y2; }

void DrawFrame(const Window& w) {
  uint8_t fa = MapAttr(w.FrameAttr);
  for (int col = w.X1 + 1; col < w.X2; col++) {
    Put(w.Y1, col, FrameH, fa);
    Put(w.Y2, col, FrameH, fa);
  }
  for (int row = w.Y1 + 1; row < w.Y2; row++) {
    Put(row, w.X1, FrameV, fa);
    Put(row, w.X2, FrameV, fa);
  }
  Put(w.Y1, w.X1, FrameUL, fa);
  Put(w.Y2, w.X1, FrameLL, fa);
  Put(w.Y1, w.X2, FrameUR, fa);
  Put(w.Y2, w.X2, FrameLR, fa);
  if (!w.Title.empty()) {
    // The columns between the two corners; a longer title is cut so that it never overwrites them.
    int inner = w.X2 - w.X1 - 1;
    std::string t = w.Title.substr(0, static_cast<size_t>(std::max(inner, 0)));
    // Centres the title over the full width: X1 = 10, X2 = 29 and 6 characters give 10 + (20 - 6)
    // / 2 = 17. An odd spare column falls on the right.
    int start = w.X1 + (w.X2 - w.X1 + 1 - static_cast<int>(t.size())) / 2;
    uint8_t ta = MapAttr(w.TitleAttr);
    for (size_t i = 0; i < t.size(); i++)
      Put(w.Y1, start + static_cast<int>(i), static_cast<uint8_t>(t[i]), ta);
  }
}

void SaveInterior(Window& w) {
  TextWindowRect in = ClipToScreen(Interior(w));
  SaveCells(Console.Screen, in.X1, in.Y1, in.X2, in.Y2, w.Contents);
}

// Puts back an interior kept by SaveInterior; false when there is none of the right size (the
// screen's rows changed since, so that less or more of it is on screen).
bool RestoreInterior(const Window& w) {
  TextWindowRect in = ClipToScreen(Interior(w));
  size_t need = static_cast<size_t>((in.X2 - in.X1 + 1) * (in.Y2 - in.Y1 + 1));
  // A window not shown before has no kept cells. PushWindow has refused an empty interior by then,
  // so need is at least 1 and the sizes differ.
  if (w.Contents.Cells.size() != need) return false;
  RestoreCells(Console.Screen, w.Contents);
  return true;
}

}  // namespace

uint8_t MapAttrForMode(uint8_t attr, int videoMode) {
  if (!IsMonochromeMode(videoMode)) return attr;
  // Reduces a colour of 0 to 15 to four levels: 0 and 1 stay, 2 to 13 become 7, 14 and 15 become
  // 15.
  auto mono = [](int c) { return c <= 1 ? c : (c <= 13 ? 7 : 15); };
  int fg = mono(attr & 0x0F);
  int bg = mono(attr >> 4);
  // This mode ends in four kinds of result: 00h, 70h for reverse, or the foreground alone as 01h,
  // 07h or 0Fh. 1Eh has fg 15 and bg 1 and gives 0Fh; 30h has fg 0 and bg 7 and gives 70h.
  if (videoMode == VideoMono) {
    bg &= 7;
    if (fg == 0 && bg == 0) return 0x00;
    if (fg == 0 || bg == 7) return 0x70;
    return static_cast<uint8_t>(fg);
  }
  // The other monochrome modes keep both halves: 1Eh becomes 1Fh.
  return static_cast<uint8_t>(bg << 4 | fg);
}

uint8_t MapAttr(uint8_t attr) { return MapAttrForMode(attr, Console.VideoMode); }

bool BuildWindow(Window*& w, const WindowSpec& spec) {
  w = nullptr;
  int f = spec.Framed ? 1 : 0;
  // A framed window needs at least 3 columns and 3 rows, an unframed one a single cell.
  if (spec.X2 - f < spec.X1 + f || spec.Y2 - f < spec.Y1 + f) return false;
  w = new (std::nothrow) Window{};
  if (!w) return false;
  w->X1 = spec.X1;
  w->Y1 = spec.Y1;
  w->X2 = spec.X2;
  w->Y2 = spec.Y2;
  w->Framed = spec.Framed;
  w->ClearOnShow = spec.ClearOnShow;
  w->KeepContents = spec.KeepContents;
  w->BodyAttr = spec.BodyAttr;
  w->FrameAttr = spec.FrameAttr;
  w->TitleAttr = spec.TitleAttr;
  w->Title = spec.Caption;
  return true;
}

bool PushWindow(Window* w) {
  if (!w) return false;
  TextWindowRect in = ClipToScreen(Interior(*w));
  if (Empty(in)) return false;
  TextWindowRect all = ClipToScreen({w->X1, w->Y1, w->X2, w->Y2});
  try {
    // Room on the stack is made before anything changes, so that the push_back below cannot fail
    // with the window already drawn.
    Console.Windows.reserve(Console.Windows.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Must come before DrawFrame, or the window's own frame would be saved as what lies under it.
  if (!SaveCells(Console.Screen, all.X1, all.Y1, all.X2, all.Y2, w->Under)) return false;
  w->SavedTextX1 = Console.TextWin.X1;
  w->SavedTextY1 = Console.TextWin.Y1;
  w->SavedTextX2 = Console.TextWin.X2;
  w->SavedTextY2 = Console.TextWin.Y2;
  w->SavedAttr = Console.TextAttr;
  w->SavedCursorRow = Console.Screen.CursorRow;
  w->SavedCursorCol = Console.Screen.CursorCol;
  w->SavedCursor = Console.Screen.Cursor;

  if (w->Framed) DrawFrame(*w);
  // Kept contents win over blanking. With neither, the cells already on the screen show through
  // inside the frame.
  if (!(w->KeepContents && RestoreInterior(*w)) && w->ClearOnShow)
    Fill(in.X1, in.Y1, in.X2, in.Y2, ' ', MapAttr(w->BodyAttr));
  Console.Windows.push_back(w);
  // The clipped interior, so position 1,1 of the text window is the first visible cell even when
  // the window starts off the screen.
  Console.TextWin = in;
  Console.TextAttr = w->BodyAttr;
  Console.Screen.CursorRow = in.Y1;
  Console.Screen.CursorCol = in.X1;
  return true;
}

Window* PopWindow() {
  if (Console.Windows.empty()) return nullptr;
  Window* w = Console.Windows.back();
  Console.Windows.pop_back();
  // The interior has to be read before RestoreCells overwrites it with what was underneath.
  if (w->KeepContents) SaveInterior(*w);
  RestoreCells(Console.Screen, w->Under);
  w->Under.Cells.clear();
  Console.TextWin = {w->SavedTextX1, w->SavedTextY1, w->SavedTextX2, w->SavedTextY2};
  // SetCompactFont may have changed the rows while windows were open, so the saved rectangle could
  // be out of date: one saved at 25 rows would leave half of a 50-row screen out.
  if (Console.Windows.empty()) Console.TextWin = {1, 1, ScreenCols, Console.Screen.Rows};
  Console.TextAttr = w->SavedAttr;
  Console.Screen.CursorRow = std::min(w->SavedCursorRow, Console.Screen.Rows);
  Console.Screen.CursorCol = w->SavedCursorCol;
  Console.Screen.Cursor = w->SavedCursor;
  // The window is off the stack but not freed: the caller may push it again, with its Contents
  // still held, or pass it to FreeWindow.
  return w;
}

void FreeWindow(Window* w) { delete w; }

void DropWindows() {
  for (Window* w : Console.Windows) FreeWindow(w);
  Console.Windows.clear();
}

void WriteAt(const std::string& text, int row, int col, uint8_t attr) {
  for (size_t i = 0; i < text.size(); i++)
    Put(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

void WriteInWindow(const std::string& text, int row, int col, uint8_t attr) {
  const TextWindowRect& tw = Console.TextWin;
  int absRow = tw.Y1 + row - 1;
  if (absRow < tw.Y1 || absRow > tw.Y2) return;
  uint8_t a = MapAttr(attr);
  for (size_t i = 0; i < text.size(); i++) {
    int absCol = tw.X1 + col - 1 + static_cast<int>(i);
    // Tested for each character, so text starting left of the window shows its tail: "ABCDE" at
    // col -1 shows "CDE" from the left edge.
    if (absCol >= tw.X1 && absCol <= tw.X2) Put(absRow, absCol, static_cast<uint8_t>(text[i]), a);
  }
}

void ClearTextWindow() {
  const TextWindowRect& tw = Console.TextWin;
  Fill(tw.X1, tw.Y1, tw.X2, tw.Y2, ' ', MapAttr(Console.TextAttr));
  Console.Screen.CursorRow = tw.Y1;
  Console.Screen.CursorCol = tw.X1;
}

void ScrollWindowText(bool up, int lines) {
  if (lines <= 0) return;
  TextWindowRect tw = ClipToScreen(Console.TextWin);
  if (Empty(tw)) return;
  // Blank rows take the top window's own attribute, so a change to Console.TextAttr, as by
  // LowVideo, does not colour them.
  uint8_t attr = MapAttr(Console.Windows.empty() ? Console.TextAttr : Console.Windows.back()->BodyAttr);
  int height = tw.Y2 - tw.Y1 + 1;
  // Scrolling by the full height or more copies no row and just blanks the area.
  int n = std::min(lines, height);
  auto copyRow = [&](int from, int to) {
    for (int col = tw.X1; col <= tw.X2; col++)
      ScreenCell(Console.Screen, to, col) = ScreenCell(Console.Screen, from, col);
  };
  if (up) {
    // Goes from the top down so that each row is read before it is overwritten: for rows 5 to 10
    // and n = 2, rows 7 to 10 move to 5 to 8, and 9 and 10 are blanked. Scrolling down runs the
    // other way for the same reason.
    for (int row = tw.Y1; row + n <= tw.Y2; row++) copyRow(row + n, row);
    Fill(tw.X1, tw.Y2 - n + 1, tw.X2, tw.Y2, ' ', attr);
  } else {
    for (int row = tw.Y2; row - n >= tw.Y1; row--) copyRow(row - n, row);
    Fill(tw.X1, tw.Y1, tw.X2, tw.Y1 + n - 1, ' ', attr);
  }
}

void HideCursor() { Console.Screen.Cursor = CursorShape::Hidden; }
void ShowLineCursor() { Console.Screen.Cursor = CursorShape::Underline; }

void GotoInWindow(int row, int col) {
  const TextWindowRect& tw = Console.TextWin;
  Console.Screen.CursorRow = std::clamp(tw.Y1 + row - 1, 1, Console.Screen.Rows);
  Console.Screen.CursorCol = std::clamp(tw.X1 + col - 1, 1, ScreenCols);
}

void WholeScreenTextWindow() { Console.TextWin = {1, 1, ScreenCols, Console.Screen.Rows}; }

// Clears bit 3 only, so the background stays: 1Fh becomes 17h.
void LowVideo() { Console.TextAttr = static_cast<uint8_t>(Console.TextAttr & 0xF7); }

void ClearToLineEnd() {
  int from = Console.Screen.CursorCol, to = Console.TextWin.X2;
  // With the cursor right of the window's edge nothing is written; a negative length would turn
  // into a huge size_t.
  if (to >= from) WriteAt(std::string(static_cast<size_t>(to - from + 1), ' '), Console.Screen.CursorRow, from, Console.TextAttr);
}

void SetCompactFont(bool on) {
  // Off is 25 rows on every adapter: the adapter decided again may be one without the font.
  if (on && !HasCompactFont(Console.Adapter)) return;
  const int rows = on ? CompactRows(Console.Adapter) : StandardRows;
  TextScreen& s = Console.Screen;
  // Needs the old s.Rows, so it runs before the assignment: going from 25 to 50 rows blanks cells
  // 2000 to 3999, which may hold text from an earlier taller screen.
  if (rows > s.Rows)
    for (int i = s.Rows * ScreenCols; i < rows * ScreenCols; i++) s.Cells[i] = Cell{' ', 0x07};
  s.Rows = rows;
  s.CursorRow = std::min(s.CursorRow, rows);
  // With windows open the text window is left alone; PopWindow sets it to the whole screen when
  // the last one goes.
  if (Console.Windows.empty()) Console.TextWin = {1, 1, ScreenCols, rows};
}
