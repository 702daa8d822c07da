// Curses decodes the keys (keypad, the escape delay) and they are turned into PC key codes here.
// Sequences that terminfo does not name get key codes of our own.
#include "console/terminal_keys.h"

#include <time.h>

#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/keys.h"
#include "console/paste.h"
#include "ground/cp437.h"

namespace {

// Key codes of our own for the raw sequences that terminfo does not name.
constexpr int OwnKeyBase = KEY_MAX + 0x400;
enum OwnKey { OwnCtrlLeft = OwnKeyBase, OwnCtrlRight, OwnCtrlHome, OwnCtrlEnd, OwnPasteStart, OwnPasteEnd, OwnShiftF8 };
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

// The PC key of a key curses decoded; ok false for one a PC does not have.
uint16_t TranslateCursesKey(const TerminalKeys& keys, int k, bool& ok) {
  if (k == keys.CtrlLeftCode) return KeyCtrlLeft;
  if (k == keys.CtrlRightCode) return KeyCtrlRight;
  if (k == keys.CtrlHomeCode) return KeyCtrlHome;
  if (k == keys.CtrlEndCode) return KeyCtrlEnd;
  if (k == keys.ShiftF8Code) return KeyShiftF8;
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

}  // namespace

int EscapeDelayMs() {
  constexpr int Default = 25;
  const char* env = std::getenv("ESCDELAY");
  if (env == nullptr || *env == 0) return Default;
  char* end = nullptr;
  const long ms = std::strtol(env, &end, 10);
  return (*end == 0 && ms >= 0 && ms <= 10000) ? static_cast<int>(ms) : Default;
}

// The Ctrl-arrows as terminfo names them, and the raw sequences of common terminals.
void StartKeys(TerminalKeys& k) {
  set_escdelay(EscapeDelayMs());
  k.CtrlLeftCode = KeyCodeOf("kLFT5", OwnCtrlLeft);
  k.CtrlRightCode = KeyCodeOf("kRIT5", OwnCtrlRight);
  k.CtrlHomeCode = KeyCodeOf("kHOM5", OwnCtrlHome);
  k.CtrlEndCode = KeyCodeOf("kEND5", OwnCtrlEnd);
  for (const char* s : {"\033[1;5D", "\033[5D", "\033Od"}) Bind(s, k.CtrlLeftCode);
  for (const char* s : {"\033[1;5C", "\033[5C", "\033Oc"}) Bind(s, k.CtrlRightCode);
  define_key(PasteStartMark, OwnPasteStart);
  define_key(PasteEndMark, OwnPasteEnd);
  // Shift-F8 by the sequence xterm and its fellows send (kf20 where the entry names it; screen's
  // names none, and the Linux console's kf20 is another key).
  k.ShiftF8Code = key_defined("\033[19;2~");
  if (k.ShiftF8Code <= 0) {
    k.ShiftF8Code = OwnShiftF8;
    define_key("\033[19;2~", OwnShiftF8);
  }
  Bind("\033[1;5H", k.CtrlHomeCode);
  Bind("\033[1;5F", k.CtrlEndCode);
  for (const char* s : {"\033[1~", "\033[H", "\033OH", "\033[7~"}) Bind(s, KEY_HOME);
  for (const char* s : {"\033[4~", "\033[F", "\033OF", "\033[8~"}) Bind(s, KEY_END);
  for (const KeypadKey& key : KeypadKeys) {
    const char seq[4] = {'\033', 'O', key.Final, 0};
    define_key(seq, 0);  // whatever the terminfo entry bound to it
    define_key(seq, OwnKeypadBase + static_cast<unsigned char>(key.Stands));
  }
}

TerminalMark MarkOf(int r, uint32_t wc) {
  if (r != KEY_CODE_YES) return TerminalMark::None;
  if (wc == OwnPasteStart) return TerminalMark::PasteStart;
  if (wc == OwnPasteEnd) return TerminalMark::PasteEnd;
  return TerminalMark::None;
}

uint16_t TranslateKey(const TerminalKeys& k, int r, uint32_t wc, bool& ok) {
  ok = true;
  if (r == KEY_CODE_YES) return TranslateCursesKey(k, static_cast<int>(wc), ok);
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

TypeAheadResult HandOffKey(TerminalKeys& k, uint16_t key) { return TypeAheadAdd(k.Ahead, key, MonotonicMs()); }
