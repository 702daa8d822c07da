// Each CP437 byte goes out through the Unicode table, so no byte of the program's texts reaches
// the terminal raw. Pair n is bg*16+fg+1 (bg*8+fg+1 where a terminal has too few pairs), always
// passed as the pair argument of setcchar, never through COLOR_PAIR().
#include "console/terminal_output.h"

#include <cstdlib>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/adapter.h"
#include "console/graphics_terminal.h"
#include "console/palette.h"
#include "ground/cp437.h"

namespace {

using Palette = TerminalOutput::Palette;

// The palette's ANSI numbers are curses' colour numbers.
static_assert(AnsiOfPc[1] == COLOR_BLUE && AnsiOfPc[3] == COLOR_CYAN && AnsiOfPc[4] == COLOR_RED &&
              AnsiOfPc[6] == COLOR_YELLOW && AnsiOfPc[7] == COLOR_WHITE);

// Pair bg*16+fg+1; on a terminal with 128 pairs or fewer (8 colours, bright foregrounds bold)
// the compact bg*8+fg+1.
int PairNumber(const TerminalOutput& o, int fg, int bg) {
  return o.Colours == Palette::Ansi8 ? bg * 8 + (fg & 7) + 1 : bg * 16 + fg + 1;
}

void StartColours(TerminalOutput& o) {
  o.HasColours = has_colors() && tigetnum("colors") >= 8;  // COLORS is known only after start_color
  // NO_COLOR (no-color.org): the terminal still stands for a colour adapter, but nothing is drawn
  // in colour; every attribute goes through the monochrome look.
  const char* noColour = std::getenv("NO_COLOR");
  if (!o.HasColours || (noColour && *noColour)) return;
  start_color();
  if (COLORS >= 256 && COLOR_PAIRS > 128)
    o.Colours = Palette::Xterm256;
  else if (COLORS >= 16 && COLOR_PAIRS > 128)
    o.Colours = Palette::Ansi16;
  else
    o.Colours = Palette::Ansi8;
  for (int bg = 0; bg < 8; bg++) {
    for (int fg = 0; fg < 16; fg++) {
      int n = PairNumber(o, fg, bg);
      if (n >= COLOR_PAIRS || (o.Colours == Palette::Ansi8 && fg >= 8)) continue;
      short f, b;
      switch (o.Colours) {
        case Palette::Xterm256: f = Xterm256[fg]; b = Xterm256[bg]; break;
        case Palette::Ansi16:
          f = static_cast<short>(AnsiOfPc[fg & 7] + (fg & 8));
          b = AnsiOfPc[bg];
          break;
        default: f = AnsiOfPc[fg]; b = AnsiOfPc[bg]; break;
      }
      init_pair(static_cast<short>(n), f, b);
    }
  }
}

// The curses look of a PC attribute. A cell whose colours cannot be shown apart shows a blank.
void Style(const TerminalOutput& o, uint8_t attr, wchar_t& ch, attr_t& a, short& pair) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (o.Colours == Palette::Mono) {
    if (bg != 0) a |= A_REVERSE;
    if (fg & 8) a |= A_BOLD;
    if (bg == 0 && fg == 1) a |= A_UNDERLINE;  // the monochrome adapter's underline attribute
    if ((fg & 7) == 0 && bg == 0 && !(fg & 8)) ch = L' ';
    return;
  }
  if (o.Colours == Palette::Ansi8) {
    if (fg & 8) a |= A_BOLD;
    fg &= 7;
  }
  int n = PairNumber(o, fg, bg);
  if (n < COLOR_PAIRS) {
    pair = static_cast<short>(n);
  } else {
    // Only grey on grey lacks a pair on a 64-pair terminal: its text cannot be seen anyway, so
    // a blank in grey-on-black reversed shows the same.
    pair = static_cast<short>(PairNumber(o, bg, 0));
    a |= A_REVERSE;
    ch = L' ';
  }
}

void DrawNotice(int rows, int cols, int needRows) {
  erase();
  std::string lines[2] = {"Finestra del terminale troppo piccola.",
                          "Ingrandirla ad almeno 80 colonne per " + std::to_string(needRows) + " righe."};
  int top = rows / 2 - 1;
  for (int i = 0; i < 2; i++) {
    std::string t = lines[i].substr(0, static_cast<size_t>(cols > 0 ? cols : 0));
    int x = (cols - static_cast<int>(t.size())) / 2;
    if (top + i >= 0 && top + i < rows) mvaddstr(top + i, x < 0 ? 0 : x, t.c_str());
  }
  curs_set(0);
  refresh();
}

// The whole terminal blank: black where there are colours, so the margin around the screen is.
void EraseBlack(const TerminalOutput& o) {
  wchar_t blank[2] = {L' ', 0};
  cchar_t cc;
  if (o.Colours != Palette::Mono) {
    setcchar(&cc, blank, A_NORMAL, static_cast<short>(PairNumber(o, 0, 0)), nullptr);
    wbkgrndset(stdscr, &cc);
  }
  erase();
  setcchar(&cc, blank, A_NORMAL, 0, nullptr);
  wbkgrndset(stdscr, &cc);
}

// The cursor as the screen has it; on the row left out it is not shown, as a hidden one.
void PlaceCursor(const TerminalOutput& o, const TextScreen& screen, const ScreenPlacement& p) {
  if (screen.Cursor == CursorShape::Hidden || screen.CursorRow == p.Hidden) {
    // A terminal that cannot hide its cursor (vt100) gets it parked in the last cell shown, out
    // of the way, instead of left wherever the last change happened to be drawn.
    if (o.CanHideCursor)
      curs_set(0);
    else
      move(TerminalRowOf(p, p.Hidden == screen.Rows ? screen.Rows - 1 : screen.Rows), p.At.Col + ScreenCols - 1);
  } else {
    move(TerminalRowOf(p, screen.CursorRow), p.At.Col + screen.CursorCol - 1);
    curs_set(1);
  }
}

void Draw(TerminalOutput& o, const TextScreen& screen) {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  const ScreenPlacement p = PlaceScreen(screen, rows, cols);
  if (!p.Fits) {
    o.TooSmall = true;
    o.ShownValid = false;
    DrawNotice(rows, cols, RowsNeeded(screen.Rows));
    return;
  }
  if (o.TooSmall || !o.ShownValid || o.Shown.Rows != screen.Rows) {
    EraseBlack(o);
    o.ShownValid = false;
    o.TooSmall = false;
  }
  // A row left out that changes moves the rows below it: they are all drawn again.
  if (p.Hidden != o.Placed.Hidden) o.ShownValid = false;
  o.Placed = p;
  for (int row = 1; row <= screen.Rows; row++) {
    const int y = TerminalRowOf(p, row);
    if (y < 0) continue;
    for (int col = 1; col <= ScreenCols; col++) {
      const Cell& c = ScreenCell(screen, row, col);
      Cell& was = o.Shown.Cells[(row - 1) * ScreenCols + (col - 1)];
      if (o.ShownValid && was.Ch == c.Ch && was.Attr == c.Attr) continue;
      wchar_t wch[2] = {static_cast<wchar_t>(Cp437Glyph(c.Ch)), 0};
      attr_t a;
      short pair;
      Style(o, c.Attr, wch[0], a, pair);
      cchar_t cc;
      setcchar(&cc, wch, a, pair, nullptr);
      mvadd_wch(y, p.At.Col + col - 1, &cc);
      was = c;
    }
  }
  o.Shown.Rows = screen.Rows;
  o.ShownValid = true;
  attr_set(A_NORMAL, 0, nullptr);
  PlaceCursor(o, screen, p);
  refresh();
}

}  // namespace

void StartOutput(TerminalOutput& o) {
  const char* civis = tigetstr("civis");
  o.CanHideCursor = civis && civis != reinterpret_cast<char*>(-1);
  StartColours(o);
}

void PresentOutput(TerminalOutput& o, const TextScreen& screen) {
  o.Last = &screen;
  if (o.InGraphics) {
    // Drawing calls only mark the framebuffer: it is shown once, when the program next waits.
    if (o.GraphicsDue && o.Graphics) ShowFramebufferOnTerminal(*o.Graphics, LINES, COLS);
    o.GraphicsDue = false;
    return;
  }
  Draw(o, screen);
}

void RedrawWhole(TerminalOutput& o) {
  o.ShownValid = false;
  clearok(curscr, TRUE);
  if (o.InGraphics && o.Graphics) {
    erase();
    refresh();
    ShowFramebufferOnTerminal(*o.Graphics, LINES, COLS);
  } else if (o.Last) {
    Draw(o, *o.Last);
  }
}

int TerminalAdapter(const TerminalOutput& o) {
  if (!o.HasColours) return AdapterHercules;
  if (LINES >= VgaCompactRows) return AdapterVga;
  if (LINES >= EgaCompactRows) return AdapterEga;
  return AdapterCga;
}

void ShowGraphicsOutput(TerminalOutput& o, const Framebuffer& fb) {
  if (!o.InGraphics) {
    curs_set(0);
    erase();
    refresh();
  }
  o.InGraphics = true;
  o.Graphics = &fb;
  o.GraphicsDue = true;
}

void LeaveGraphicsOutput(TerminalOutput& o) {
  if (!o.InGraphics) return;
  LeaveFramebufferOnTerminal();
  o.InGraphics = false;
  o.Graphics = nullptr;
  o.GraphicsDue = false;
  o.ShownValid = false;
  clearok(curscr, TRUE);
  if (o.Last) Draw(o, *o.Last);
}

int ScreenRowsShown(const TerminalOutput& o) { return o.Last ? o.Last->Rows : o.Shown.Rows; }

void RestoreOutput(TerminalOutput& o) {
  if (o.InGraphics) LeaveFramebufferOnTerminal();
  o.InGraphics = false;
  curs_set(1);
}
