// The real terminal's keys: the escape delay, the key sequences curses is taught (Ctrl-arrows,
// Home and End of common terminals, the keypad in application mode, the paste's marks), their
// decoding into PC key codes, and the hand-off into the 15-key type-ahead buffer. One TerminalKeys
// per terminal, owned by the backend; a key code from TranslateKey is only good when ok is true.
#pragma once
#include <cstdint>

#include "console/typeahead.h"

// What a read of curses gave, beyond the PC's keys: the paste's marks.
enum class TerminalMark { None, PasteStart, PasteEnd };

struct TerminalKeys {
  int CtrlLeftCode = 0, CtrlRightCode = 0, CtrlHomeCode = 0, CtrlEndCode = 0;  // curses' codes
  int ShiftF8Code = 0;  // curses' code for Shift-F8's sequence
  TypeAhead Ahead;     // keys read from the terminal, not yet by the program
  int IdleReads = 0;   // input said ready but nothing came: its end, after enough of them
};

// ESCDELAY in milliseconds, as curses programs take it; 25 when unset or not a number.
int EscapeDelayMs();
// After curses started: the escape delay set, and the sequences bound to the codes kept in k.
void StartKeys(TerminalKeys& k);
// The paste's mark that a read of curses (result r, character or key wc) is, or None.
TerminalMark MarkOf(int r, uint32_t wc);
// The PC key code of a read of curses; ok false (0 returned) for what a PC does not have: a
// resize, a key without a PC code, a character that code page 437 lacks.
uint16_t TranslateKey(const TerminalKeys& k, int r, uint32_t wc, bool& ok);
// The monotonic clock in milliseconds, the type-ahead buffer's clock.
int64_t MonotonicMs();
// A key read into the type-ahead buffer now; a full one drops it (DroppedBeep: the caller beeps,
// once a burst).
TypeAheadResult HandOffKey(TerminalKeys& k, uint16_t key);
