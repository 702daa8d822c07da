// Boxes over the window stack and the key-help lines on the layout's last row. Boxes take their
// attributes from the layout in force and go through the window layer (so a monochrome screen maps
// them); the key-help lines are written with WriteAt, attributes exactly as given. Each line is a
// table of pieces, which also says which key a click on a key name stands for.
#include "viewer/shell/boxes.h"

#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "ground/program.h"
#include "viewer/shell/layout.h"

namespace {

// One piece of a key-help line: a key name (title colour) or the words after it (body colour).
// Code: the key a click on the piece stands for (0 for words).
struct HintPiece {
  uint8_t Col;
  bool Key;
  const char* Text;
  uint16_t Code = 0;
};

constexpr HintPiece AnyKeyLine[] = {{29, false, "Premere un tasto per uscire."}};
// One line in the body colour; "ESC" is a piece of its own only so that a click can press it.
constexpr HintPiece EscLine[] = {{29, false, "Premere "}, {37, false, "ESC", KeyEsc},
                                 {40, false, " per uscire."}};
constexpr HintPiece ListKeysLine[] = {{8, true, "Up", KeyUp},
                                      {10, false, ", "},
                                      {12, true, "Dn", KeyDown},
                                      {14, false, ", "},
                                      {16, true, "PgUp", KeyPgUp},
                                      {20, false, ", "},
                                      {22, true, "PgDn", KeyPgDn},
                                      {26, false, ", sposta il cursore, "},
                                      {47, true, "Return", KeyReturn},
                                      {53, false, " seleziona, "},
                                      {65, true, "Esc", KeyEsc},
                                      {68, false, " esce"}};
constexpr HintPiece ReadKeysLine[] = {{6, true, "PgUp", KeyPgUp},
                                      {10, false, ", "},
                                      {12, true, "PgDn", KeyPgDn},
                                      {16, false, " per leggere, "},
                                      {30, true, "Spazio", KeySpace},
                                      {36, false, " riferimenti, "},
                                      {50, true, "Return", KeyReturn},
                                      {56, false, " indice, "},
                                      {65, true, "Esc", KeyEsc},
                                      {68, false, " esce"}};

template <size_t N>
void ShowHint(const HintPiece (&pieces)[N]) {
  const ColourScheme& s = Shell.Scheme;
  for (const HintPiece& p : pieces)
    WriteAt(p.Text, s.BottomRow, p.Col, p.Key ? s.BoxTitleAttr : s.BoxBodyAttr);
}

void ClearHint(int col, int count) { WriteAt(std::string(count, ' '), Shell.Scheme.BottomRow, col, 0x00); }

// The key of the piece under the cell, while the line shows that piece on the screen (a window
// over the last row hides it); 0 elsewhere.
template <size_t N>
uint16_t HintKeyAt(const HintPiece (&pieces)[N], int row, int col) {
  if (row != Shell.Scheme.BottomRow || !OnScreen(Console.Screen, row, col)) return 0;
  for (const HintPiece& p : pieces) {
    const int len = static_cast<int>(std::strlen(p.Text));
    if (p.Code == 0 || col < p.Col || col >= p.Col + len) continue;
    for (int i = 0; i < len; ++i)
      if (!OnScreen(Console.Screen, row, p.Col + i) ||
          ScreenCell(Console.Screen, row, p.Col + i).Ch != static_cast<uint8_t>(p.Text[i]))
        return 0;
    return p.Code;
  }
  return 0;
}

}  // namespace

void OpenBox(uint8_t x, uint8_t w, uint8_t y, uint8_t h, const std::string& title) {
  const ColourScheme& s = Shell.Scheme;
  // The far corner is summed in 16 bits and handed on as a byte.
  uint8_t x2 = static_cast<uint8_t>(static_cast<uint16_t>(x + w));
  uint8_t y2 = static_cast<uint8_t>(static_cast<uint16_t>(y + h));
  Window* win = nullptr;
  if (!BuildWindow(win, {x, y, x2, y2, s.BoxBodyAttr, s.BoxFrameAttr, s.BoxTitleAttr, true, true,
                         false, title}))
    FailProgram(1, "cannot make a box on the screen (not enough memory)");
  if (!PushWindow(win)) FailProgram(1, "cannot show a box: too many windows open");
}

void CloseBox() { FreeWindow(PopWindow()); }

void CenterText(const std::string& text, uint8_t row, uint8_t width, uint8_t attr) {
  int col = (static_cast<int>(width) - static_cast<int>(text.size())) / 2;
  // A text too long for its width starts at the window's first column; the window clips it.
  if (col < 1) col = 1;
  WriteInWindow(text, row, col, attr);
}

void ShowWarning(const std::string& text) {
  int len = static_cast<int>(text.size());
  uint8_t x = static_cast<uint8_t>(38 - len / 2);
  uint8_t w = static_cast<uint8_t>(len + 4);
  // Beyond 75 characters the box would start left of column 1: it spans the screen instead and
  // the text is clipped at its right edge.
  if (len > 75) {
    x = 1;
    w = 79;
  }
  OpenBox(x, w, static_cast<uint8_t>(Shell.Scheme.BottomRow / 2), 4, " ATTENZIONE ");
  CenterText(text, 2, static_cast<uint8_t>(len + 4), Shell.Scheme.BoxBodyAttr);
  WaitAnyKey();
  CloseBox();
}

// A click is a key too; the wheel is not.
void WaitAnyKey() {
  HideCursor();
  GetKeyOrClick();
  ShowLineCursor();
}

// A click on "ESC" of the hint line or outside the box is Esc; any other click is a key that is
// not Esc.
void WaitEsc() {
  HideCursor();
  for (;;) {
    uint16_t k = GetKeyOrMouse();
    if (k == CharEsc || (k == KeyMouse && EscBoxClickKey(Console.Mouse) == KeyEsc)) break;
  }
  ShowLineCursor();
}

void Beep() {
  if (!BeepAsBell()) ToneOn(440);
  PauseMs(10);
  ToneOff();
}

void ShowAnyKeyHint() { ShowHint(AnyKeyLine); }
void ClearAnyKeyHint() { ClearHint(29, 28); }

void ShowEscHint() { ShowHint(EscLine); }
void ClearEscHint() { ClearHint(29, 23); }

void ShowListKeys() { ShowHint(ListKeysLine); }
void ClearListKeys() { ClearHint(8, 68); }

void ShowReadKeys() { ShowHint(ReadKeysLine); }
void ClearReadKeys() { ClearHint(5, 71); }

uint16_t ListKeysKeyAt(int row, int col) { return HintKeyAt(ListKeysLine, row, col); }
uint16_t ReadKeysKeyAt(int row, int col) { return HintKeyAt(ReadKeysLine, row, col); }

bool OutsideTopBox(int row, int col) {
  if (Console.Windows.empty()) return true;
  const Window& w = *Console.Windows.back();
  return row < w.Y1 || row > w.Y2 || col < w.X1 || col > w.X2;
}

uint16_t EscBoxClickKey(const MouseEvent& e) {
  if (!IsClick(e)) return 0;
  if (HintKeyAt(EscLine, e.Row, e.Col) == KeyEsc || OutsideTopBox(e.Row, e.Col)) return KeyEsc;
  return 0;
}
