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

void ResetMenuSystem() { MenuSystem = MenuSystemState{}; }

namespace {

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

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (!OnScreen(Console.Screen, row, col)) return;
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

// The frame of a shown level with its interior blanked in the body colour.
void DrawLevelFrame(const MenuLevel& lv) {
  const MenuFrame& f = lv.Frame;
  for (int r = lv.Y1; r <= lv.Y2; ++r) {
    for (int c = lv.X1; c <= lv.X2; ++c) {
      bool top = r == lv.Y1, bottom = r == lv.Y2, left = c == lv.X1, right = c == lv.X2;
      uint8_t ch = ' ';
      uint8_t attr = lv.Colours.Frame;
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
        attr = lv.Colours.Body;
      PutCell(r, c, ch, attr);
    }
  }
}

// The header centred on the top edge, cut to the inner width.
void DrawHeader(const MenuLevel& lv) {
  if (lv.Header.empty()) return;
  int width = lv.X2 - lv.X1 + 1;
  int len = std::min(static_cast<int>(lv.Header.size()), std::max(0, width - 2));
  int start = lv.X1 + (width - len) / 2;
  for (int k = 0; k < len; ++k)
    PutCell(lv.Y1, start + k, static_cast<uint8_t>(lv.Header[k]), lv.Colours.Header);
}

// Saves the screen under lv, draws it and puts it on the open stack; false when out of memory.
bool ShowLevel(Menu* m, MenuLevel* lv) {
  LevelRect(*lv, lv->X1, lv->Y1, lv->X2, lv->Y2);
  if (!MayAllocate()) return false;
  if (!SaveCells(Console.Screen, lv->X1, lv->Y1, lv->X2, lv->Y2, lv->Under)) {
    MenuSystem.OutOfMemory = true;
    return false;
  }
  DrawLevelFrame(*lv);
  DrawHeader(*lv);
  for (int i = 0; i < static_cast<int>(lv->Items.size()); ++i) DrawItem(*lv, i);
  m->Open.push_back(lv);
  DrawHelp(m);
  return true;
}

// Takes the top open level off the screen, restoring what it covered.
void HideTopLevel(Menu* m) {
  MenuLevel* lv = m->Open.back();
  m->Open.pop_back();
  RestoreCells(Console.Screen, lv->Under);
  lv->Under.Cells.clear();
  lv->Under.Cells.shrink_to_fit();
}

void SaveHelpRow(Menu* m) {
  m->HelpRowSaved = m->Root->HelpRow;
  SaveCells(Console.Screen, 1, m->HelpRowSaved, ScreenCols, m->HelpRowSaved, m->UnderHelp);
  m->HelpSaved = true;
}

void RestoreHelpRow(Menu* m) {
  if (!m->HelpSaved) return;
  RestoreCells(Console.Screen, m->UnderHelp);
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

// What a key asks of the menu.
enum class MenuAction : uint8_t { None, Left, Right, Up, Down, First, Last, Choose, Leave, Letter, Extended };

struct MenuInput {
  MenuAction Action = MenuAction::None;
  uint8_t Letter = 0;  // for MenuAction::Letter; the scan code for MenuAction::Extended
};

// How an action left the run: go on reading keys, or end it with a code and a key.
struct MenuOutcome {
  bool Ended = false;
  int32_t Code = 0;
  uint8_t Key = 0;
};
constexpr MenuOutcome GoOn{};
// Memory ran out while showing a level.
constexpr MenuOutcome RanOutOfMemory{true, 0, 0};

// The action of a key (an extended key's scan code read after its 0).
MenuInput KeyInput(uint8_t ch) {
  if (ch == 0) {
    const uint8_t scan = GetKey();
    switch (scan) {
      case ScanLeft: return {MenuAction::Left};
      case ScanRight: return {MenuAction::Right};
      case ScanUp: return {MenuAction::Up};
      case ScanDown: return {MenuAction::Down};
      case ScanHome: return {MenuAction::First};
      case ScanEnd: return {MenuAction::Last};
      default: return {MenuAction::Extended, scan};
    }
  }
  if (ch == CharReturn) return {MenuAction::Choose};
  if (ch == CharEsc) return {MenuAction::Leave};
  if (ch >= CharSpace) return {MenuAction::Letter, ch};
  return {};
}

// The item of a shown level under a screen cell: a bar item's text, or a list item's row inside
// the frame; -1 for none.
int ItemAt(const MenuLevel& lv, int row, int col) {
  for (int i = 0; i < static_cast<int>(lv.Items.size()); ++i) {
    const MenuItem& it = lv.Items[i];
    int first, last, r;
    if (lv.Orientation == MenuOrientation::Horizontal) {
      r = lv.Y + 1;
      first = lv.X + it.Position;
      last = first + static_cast<int>(it.Text.size()) - 1;
    } else {
      r = lv.Y + it.Position;
      first = lv.X1 + 1;
      last = lv.X2 - 1;
    }
    if (r <= lv.Y1 || r >= lv.Y2) continue;  // cut off by the screen's edge
    first = std::max(first, lv.X1 + 1);
    last = std::min(last, lv.X2 - 1);
    if (row == r && col >= first && col <= last) return i;
  }
  return -1;
}

bool InsideLevel(const MenuLevel& lv, int row, int col) {
  return row >= lv.Y1 && row <= lv.Y2 && col >= lv.X1 && col <= lv.X2;
}

// The keys that take open level d's current item to item i and choose it: Esc for every list open
// above it; Left/Right along the bar or Up/Down in a list, the way the level moves; then Down on
// the bar (its list opens; Return for a bar item without one), Return in a list.
std::vector<MenuInput> KeysToItem(const Menu* m, size_t d, int i) {
  std::vector<MenuInput> keys(m->Open.size() - 1 - d, MenuInput{MenuAction::Leave});
  const MenuLevel& lv = *m->Open[d];
  const int n = static_cast<int>(lv.Items.size());
  const bool bar = &lv == m->Root;
  for (int k = (i - lv.Current + n) % n; k > 0; --k)
    keys.push_back({bar ? MenuAction::Right : MenuAction::Down});
  keys.push_back({bar && lv.Items[i].Sub ? MenuAction::Down : MenuAction::Choose});
  return keys;
}

// The keys a click stands for: on an item of an open level, the keys that choose it (a bar title
// opens its list); elsewhere on the open list nothing; anywhere else Esc while a list is open.
std::vector<MenuInput> ClickKeys(const Menu* m, const MouseEvent& e) {
  if (m->Open.empty()) return {};
  const size_t top = m->Open.size() - 1;
  for (size_t d = top + 1; d-- > 0;) {
    int i = ItemAt(*m->Open[d], e.Row, e.Col);
    if (i >= 0) return KeysToItem(m, d, i);
    if (d == top && InsideLevel(*m->Open[d], e.Row, e.Col)) return {};
  }
  if (top > 0) return {MenuInput{MenuAction::Leave}};
  return {};
}

// Reads one key (an extended key's scan code with it) or mouse event and names the actions it
// stands for: one for a key, the keys a click stands for, none for the wheel.
std::vector<MenuInput> ReadMenuInputs(const Menu* m) {
  uint16_t in = GetKeyOrMouse();
  if (in != KeyMouse) return {KeyInput(static_cast<uint8_t>(in))};
  if (!IsClick(Console.Mouse)) return {};
  return ClickKeys(m, Console.Mouse);
}

// The current item of the active level: runs it (the run ends with its code and Return) or, when
// it has a sub-level, opens that.
MenuOutcome ChooseCurrent(Menu* m) {
  MenuLevel* lv = Active(m);
  if (lv->Items.empty()) return GoOn;
  const MenuItem& it = lv->Items[lv->Current];
  if (!it.Sub) return {true, it.Code, CharReturn};
  return ShowLevel(m, it.Sub) ? GoOn : RanOutOfMemory;
}

// Left and Right move along the bar; from a list, the lists close, the bar moves and the list of
// its new item opens.
MenuOutcome MoveAlongBar(Menu* m, int step) {
  if (Active(m) == m->Root) {
    MoveBy(m, step);
    return GoOn;
  }
  while (m->Open.size() > 1) HideTopLevel(m);
  MoveBy(m, step);
  MenuLevel* root = m->Root;
  if (!root->Items.empty() && root->Items[root->Current].Sub &&
      !ShowLevel(m, root->Items[root->Current].Sub))
    return RanOutOfMemory;
  DrawHelp(m);
  return GoOn;
}

// Up and Down move in a list; on the bar they open the current item's list.
MenuOutcome MoveInList(Menu* m, int step) {
  MenuLevel* lv = Active(m);
  if (lv != m->Root) {
    MoveBy(m, step);
    return GoOn;
  }
  if (!lv->Items.empty() && lv->Items[lv->Current].Sub) return ChooseCurrent(m);
  return GoOn;
}

MenuOutcome MoveToEnd(Menu* m, bool last) {
  MenuLevel* lv = Active(m);
  if (!last)
    MoveTo(m, 0);
  else if (!lv->Items.empty())
    MoveTo(m, static_cast<int>(lv->Items.size()) - 1);
  return GoOn;
}

// Esc closes a list; on the bar it ends the run with the current item's code and Esc.
MenuOutcome Leave(Menu* m) {
  MenuLevel* lv = Active(m);
  if (lv == m->Root) return {true, lv->Items.empty() ? 0 : lv->Items[lv->Current].Code, CharEsc};
  HideTopLevel(m);
  DrawHelp(m);
  return GoOn;
}

// A character chooses the first item whose selection letter it is, in either case.
MenuOutcome ChooseByLetter(Menu* m, uint8_t ch) {
  MenuLevel* lv = Active(m);
  for (int i = 0; i < static_cast<int>(lv->Items.size()); ++i) {
    const MenuItem& it = lv->Items[i];
    if (it.LetterIndex >= 1 && it.LetterIndex <= static_cast<int>(it.Text.size()) &&
        UpperAscii(static_cast<uint8_t>(it.Text[it.LetterIndex - 1])) == UpperAscii(ch)) {
      MoveTo(m, i);
      return ChooseCurrent(m);
    }
  }
  return GoOn;
}

MenuOutcome Act(Menu* m, const MenuInput& in) {
  switch (in.Action) {
    case MenuAction::Left: return MoveAlongBar(m, -1);
    case MenuAction::Right: return MoveAlongBar(m, 1);
    case MenuAction::Up: return MoveInList(m, -1);
    case MenuAction::Down: return MoveInList(m, 1);
    case MenuAction::First: return MoveToEnd(m, false);
    case MenuAction::Last: return MoveToEnd(m, true);
    case MenuAction::Choose: return ChooseCurrent(m);
    case MenuAction::Leave: return Leave(m);
    case MenuAction::Letter: return ChooseByLetter(m, in.Letter);
    case MenuAction::Extended:
      if (m->HotScan != 0 && in.Letter == m->HotScan) {
        m->HotKeyEnded = true;
        return {true, 0, 0};
      }
      if (m->HelpScan != 0 && in.Letter == m->HelpScan && m->Help) m->Help();
      break;
    case MenuAction::None: break;
  }
  return GoOn;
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
  m->HotKeyEnded = false;
  MenuOutcome out = GoOn;
  if (m->Open.empty()) {
    SaveHelpRow(m);
    if (!ShowLevel(m, m->Root)) out = RanOutOfMemory;
  }
  while (!out.Ended) {
    for (const MenuInput& in : ReadMenuInputs(m)) {
      out = Act(m, in);
      if (out.Ended) break;
    }
  }
  key = out.Key;
  if (cursor == CursorShape::Underline) ShowLineCursor();
  return out.Code;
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
