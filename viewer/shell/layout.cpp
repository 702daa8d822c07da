// The four screen layouts as one table of values, the initial choice from the adapter, and the
// screen options dialog. Each layout routine overwrites the whole scheme, then sets the font.
#include "viewer/shell/layout.h"

#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "viewer/shell/boxes.h"

ShellState Shell;

void ResetShell() { Shell = ShellState{}; }

namespace {

// What differs between the layouts; everything else is the same in all four.
struct LayoutValues {
  uint8_t RefsY1, RefsY2, IndexY1, IndexY2, TextY1, TextY2, PromptY1, PromptY2;
  uint8_t WindowFrame, ListTitle, TextTitle, PromptTitle;
  uint8_t BoxFrame, BoxBody, BoxTitle;
  uint8_t BottomRow;
  bool Compact;
};

constexpr LayoutValues Mono{10, 18, 3, 20, 1, 23, 10, 12, 0x0F, 0x0F, 0x0F, 0x0F,
                            0x0F, 0xF0, 0x0F, 25, false};
constexpr LayoutValues Colour{10, 18, 3, 20, 1, 23, 10, 12, 0x0E, 0x4E, 0x02, 0x04,
                              0x02, 0x20, 0x0E, 25, false};
constexpr LayoutValues Rows43{20, 28, 13, 36, 1, 41, 20, 22, 0x0E, 0x4E, 0x02, 0x04,
                              0x02, 0x20, 0x0E, 43, true};
constexpr LayoutValues Rows50{20, 28, 13, 40, 1, 50, 25, 27, 0x0E, 0x4E, 0x02, 0x04,
                              0x02, 0x20, 0x0E, 50, true};

WindowSpec Spec(uint8_t y1, uint8_t y2, uint8_t frame, uint8_t title, const char* caption) {
  return WindowSpec{1, y1, 80, y2, 0x00, frame, title, true, true, true, caption};
}

void Install(const LayoutValues& v) {
  ColourScheme& s = Shell.Scheme;
  s.RefsWindow = Spec(v.RefsY1, v.RefsY2, v.WindowFrame, v.ListTitle, " Riferimenti ");
  s.IndexWindow = Spec(v.IndexY1, v.IndexY2, v.WindowFrame, v.ListTitle, " Indice ");
  s.TextWindow = Spec(v.TextY1, v.TextY2, v.WindowFrame, v.TextTitle, "");
  s.PromptWindow = Spec(v.PromptY1, v.PromptY2, v.WindowFrame, v.PromptTitle, "");
  s.BoxFrameAttr = v.BoxFrame;
  s.BoxBodyAttr = v.BoxBody;
  s.BoxTitleAttr = v.BoxTitle;
  s.BottomRow = v.BottomRow;
  SetCompactFont(v.Compact);
}

// The screen options box: its mode lines, on rows 4 to 7, centred in 66 columns.
constexpr uint8_t OptionsWidth = 66;
constexpr int FirstModeRow = 4;
const char* const ModeLines[4] = {" 1.  25 Righe monocr.   ", " 2.  25 Righe colore    ",
                                  " 3.  43 Righe (solo EGA)", " 4.  50 Righe (solo VGA)"};

// The key a click in the screen options box stands for: the digit of the mode whose line it is on,
// Esc on "ESC" of the hint line or outside the box, 0 elsewhere.
uint8_t OptionClicked(const MouseEvent& e) {
  if (EscBoxClickKey(e) == KeyEsc) return CharEsc;
  if (!IsClick(e)) return 0;
  const int i = e.Row - Console.TextWin.Y1 + 1 - FirstModeRow;
  if (i < 0 || i > 3) return 0;
  const int len = static_cast<int>(std::strlen(ModeLines[i]));
  const int first = (OptionsWidth - len) / 2, col = e.Col - Console.TextWin.X1 + 1;
  return col >= first && col < first + len ? static_cast<uint8_t>('1' + i) : 0;
}

}  // namespace

void SetMonoLayout() { Install(Mono); }
void SetColourLayout() { Install(Colour); }
void SetLayout43() { Install(Rows43); }
void SetLayout50() { Install(Rows50); }

void SetInitialLayout() {
  const int16_t adapter = Console.Adapter;
  if (adapter == AdapterMcga || adapter == AdapterHercules)
    SetMonoLayout();
  else if (IsEga(adapter))
    SetLayout43();
  else if (IsVga(adapter))
    SetLayout50();
  else  // CGA, and any adapter that detection did not recognise
    SetColourLayout();
}

void ScreenOptions() {
  ShowEscHint();
  OpenBox(8, 65, 10, 9, " Opzioni schermo ");
  const uint8_t body = Shell.Scheme.BoxBodyAttr;
  CenterText("Selezionare uno dei modi", 2, OptionsWidth, body);
  for (int i = 0; i < 4; ++i)
    CenterText(ModeLines[i], static_cast<uint8_t>(FirstModeRow + i), OptionsWidth, body);
  HideCursor();
  uint8_t key;
  do {
    uint16_t in = GetKeyOrMouse();
    key = in == KeyMouse ? OptionClicked(Console.Mouse) : static_cast<uint8_t>(in);
  } while (key != '1' && key != '2' && key != '3' && key != '4' && key != CharEsc);
  // A layout chosen: the terminal's present size decides the adapter again, as at start-up, so a
  // window enlarged since then gets the larger layouts.
  if (key != CharEsc) RedetectAdapter();
  switch (key) {
    case '1':
      SetMonoLayout();
      break;
    case '2':
      SetColourLayout();
      break;
    case '3':
      if (IsEga(Console.Adapter))
        SetLayout43();
      else
        Beep();
      break;
    case '4':
      if (IsVga(Console.Adapter))
        SetLayout50();
      else
        Beep();
      break;
    default:  // Esc
      break;
  }
  CloseBox();
  ClearEscHint();
  ShowLineCursor();
}
