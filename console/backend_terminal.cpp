// The ncursesw terminal backend.
//
// Output: the virtual screen is drawn centred on black (placement.h; on a 24-row terminal a 25-row
// screen without one of its rows), only the cells that changed since the last present; each CP437
// byte goes out through the Unicode table, so no byte of the program's texts reaches the terminal
// raw. Colours are PC colours as xterm 256-colour indices, ANSI colours (16, or 8 with bold for
// bright foregrounds), or bold/reverse/underline on a terminal without colours or under NO_COLOR.
// Pair n is bg*16+fg+1 (bg*8+fg+1 where a terminal has too few pairs), always passed as the pair
// argument of setcchar, never through COLOR_PAIR().
//
// Input: curses decodes the keys (keypad, the escape delay of ESCDELAY or 25 ms, raw so that Ctrl-C
// is a key) and we turn them into PC key codes. Ctrl-C ends the program as soon as the backend
// reads it, whatever the program is doing: a wait, a tune, the siren. Reads never block inside
// curses: the backend waits in ppoll with SIGWINCH, SIGTERM, SIGHUP, SIGINT and SIGQUIT unblocked
// only there, so a resize redraws at once (it never becomes a key) and the others end the program
// through EndProgram with 128 + n, the terminal restored, instead of spinning.
// Every look at the input, and every pause, moves all the keys waiting into the 15-key type-ahead
// buffer (typeahead.h); the rest are dropped, so a burst never queues more than 15 keys of work.
//
// Sound (VAGAPEDIA_SOUND): "card" plays every tone on the speaker, as a PC did; "bell" rings the
// terminal's bell for each beep and keeps the longer sounds silent; "off" is silent. Unset, the
// speaker is opened at the first sound (never at start: the sound library's probe is slow and
// writes in the home folder), and is the card when a device opens, else the bell.
//
// Mouse: curses decodes it too (SGR 1006 coordinates where the terminal's description has them,
// X10 otherwise): clicks and double clicks of the first button, and the wheel, unless
// VAGAPEDIA_MOUSE=0. An event becomes KeyMouse in the key stream, its cell of the virtual screen
// queued beside it; Restore, which every way out runs, switches reporting off again.
//
// Paste: the terminal's bracketed paste is on while the program runs (Restore turns it off). The
// text between its two marks never enters the type-ahead buffer key by key: it becomes one
// KeyPaste there, its text (code page 437, line ends left out) queued beside it as the mouse's
// events are.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/adapter.h"
#include "console/backend.h"
#include "console/terminfo.h"
#include "console/graphics.h"
#include "console/graphics_terminal.h"
#include "console/keys.h"
#include "console/palette.h"
#include "console/typeahead.h"
#include "ground/cp437.h"
#include "ground/speaker.h"
#include "console/system.h"
#include "ground/program.h"

namespace {

// Exit code when the terminal goes away: 128 + SIGHUP.
constexpr int ExitHangUp = 128 + SIGHUP;

// A resize caught, and the signal that is to end the run (0: none). Ctrl-C and Ctrl-\ typed are
// keys (raw mode): these come only from kill.
volatile sig_atomic_t GotWinch = 0, GotEnd = 0;

void OnSignal(int sig) {
  if (sig == SIGWINCH)
    GotWinch = 1;
  else if (GotEnd == 0)
    GotEnd = sig;
}

// The palette's ANSI numbers are curses' colour numbers.
static_assert(AnsiOfPc[1] == COLOR_BLUE && AnsiOfPc[3] == COLOR_CYAN && AnsiOfPc[4] == COLOR_RED &&
              AnsiOfPc[6] == COLOR_YELLOW && AnsiOfPc[7] == COLOR_WHITE);

// Key codes of our own for the raw sequences that terminfo does not name.
constexpr int OwnKeyBase = KEY_MAX + 0x400;
enum OwnKey { OwnCtrlLeft = OwnKeyBase, OwnCtrlRight, OwnCtrlHome, OwnCtrlEnd, OwnPasteStart, OwnPasteEnd, OwnShiftF8 };
// The bracketed paste's marks.
constexpr const char* PasteOn = "\033[?2004h";
constexpr const char* PasteOff = "\033[?2004l";
// The numeric keypad in application mode sends SS3 (ESC O) and a letter for each key; a code of
// our own per key carries the character it stands for, whatever the terminfo entry says of the
// sequence (tmux's own entry and screen's name none of them; xterm's name some as cursor keys).
constexpr int OwnKeypadBase = OwnKeyBase + 0x100;
struct KeypadKey {
  char Final;  // the letter after ESC O
  char Stands; // the key it stands for
};
constexpr KeypadKey KeypadKeys[] = {
    {'M', '\r'}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
    {'x', '8'}, {'y', '9'}};

enum class SoundKind { FirstSound, Card, Bell, Off };

// The sound the user asked for; FirstSound: decided when the first sound is due.
SoundKind SoundAsked() {
  const char* env = std::getenv("VAGAPEDIA_SOUND");
  if (env == nullptr) return SoundKind::FirstSound;
  if (std::strcmp(env, "card") == 0) return SoundKind::Card;
  if (std::strcmp(env, "bell") == 0) return SoundKind::Bell;
  if (std::strcmp(env, "off") == 0) return SoundKind::Off;
  return SoundKind::FirstSound;
}

// ESCDELAY in milliseconds, as curses programs take it; 25 when unset or not a number.
int EscapeDelayMs() {
  constexpr int Default = 25;
  const char* env = std::getenv("ESCDELAY");
  if (env == nullptr || *env == 0) return Default;
  char* end = nullptr;
  const long ms = std::strtol(env, &end, 10);
  return (*end == 0 && ms >= 0 && ms <= 10000) ? static_cast<int>(ms) : Default;
}

struct TerminalBackend final : Backend {
  bool Active = false;
  SoundKind Sound = SoundKind::FirstSound;
  enum class Palette { Mono, Ansi8, Ansi16, Xterm256 } Colours = Palette::Mono;  // as drawn
  bool HasColours = false;   // the terminal has colours (NO_COLOR or not): a colour adapter
  TextScreen Shown;          // what the terminal shows now
  bool ShownValid = false;   // false: redraw everything at the next present
  const TextScreen* Last = nullptr;
  bool TooSmall = false;
  bool InGraphics = false;
  const Framebuffer* Graphics = nullptr;
  bool GraphicsDue = false;  // the framebuffer changed since it was last shown
  TypeAhead Ahead;           // keys read from the terminal, not yet by the program
  int CtrlLeftCode = OwnCtrlLeft, CtrlRightCode = OwnCtrlRight, CtrlHomeCode = OwnCtrlHome,
      CtrlEndCode = OwnCtrlEnd, ShiftF8Code = OwnShiftF8;
  sigset_t WaitMask;         // the mask while waiting: our signals let through
  sigset_t OldMask;          // the mask and handlers before we started
  static constexpr int OurSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  static constexpr int SignalCount = static_cast<int>(sizeof OurSignals / sizeof OurSignals[0]);
  struct sigaction OldActions[SignalCount];
  void PutSignalsBack() {
    for (int i = 0; i < SignalCount; i++) sigaction(OurSignals[i], &OldActions[i], nullptr);
    sigprocmask(SIG_SETMASK, &OldMask, nullptr);
  }
  int IdleReads = 0;         // input said ready but nothing came: end of input
  bool CanHideCursor = true; // the terminal has a capability to make the cursor invisible
  bool MouseOn = false;      // mouse reporting asked of the terminal
  // The events of the KeyMouse keys decoded and not yet taken, oldest first. Whatever holds keys
  // between decoding and ReadKey must keep them in step: a KeyMouse dropped takes its event along.
  std::deque<MouseEvent> Mice;
  // Likewise the texts of the KeyPaste keys; and the paste being read, between its marks.
  std::deque<PasteText> Pastes;
  bool InPaste = false;
  PasteText Pasting;
  bool PasteModeOn = false;

  // Start: the locale, our signals, curses and its modes, the colours, the keys, the speaker.
  bool Start();
  void CatchSignals();
  void SetModes();
  void StartColours();
  void BindKeys();
  void StartMouse();
  void Present(const TextScreen& screen) override;
  uint16_t ReadKey() override;
  MouseEvent TakeMouse() override;
  PasteText TakePaste() override;
  bool PasteNext() override;
  void TakePasted(int r, wint_t wc);
  void EndPaste();
  bool KeyReady() override;
  void SleepMs(int ms) override;
  ClockTime Now() override { return SystemClock(); }
  void Tone(int hz) override;
  bool Bell() override;
  void DecideSound();
  int DetectAdapter() override;
  void ShowGraphics(const Framebuffer& fb) override;
  void LeaveGraphics() override;
  ScreenPlacement Placed;     // how the screen stood at the last draw
  ScreenOrigin Origin() const override { return Placed.At; }
  void Restore() override;

  void Style(uint8_t attr, wchar_t& ch, attr_t& a, short& pair) const;
  // Pair bg*16+fg+1; on a terminal with 128 pairs or fewer (8 colours, bright foregrounds bold)
  // the compact bg*8+fg+1.
  int PairNumber(int fg, int bg) const {
    return Colours == Palette::Ansi8 ? bg * 8 + (fg & 7) + 1 : bg * 16 + fg + 1;
  }
  void Draw(const TextScreen& screen);
  void EraseBlack();
  void DrawNotice(int rows, int cols, int needRows);
  void HandleSignals();
  bool DrainInput();
  void KeepKey(uint16_t key, const MouseEvent& ev);
  bool TryKey(uint16_t& key);
  bool DecodeMouse(MouseEvent& ev);
  bool ScreenCellAt(int y, int x, int& row, int& col) const;
  uint16_t Translate(int r, wint_t wc, bool& ok) const;
  void WaitForInput();
};

TerminalBackend* TheTerminal = nullptr;

int KeyCodeOf(const char* cap, int fallback) {
  char* s = tigetstr(cap);
  if (s && s != reinterpret_cast<char*>(-1)) {
    int k = key_defined(s);
    if (k > 0) return k;
  }
  return fallback;
}

// Binds a raw sequence unless curses already knows it (or it would clash with a longer one).
void Bind(const char* seq, int code) {
  if (key_defined(seq) == 0) define_key(seq, code);
}

// The user's locale where it is UTF-8, else C.UTF-8 for the characters: curses writes UTF-8.
void UseUtf8Locale() {
  const char* loc = setlocale(LC_ALL, "");
  if (!loc || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

// Our handlers go in first, so curses leaves these signals alone. They stay blocked except while
// the backend waits (WaitMask).
void TerminalBackend::CatchSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t ours;
  sigemptyset(&ours);
  for (int i = 0; i < SignalCount; i++) {
    sigaction(OurSignals[i], &sa, &OldActions[i]);
    sigaddset(&ours, OurSignals[i]);
  }
  sigprocmask(SIG_BLOCK, &ours, &OldMask);
  WaitMask = OldMask;
  for (int sig : OurSignals) sigdelset(&WaitMask, sig);
}

// Raw keys (Ctrl-C is a key), no echo, keypad decoding with a short Esc delay, reads that never
// block inside curses; and whether the terminal can hide its cursor.
void TerminalBackend::SetModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  set_escdelay(EscapeDelayMs());
  const char* civis = tigetstr("civis");
  CanHideCursor = civis && civis != reinterpret_cast<char*>(-1);
}

// The palette the terminal can show, and a pair for every PC foreground on every background.
void TerminalBackend::StartColours() {
  HasColours = has_colors() && tigetnum("colors") >= 8;  // COLORS is known only after start_color
  // NO_COLOR (no-color.org): the terminal still stands for a colour adapter, but nothing is drawn
  // in colour; every attribute goes through the monochrome look.
  const char* noColour = std::getenv("NO_COLOR");
  if (HasColours && !(noColour && *noColour)) {
    start_color();
    if (COLORS >= 256 && COLOR_PAIRS > 128)
      Colours = Palette::Xterm256;
    else if (COLORS >= 16 && COLOR_PAIRS > 128)
      Colours = Palette::Ansi16;
    else
      Colours = Palette::Ansi8;
    for (int bg = 0; bg < 8; bg++) {
      for (int fg = 0; fg < 16; fg++) {
        int n = PairNumber(fg, bg);
        if (n >= COLOR_PAIRS || (Colours == Palette::Ansi8 && fg >= 8)) continue;
        short f, b;
        switch (Colours) {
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
}

// The Ctrl-arrows as terminfo names them, and the raw sequences of common terminals.
void TerminalBackend::BindKeys() {
  CtrlLeftCode = KeyCodeOf("kLFT5", OwnCtrlLeft);
  CtrlRightCode = KeyCodeOf("kRIT5", OwnCtrlRight);
  CtrlHomeCode = KeyCodeOf("kHOM5", OwnCtrlHome);
  CtrlEndCode = KeyCodeOf("kEND5", OwnCtrlEnd);
  for (const char* s : {"\033[1;5D", "\033[5D", "\033Od"}) Bind(s, CtrlLeftCode);
  for (const char* s : {"\033[1;5C", "\033[5C", "\033Oc"}) Bind(s, CtrlRightCode);
  define_key("\033[200~", OwnPasteStart);
  define_key("\033[201~", OwnPasteEnd);
  // Shift-F8 by the sequence xterm and its fellows send (kf20 where the entry names it; screen's
  // names none, and the Linux console's kf20 is another key).
  ShiftF8Code = key_defined("\033[19;2~");
  if (ShiftF8Code <= 0) {
    ShiftF8Code = OwnShiftF8;
    define_key("\033[19;2~", OwnShiftF8);
  }
  Bind("\033[1;5H", CtrlHomeCode);
  Bind("\033[1;5F", CtrlEndCode);
  for (const char* s : {"\033[1~", "\033[H", "\033OH", "\033[7~"}) Bind(s, KEY_HOME);
  for (const char* s : {"\033[4~", "\033[F", "\033OF", "\033[8~"}) Bind(s, KEY_END);
  for (const KeypadKey& k : KeypadKeys) {
    const char seq[4] = {'\033', 'O', k.Final, 0};
    define_key(seq, 0);  // whatever the terminfo entry bound to it
    define_key(seq, OwnKeypadBase + static_cast<unsigned char>(k.Stands));
  }
}

// Mouse reporting for clicks, double clicks and the wheel, unless the user keeps the mouse for the
// terminal's own selection (VAGAPEDIA_MOUSE=0). Curses resolves presses and releases into clicks.
void TerminalBackend::StartMouse() {
  const char* env = std::getenv("VAGAPEDIA_MOUSE");
  if (env && std::strcmp(env, "0") == 0) return;
  mmask_t want = BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED |
                 BUTTON5_PRESSED;
  MouseOn = mousemask(want, nullptr) != 0;
}

bool TerminalBackend::Start() {
  UseUtf8Locale();
  CatchSignals();
  if (!newterm(nullptr, stdout, stdin)) {
    PutSignalsBack();
    return false;
  }
  Active = true;
  SetModes();
  StartColours();
  BindKeys();
  StartMouse();
  std::fputs(PasteOn, stdout);
  std::fflush(stdout);
  PasteModeOn = true;
  Sound = SoundAsked();
  return true;
}

// The curses look of a PC attribute. A cell whose colours cannot be shown apart shows a blank.
void TerminalBackend::Style(uint8_t attr, wchar_t& ch, attr_t& a, short& pair) const {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (Colours == Palette::Mono) {
    if (bg != 0) a |= A_REVERSE;
    if (fg & 8) a |= A_BOLD;
    if (bg == 0 && fg == 1) a |= A_UNDERLINE;  // the monochrome adapter's underline attribute
    if ((fg & 7) == 0 && bg == 0 && !(fg & 8)) ch = L' ';
    return;
  }
  if (Colours == Palette::Ansi8) {
    if (fg & 8) a |= A_BOLD;
    fg &= 7;
  }
  int n = PairNumber(fg, bg);
  if (n < COLOR_PAIRS) {
    pair = static_cast<short>(n);
  } else {
    // Only grey on grey lacks a pair on a 64-pair terminal: its text cannot be seen anyway, so
    // a blank in grey-on-black reversed shows the same.
    pair = static_cast<short>(PairNumber(bg, 0));
    a |= A_REVERSE;
    ch = L' ';
  }
}

void TerminalBackend::DrawNotice(int rows, int cols, int needRows) {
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

void TerminalBackend::Draw(const TextScreen& screen) {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  const ScreenPlacement p = PlaceScreen(screen, rows, cols);
  if (!p.Fits) {
    TooSmall = true;
    ShownValid = false;
    DrawNotice(rows, cols, RowsNeeded(screen.Rows));
    return;
  }
  if (TooSmall || !ShownValid || Shown.Rows != screen.Rows) {
    EraseBlack();
    ShownValid = false;
    TooSmall = false;
  }
  // A row left out that changes moves the rows below it: they are all drawn again.
  if (p.Hidden != Placed.Hidden) ShownValid = false;
  Placed = p;
  for (int row = 1; row <= screen.Rows; row++) {
    const int y = TerminalRowOf(p, row);
    if (y < 0) continue;
    for (int col = 1; col <= ScreenCols; col++) {
      const Cell& c = ScreenCell(screen, row, col);
      Cell& was = Shown.Cells[(row - 1) * ScreenCols + (col - 1)];
      if (ShownValid && was.Ch == c.Ch && was.Attr == c.Attr) continue;
      wchar_t wch[2] = {static_cast<wchar_t>(Cp437Glyph(c.Ch)), 0};
      attr_t a;
      short pair;
      Style(c.Attr, wch[0], a, pair);
      cchar_t cc;
      setcchar(&cc, wch, a, pair, nullptr);
      mvadd_wch(y, p.At.Col + col - 1, &cc);
      was = c;
    }
  }
  Shown.Rows = screen.Rows;
  ShownValid = true;
  attr_set(A_NORMAL, 0, nullptr);
  // A cursor on the row left out is not shown, as a hidden one.
  if (screen.Cursor == CursorShape::Hidden || screen.CursorRow == p.Hidden) {
    // A terminal that cannot hide its cursor (vt100) gets it parked in the last cell shown, out
    // of the way, instead of left wherever the last change happened to be drawn.
    if (CanHideCursor)
      curs_set(0);
    else
      move(TerminalRowOf(p, p.Hidden == screen.Rows ? screen.Rows - 1 : screen.Rows), p.At.Col + ScreenCols - 1);
  } else {
    move(TerminalRowOf(p, screen.CursorRow), p.At.Col + screen.CursorCol - 1);
    curs_set(1);
  }
  refresh();
}

// The whole terminal blank: black where there are colours, so the margin around the screen is.
void TerminalBackend::EraseBlack() {
  wchar_t blank[2] = {L' ', 0};
  cchar_t cc;
  if (Colours != Palette::Mono) {
    setcchar(&cc, blank, A_NORMAL, static_cast<short>(PairNumber(0, 0)), nullptr);
    wbkgrndset(stdscr, &cc);
  }
  erase();
  setcchar(&cc, blank, A_NORMAL, 0, nullptr);
  wbkgrndset(stdscr, &cc);
}

void TerminalBackend::Present(const TextScreen& screen) {
  Last = &screen;
  HandleSignals();
  if (!Active) return;
  if (InGraphics) {
    // Drawing calls only mark the framebuffer: it is shown once, when the program next waits.
    if (GraphicsDue && Graphics) ShowFramebufferOnTerminal(*Graphics, LINES, COLS);
    GraphicsDue = false;
    return;
  }
  Draw(screen);
}

// Acts on the signals caught since the last look: a resize redraws, the others end the run.
void TerminalBackend::HandleSignals() {
  if (GotEnd) EndProgram(128 + GotEnd);
  if (!GotWinch || !Active) return;
  GotWinch = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  ShownValid = false;
  clearok(curscr, TRUE);
  if (InGraphics && Graphics) {
    erase();
    refresh();
    ShowFramebufferOnTerminal(*Graphics, LINES, COLS);
  } else if (Last) {
    Draw(*Last);
  }
}

uint16_t TerminalBackend::Translate(int r, wint_t wc, bool& ok) const {
  ok = true;
  if (r == KEY_CODE_YES) {
    int k = static_cast<int>(wc);
    if (k == CtrlLeftCode) return KeyCtrlLeft;
    if (k == CtrlRightCode) return KeyCtrlRight;
    if (k == CtrlHomeCode) return KeyCtrlHome;
    if (k == CtrlEndCode) return KeyCtrlEnd;
    if (k == ShiftF8Code) return KeyShiftF8;
    if (k >= OwnKeypadBase && k < OwnKeypadBase + 0x80) return KeyOfChar(static_cast<uint8_t>(k - OwnKeypadBase));
    if (k >= KEY_F(1) && k <= KEY_F(10)) return KeyCode(static_cast<uint8_t>(ScanF1 + k - KEY_F(1)));
    switch (k) {
      case KEY_UP: return KeyUp;
      case KEY_DOWN: return KeyDown;
      case KEY_LEFT: return KeyLeft;
      case KEY_RIGHT: return KeyRight;
      case KEY_PPAGE: case KEY_A3: return KeyPgUp;
      case KEY_NPAGE: case KEY_C3: return KeyPgDn;
      case KEY_HOME: case KEY_A1: case KEY_FIND: return KeyHome;
      case KEY_END: case KEY_C1: case KEY_SELECT: return KeyEnd;
      case KEY_IC: return KeyIns;
      case KEY_DC: return KeyDel;
      case KEY_F(11): return KeyF11;
      case KEY_F(12): return KeyF12;
      case KEY_ENTER: return KeyReturn;
      case KEY_BACKSPACE: return KeyBackspace;
      case KEY_BTAB: return KeyShiftTab;
      default: ok = false; return 0;  // KEY_RESIZE and keys a PC does not have
    }
  }
  switch (wc) {
    case 0: return KeyCtrlAt;  // as the PC gives it
    // Return and Backspace, whichever of the two characters the terminal sends for them.
    case '\n': case CharReturn: return KeyReturn;
    case CharBackspace: case CharDelete: return KeyBackspace;
    default: break;
  }
  if (wc < CharSpace) return KeyOfChar(static_cast<uint8_t>(wc));
  uint8_t ch;
  if (!Cp437FromUnicode(static_cast<char32_t>(wc), ch) || ch < CharSpace) {
    ok = false;  // code page 437 has no such character: dropped
    return 0;
  }
  return KeyOfChar(ch);
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Moves every key the terminal holds into the type-ahead buffer, without blocking; a key that finds
// it full is dropped (the terminal's bell, once a burst). Ctrl-C, the PC's Ctrl-Break, ends the
// program here and now: every wait and every sound looks at the input, so none of them delays it.
// While the too-small notice is up the screen behind it is hidden, so every other key is read and
// dropped. True when anything was read.
bool TerminalBackend::DrainInput() {
  HandleSignals();
  bool any = false;
  wint_t wc = 0;
  for (int r = get_wch(&wc); r != ERR; r = get_wch(&wc)) {
    any = true;
    IdleReads = 0;
    if (r == KEY_CODE_YES && wc == OwnPasteStart) {
      InPaste = true;
      Pasting = PasteText{};
      continue;
    }
    if (InPaste) {
      if (r == KEY_CODE_YES && wc == OwnPasteEnd) {
        EndPaste();
      } else {
        TakePasted(r, wc);
      }
      continue;
    }
    uint16_t key;
    MouseEvent ev;
    if (r == KEY_CODE_YES && wc == KEY_MOUSE) {
      if (!DecodeMouse(ev)) continue;
      key = KeyMouse;
    } else if (const char* plain = r == OK ? TypographicPlain(static_cast<char32_t>(wc)) : nullptr) {
      // A typographic quote, dash or ellipsis: its plain characters, as if typed one by one.
      if (!TooSmall)
        for (const char* c = plain; *c; c++) KeepKey(KeyOfChar(static_cast<uint8_t>(*c)), ev);
      continue;
    } else {
      bool ok;
      key = Translate(r, wc, ok);
      if (!ok) continue;
    }
    if (CharOf(key) == CharCtrlC) BreakProgram();
    if (TooSmall) continue;
    KeepKey(key, ev);
  }
  return any;
}

// A key read into the type-ahead buffer: a full one drops it (the bell, once a burst). A mouse key
// kept keeps its event in step; one dropped takes it along.
void TerminalBackend::KeepKey(uint16_t key, const MouseEvent& ev) {
  TypeAheadResult kept = TypeAheadAdd(Ahead, key, MonotonicMs());
  if (kept == TypeAheadResult::Kept && key == KeyMouse) Mice.push_back(ev);
  if (kept == TypeAheadResult::DroppedBeep && Sound != SoundKind::Off) beep();
}

// One key if one is there, without blocking; false when none is. Keys that were waiting when the
// too-small notice came up go as well.
bool TerminalBackend::TryKey(uint16_t& key) {
  DrainInput();
  while (TooSmall && TypeAheadTake(Ahead, key)) {
    if (key == KeyMouse && !Mice.empty()) Mice.pop_front();
    if (key == KeyPaste && !Pastes.empty()) Pastes.pop_front();
  }
  return TypeAheadTake(Ahead, key);
}

// The virtual screen's cell (1-based) under the terminal cell y, x (0-based); false when the
// terminal cell lies outside the virtual screen.
bool TerminalBackend::ScreenCellAt(int y, int x, int& row, int& col) const {
  row = ScreenRowAt(Placed, y, Last ? Last->Rows : Shown.Rows);
  col = x - Placed.At.Col + 1;
  return row >= 1 && col >= 1 && col <= ScreenCols;
}

// The event curses has decoded, as the program sees it; false for what it does not use (a release,
// other buttons) and for clicks outside the virtual screen or while the size notice shows. On the
// graphics screen, which covers the terminal, a click has no cell.
bool TerminalBackend::DecodeMouse(MouseEvent& ev) {
  MEVENT me{};
  if (getmouse(&me) != OK) return false;
  const mmask_t b = me.bstate;
  if (b & BUTTON1_DOUBLE_CLICKED)
    ev.Kind = MouseKind::DoubleClick;
  else if (b & (BUTTON1_CLICKED | BUTTON1_PRESSED))
    ev.Kind = MouseKind::Click;
  else if (b & BUTTON4_PRESSED)
    ev.Kind = MouseKind::WheelUp;
  else if (b & BUTTON5_PRESSED)
    ev.Kind = MouseKind::WheelDown;
  else
    return false;
  if (InGraphics) return true;
  if (TooSmall) return false;
  return ScreenCellAt(me.y, me.x, ev.Row, ev.Col);
}

// One character or key between the paste's marks: a key (a sequence curses decoded) is left out
// and noted, a character goes to the paste's text.
void TerminalBackend::TakePasted(int r, wint_t wc) {
  if (r == KEY_CODE_YES) {
    Pasting.Lost = true;
    return;
  }
  PasteAppend(Pasting, static_cast<char32_t>(wc));
}

// The paste's end mark: the paste takes one place in the type-ahead buffer, as one key. While the
// too-small notice is up it goes, as every key does.
void TerminalBackend::EndPaste() {
  InPaste = false;
  if (TooSmall) return;
  TypeAheadResult kept = TypeAheadAdd(Ahead, KeyPaste, MonotonicMs());
  if (kept == TypeAheadResult::Kept) Pastes.push_back(std::move(Pasting));
  if (kept == TypeAheadResult::DroppedBeep && Sound != SoundKind::Off) beep();
  Pasting = PasteText{};
}

PasteText TerminalBackend::TakePaste() {
  if (Pastes.empty()) return {};
  PasteText p = std::move(Pastes.front());
  Pastes.pop_front();
  return p;
}

bool TerminalBackend::PasteNext() {
  DrainInput();
  uint16_t key;
  return TypeAheadPeek(Ahead, key) && key == KeyPaste;
}

MouseEvent TerminalBackend::TakeMouse() {
  if (Mice.empty()) return {};
  MouseEvent ev = Mice.front();
  Mice.pop_front();
  return ev;
}

// Blocks until input may be there, acting on signals. A terminal that hung up, or input that keeps
// saying "ready" while giving nothing (its end), ends the program.
void TerminalBackend::WaitForInput() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int n = ppoll(&p, 1, nullptr, &WaitMask);
  HandleSignals();
  if (n <= 0) return;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) EndProgram(ExitHangUp);
  if (++IdleReads > 64) EndProgram(ExitHangUp);
}

uint16_t TerminalBackend::ReadKey() {
  uint16_t key;
  while (!TryKey(key)) WaitForInput();
  return key;
}

bool TerminalBackend::KeyReady() {
  DrainInput();
  if (!TypeAheadEmpty(Ahead)) return true;
  // Nothing yet: give input a couple of milliseconds to arrive, so that a loop polling for a key
  // (the ticking clock) does not keep a core busy. Signals are let through while waiting.
  pollfd p{STDIN_FILENO, POLLIN, 0};
  timespec wait{0, 2 * 1000000L};
  int n = ppoll(&p, 1, &wait, &WaitMask);
  HandleSignals();
  if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) EndProgram(ExitHangUp);
  if (n > 0) DrainInput();
  return !TypeAheadEmpty(Ahead);
}

void TerminalBackend::SleepMs(int ms) {
  if (ms <= 0) {
    HandleSignals();
    return;
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += ms / 1000;
  end.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (end.tv_nsec >= 1000000000L) {
    end.tv_sec++;
    end.tv_nsec -= 1000000000L;
  }
  // Keys that come during the pause (a beep's, say) go into the type-ahead buffer at once, as
  // the PC's keyboard took them, instead of piling up in the terminal.
  bool watch = true;
  while (true) {
    HandleSignals();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec--;
      left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0) return;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = ppoll(watch ? &p : nullptr, watch ? 1 : 0, &left, &WaitMask);
    // Input that is ready but gives nothing (its end, a hang-up) is left to the next key read.
    if (n > 0 && ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) || !DrainInput())) watch = false;
  }
}

// The first sound opens the speaker: the card when a device opened, else the bell.
void TerminalBackend::DecideSound() {
  if (Sound != SoundKind::FirstSound) return;
  SpeakerOpen();
  Sound = SpeakerHeard() ? SoundKind::Card : SoundKind::Bell;
  if (Sound == SoundKind::Bell) SpeakerClose();
}

void TerminalBackend::Tone(int hz) {
  if (Sound == SoundKind::FirstSound && hz > 0) DecideSound();
  if (Sound == SoundKind::Card) SpeakerTone(hz);
}

bool TerminalBackend::Bell() {
  DecideSound();
  if (Sound == SoundKind::Card) return false;
  if (Sound == SoundKind::Bell) beep();
  return true;
}

// A terminal without colours is a Hercules; a colour one is the adapter whose compact screen fits,
// NO_COLOR or not.
int TerminalBackend::DetectAdapter() {
  if (!Active) return AdapterNone;
  if (!HasColours) return AdapterHercules;
  if (LINES >= VgaCompactRows) return AdapterVga;
  if (LINES >= EgaCompactRows) return AdapterEga;
  return AdapterCga;
}

void TerminalBackend::ShowGraphics(const Framebuffer& fb) {
  if (!Active) return;
  if (!InGraphics) {
    curs_set(0);
    erase();
    refresh();
  }
  InGraphics = true;
  Graphics = &fb;
  GraphicsDue = true;
}

void TerminalBackend::LeaveGraphics() {
  if (!Active || !InGraphics) return;
  LeaveFramebufferOnTerminal();
  InGraphics = false;
  Graphics = nullptr;
  GraphicsDue = false;
  ShownValid = false;
  clearok(curscr, TRUE);
  if (Last) Draw(*Last);
}

void TerminalBackend::Restore() {
  if (!Active) return;
  if (InGraphics) LeaveFramebufferOnTerminal();
  InGraphics = false;
  curs_set(1);
  // endwin switches reporting off as well; asked here too so that no way out leaves the terminal
  // sending mouse sequences to the shell.
  if (MouseOn) mousemask(0, nullptr);
  MouseOn = false;
  if (PasteModeOn) {
    std::fputs(PasteOff, stdout);
    std::fflush(stdout);
  }
  PasteModeOn = false;
  endwin();
  Active = false;
  std::fflush(stdout);
  // The signals stay ours: the program ends right after, and a second hang-up must not kill it
  // before it has exited with its code.
}

}  // namespace

namespace {

// Kept in a function: tests start the backend during static initialisation.
std::string& Refusal() {
  static std::string why;
  return why;
}

}  // namespace

std::string TerminalRefusal() { return Refusal(); }

Backend* NewTerminalBackend() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    Refusal() = "standard input and output must be a terminal";
    return nullptr;
  }
  if (!TheTerminal) {
    Refusal() = TerminalUnfit();
    if (!Refusal().empty()) return nullptr;
    static TerminalBackend terminal;
    if (!terminal.Start()) {
      const char* term = std::getenv("TERM");
      Refusal() = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
      return nullptr;
    }
    TheTerminal = &terminal;
  }
  return TheTerminal;
}
