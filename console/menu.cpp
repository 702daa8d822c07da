// Pull-down menus over the virtual screen. A level is drawn into the screen cells directly (its
// attributes through the monochrome mapping of the window layer) after the cells under it are
// saved; taking it away puts them back. Levels come off in reverse order of showing, so every level
// restores exactly what was there before it. The help row is saved before the bar is shown and put
// back after the bar is taken away.
#include "console/menu.h"

#include <algorithm>
#include <new>

#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"

MenuSystemState MenuSystem;

namespace {

constexpr uint8_t ScanUp = 0x48, ScanDown = 0x50, ScanLeft = 0x4B, ScanRight = 0x4D,
                  ScanHome = 0x47, ScanEnd = 0x4F;

// One allocation of the component: false, with the error state set, when memory runs out (or the
// test seam says it does).
bool MayAllocate() {
  if (MenuSystem.OutOfMemory) return false;
  if (MenuSystem.AllocationsLeft == 0) {
    MenuSystem.OutOfMemory = true;
    return false;
  }
  if (MenuSystem.AllocationsLeft > 0) --MenuSystem.AllocationsLeft;
  return true;
}

bool OnScreen(int row, int col) {
  return row >= 1 && row <= Console.Screen.Rows && col >= 1 && col <= ScreenCols;
}

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (!OnScreen(row, col)) return;
  Cell& c = ScreenCell(Console.Screen, row, col);
  c.Ch = ch;
  c.Attr = MapAttr(attr);
}

uint8_t UpperAscii(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }

// The frame rectangle of a level, its right and bottom edges cut to the screen.
void LevelRect(const MenuLevel& lv, int& x1, int& y1, int& x2, int& y2) {
  x1 = lv.X;
  y1 = lv.Y;
  if (lv.Orientation == MenuOrientation::Horizontal) {
    x2 = lv.X + 3;
    for (const MenuItem& it : lv.Items)
      x2 = std::max(x2, lv.X + it.Position + static_cast<int>(it.Text.size()) + 1);
    y2 = lv.Y + 2;
  } else {
    size_t longest = 0;
    for (const MenuItem& it : lv.Items) longest = std::max(longest, it.Text.size());
    x2 = lv.X + static_cast<int>(longest) + 3;
    y2 = lv.Y + static_cast<int>(lv.Items.size()) + 1;
  }
  x2 = std::min(x2, ScreenCols);
  y2 = std::min(y2, Console.Screen.Rows);
}

// Writes item i of a shown level, highlighted when it is the current one; clipped to the interior.
void DrawItem(const MenuLevel& lv, int i) {
  const MenuItem& it = lv.Items[i];
  bool current = i == lv.Current;
  std::string text;
  int row, col, letterCol;
  if (lv.Orientation == MenuOrientation::Horizontal) {
    text = it.Text;
    row = lv.Y + 1;
    col = lv.X + it.Position;
  } else {
    text = " " + it.Text;
    int inner = lv.X2 - lv.X1 - 1;
    if (static_cast<int>(text.size()) < inner) text.append(inner - text.size(), ' ');
    row = lv.Y + it.Position;
    col = lv.X + 1;
  }
  letterCol = lv.X + it.Position + it.LetterIndex - 1;
  if (lv.Orientation == MenuOrientation::Vertical) letterCol = lv.X + 1 + it.LetterIndex;
  bool hasLetter = it.LetterIndex >= 1 && it.LetterIndex <= static_cast<int>(it.Text.size());
  if (row <= lv.Y1 || row >= lv.Y2) return;
  for (size_t k = 0; k < text.size(); ++k) {
    int c = col + static_cast<int>(k);
    if (c <= lv.X1 || c >= lv.X2) continue;
    uint8_t attr = lv.Colours.Body;
    if (current)
      attr = lv.Colours.Selected;
    else if (hasLetter && c == letterCol)
      attr = lv.Colours.Letter;
    PutCell(row, c, static_cast<uint8_t>(text[k]), attr);
  }
}

MenuLevel* Active(Menu* m) { return m->Open.back(); }

// Blanks the help row in the help colour and writes the current item's help text.
void DrawHelp(Menu* m) {
  const MenuLevel& lv = *Active(m);
  int row = m->HelpRowSaved;
  for (int c = 1; c <= ScreenCols; ++c) PutCell(row, c, ' ', lv.Colours.Help);
  if (lv.Items.empty()) return;
  const std::string& help = lv.Items[lv.Current].Help;
  for (size_t k = 0; k < help.size() && k < ScreenCols; ++k)
    PutCell(row, 1 + static_cast<int>(k), static_cast<uint8_t>(help[k]), lv.Colours.Help);
}

// Saves the screen under lv, draws it and puts it on the open stack; false when out of memory.
bool ShowLevel(Menu* m, MenuLevel* lv) {
  LevelRect(*lv, lv->X1, lv->Y1, lv->X2, lv->Y2);
  lv->Under.clear();
  int w = std::max(0, lv->X2 - lv->X1 + 1), h = std::max(0, lv->Y2 - lv->Y1 + 1);
  if (!MayAllocate()) return false;
  try {
    lv->Under.reserve(static_cast<size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    MenuSystem.OutOfMemory = true;
    return false;
  }
  for (int r = lv->Y1; r <= lv->Y2; ++r)
    for (int c = lv->X1; c <= lv->X2; ++c)
      lv->Under.push_back(OnScreen(r, c) ? ScreenCell(Console.Screen, r, c) : Cell{});
  const MenuFrame& f = lv->Frame;
  const MenuColours& k = lv->Colours;
  for (int r = lv->Y1; r <= lv->Y2; ++r) {
    for (int c = lv->X1; c <= lv->X2; ++c) {
      bool top = r == lv->Y1, bottom = r == lv->Y2, left = c == lv->X1, right = c == lv->X2;
      uint8_t ch = ' ';
      uint8_t attr = k.Frame;
      if (top && left)
        ch = f.UpperLeft;
      else if (top && right)
        ch = f.UpperRight;
      else if (bottom && left)
        ch = f.LowerLeft;
      else if (bottom && right)
        ch = f.LowerRight;
      else if (top || bottom)
        ch = f.Horizontal;
      else if (left || right)
        ch = f.Vertical;
      else
        attr = k.Body;
      PutCell(r, c, ch, attr);
    }
  }
  if (!lv->Header.empty()) {
    int width = lv->X2 - lv->X1 + 1;
    int len = std::min(static_cast<int>(lv->Header.size()), std::max(0, width - 2));
    int start = lv->X1 + (width - len) / 2;
    for (int k2 = 0; k2 < len; ++k2)
      PutCell(lv->Y1, start + k2, static_cast<uint8_t>(lv->Header[k2]), k.Header);
  }
  for (int i = 0; i < static_cast<int>(lv->Items.size()); ++i) DrawItem(*lv, i);
  m->Open.push_back(lv);
  DrawHelp(m);
  return true;
}

// Takes the top open level off the screen, restoring what it covered.
void HideTopLevel(Menu* m) {
  MenuLevel* lv = m->Open.back();
  m->Open.pop_back();
  size_t n = 0;
  for (int r = lv->Y1; r <= lv->Y2; ++r)
    for (int c = lv->X1; c <= lv->X2; ++c, ++n)
      if (n < lv->Under.size() && OnScreen(r, c)) ScreenCell(Console.Screen, r, c) = lv->Under[n];
  lv->Under.clear();
  lv->Under.shrink_to_fit();
}

void SaveHelpRow(Menu* m) {
  m->HelpRowSaved = m->Root->HelpRow;
  m->UnderHelp.clear();
  for (int c = 1; c <= ScreenCols; ++c)
    m->UnderHelp.push_back(OnScreen(m->HelpRowSaved, c) ? ScreenCell(Console.Screen, m->HelpRowSaved, c)
                                                        : Cell{});
  m->HelpSaved = true;
}

void RestoreHelpRow(Menu* m) {
  if (!m->HelpSaved) return;
  for (int c = 1; c <= ScreenCols; ++c)
    if (OnScreen(m->HelpRowSaved, c))
      ScreenCell(Console.Screen, m->HelpRowSaved, c) = m->UnderHelp[c - 1];
  m->HelpSaved = false;
}

// Makes item i of the active level current and redraws the two items concerned.
void MoveTo(Menu* m, int i) {
  MenuLevel* lv = Active(m);
  if (lv->Items.empty()) return;
  int old = lv->Current;
  lv->Current = i;
  DrawItem(*lv, old);
  DrawItem(*lv, i);
  DrawHelp(m);
}

void MoveBy(Menu* m, int step) {
  MenuLevel* lv = Active(m);
  int n = static_cast<int>(lv->Items.size());
  if (n == 0) return;
  MoveTo(m, ((lv->Current + step) % n + n) % n);
}

void RewindLevel(MenuLevel* lv) {
  lv->Current = 0;
  for (MenuItem& it : lv->Items)
    if (it.Sub) RewindLevel(it.Sub);
}

void FreeLevel(MenuLevel* lv) {
  if (!lv) return;
  for (MenuItem& it : lv->Items) FreeLevel(it.Sub);
  delete lv;
}

}  // namespace

void MenuInit() { MenuSystem.OutOfMemory = false; }

bool MenuOutOfMemory() { return MenuSystem.OutOfMemory; }

void MenuFailAfterAllocations(int n) { MenuSystem.AllocationsLeft = n; }

Menu* MenuNew() {
  if (!MayAllocate()) return nullptr;
  Menu* m = new (std::nothrow) Menu;
  if (!m) MenuSystem.OutOfMemory = true;
  return m;
}

void MenuOpenLevel(Menu* m, int x, int y, int helpRow, MenuOrientation orientation,
                   const MenuFrame& frame, const MenuColours& colours, const std::string& header) {
  if (!m || MenuSystem.OutOfMemory) return;
  MenuLevel* parent = m->Building.empty() ? nullptr : m->Building.back();
  // A sub-level belongs to the last item of the innermost open level; a second root is refused.
  if ((parent && parent->Items.empty()) || (!parent && m->Root)) return;
  if (!MayAllocate()) return;
  try {
    MenuLevel* lv = new MenuLevel{};
    lv->X = x;
    lv->Y = y;
    lv->HelpRow = helpRow;
    lv->Orientation = orientation;
    lv->Frame = frame;
    lv->Colours = colours;
    lv->Header = header;
    lv->Parent = parent;
    if (parent) {
      if (parent->Items.back().Sub) FreeLevel(parent->Items.back().Sub);
      parent->Items.back().Sub = lv;
    } else {
      m->Root = lv;
    }
    m->Building.push_back(lv);
  } catch (const std::bad_alloc&) {
    MenuSystem.OutOfMemory = true;
  }
}

void MenuAddItem(Menu* m, const std::string& text, int position, int letterIndex, int32_t code,
                 const std::string& help) {
  if (!m || MenuSystem.OutOfMemory || m->Building.empty()) return;
  if (!MayAllocate()) return;
  try {
    m->Building.back()->Items.push_back(MenuItem{text, position, letterIndex, code, help, nullptr});
  } catch (const std::bad_alloc&) {
    MenuSystem.OutOfMemory = true;
  }
}

void MenuCloseLevel(Menu* m) {
  if (!m || MenuSystem.OutOfMemory || m->Building.empty()) return;
  m->Building.pop_back();
}

void MenuRewind(Menu* m) {
  if (!m || MenuSystem.OutOfMemory || !m->Root) return;
  RewindLevel(m->Root);
}

int32_t MenuRun(Menu* m, uint8_t& key) {
  key = 0;
  if (!m || MenuSystem.OutOfMemory || !m->Root) return 0;
  CursorShape cursor = Console.Screen.Cursor;
  HideCursor();
  auto finish = [&](int32_t code, uint8_t k) {
    key = k;
    if (cursor == CursorShape::Underline) ShowLineCursor();
    return code;
  };
  if (m->Open.empty()) {
    SaveHelpRow(m);
    if (!ShowLevel(m, m->Root)) return finish(0, 0);
  }
  for (;;) {
    MenuLevel* lv = Active(m);
    bool onBar = lv == m->Root;
    int n = static_cast<int>(lv->Items.size());
    uint8_t ch = GetKey();
    bool select = false;
    if (ch == 0) {
      uint8_t scan = GetKey();
      switch (scan) {
        case ScanLeft:
        case ScanRight: {
          int step = scan == ScanLeft ? -1 : 1;
          if (onBar) {
            MoveBy(m, step);
          } else {
            while (m->Open.size() > 1) HideTopLevel(m);
            MoveBy(m, step);
            MenuLevel* root = m->Root;
            if (!root->Items.empty() && root->Items[root->Current].Sub &&
                !ShowLevel(m, root->Items[root->Current].Sub))
              return finish(0, 0);
            DrawHelp(m);
          }
          break;
        }
        case ScanUp:
        case ScanDown:
          if (onBar) {
            if (n > 0 && lv->Items[lv->Current].Sub) select = true;
          } else {
            MoveBy(m, scan == ScanUp ? -1 : 1);
          }
          break;
        case ScanHome:
          MoveTo(m, 0);
          break;
        case ScanEnd:
          if (n > 0) MoveTo(m, n - 1);
          break;
        default:
          break;
      }
    } else if (ch == 13) {
      select = true;
    } else if (ch == 27) {
      if (onBar) return finish(n > 0 ? lv->Items[lv->Current].Code : 0, 27);
      HideTopLevel(m);
      DrawHelp(m);
    } else if (ch >= 32) {
      for (int i = 0; i < n; ++i) {
        const MenuItem& it = lv->Items[i];
        if (it.LetterIndex >= 1 && it.LetterIndex <= static_cast<int>(it.Text.size()) &&
            UpperAscii(static_cast<uint8_t>(it.Text[it.LetterIndex - 1])) == UpperAscii(ch)) {
          MoveTo(m, i);
          select = true;
          break;
        }
      }
    }
    if (select && n > 0) {
      const MenuItem& it = lv->Items[lv->Current];
      if (!it.Sub) return finish(it.Code, 13);
      if (!ShowLevel(m, it.Sub)) return finish(0, 0);
    }
  }
}

void MenuHide(Menu* m, bool rewind) {
  if (!m) return;
  while (!m->Open.empty()) HideTopLevel(m);
  RestoreHelpRow(m);
  if (rewind) MenuRewind(m);
}

void MenuDispose(Menu* m) {
  if (!m) return;
  MenuHide(m, false);
  FreeLevel(m->Root);
  delete m;
}
