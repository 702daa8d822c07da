// Boxes over the window stack and the key-help lines on the layout's last row. Boxes take their
// attributes from the layout in force and go through the window layer (so a monochrome screen maps
// them); the key-help lines are written with WriteAt, attributes exactly as given.
#include "viewer/shell/boxes.h"

#include "console/keys.h"
#include "console/window.h"
#include "ground/program.h"
#include "viewer/shell/layout.h"

namespace {

// One piece of a key-help line: a key name (title colour) or the words after it (body colour).
struct HintPiece {
  uint8_t Col;
  bool Key;
  const char* Text;
};

template <size_t N>
void ShowHint(const HintPiece (&pieces)[N]) {
  const ColourScheme& s = Shell.Scheme;
  for (const HintPiece& p : pieces)
    WriteAt(p.Text, s.BottomRow, p.Col, p.Key ? s.BoxTitleAttr : s.BoxBodyAttr);
}

void ClearHint(int col, int count) { WriteAt(std::string(count, ' '), Shell.Scheme.BottomRow, col, 0x00); }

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

void WaitAnyKey() {
  HideCursor();
  GetKey();
  ShowLineCursor();
}

void WaitEsc() {
  HideCursor();
  while (GetKey() != CharEsc) {
  }
  ShowLineCursor();
}

void Beep() {
  ToneOn(440);
  PauseMs(10);
  ToneOff();
}

void ShowAnyKeyHint() { ShowHint<1>({{29, false, "Premere un tasto per uscire."}}); }
void ClearAnyKeyHint() { ClearHint(29, 28); }

void ShowEscHint() { ShowHint<1>({{29, false, "Premere ESC per uscire."}}); }
void ClearEscHint() { ClearHint(29, 23); }

void ShowListKeys() {
  ShowHint<12>({{8, true, "Up"},
                {10, false, ", "},
                {12, true, "Dn"},
                {14, false, ", "},
                {16, true, "PgUp"},
                {20, false, ", "},
                {22, true, "PgDn"},
                {26, false, ", sposta il cursore, "},
                {47, true, "Return"},
                {53, false, " seleziona, "},
                {65, true, "Esc"},
                {68, false, " esce"}});
}
void ClearListKeys() { ClearHint(8, 68); }

void ShowReadKeys() {
  ShowHint<10>({{6, true, "PgUp"},
                {10, false, ", "},
                {12, true, "PgDn"},
                {16, false, " per leggere, "},
                {30, true, "Spazio"},
                {36, false, " riferimenti, "},
                {50, true, "Return"},
                {56, false, " indice, "},
                {65, true, "Esc"},
                {68, false, " esce"}});
}
void ClearReadKeys() { ClearHint(5, 71); }
