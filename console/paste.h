// The paste, whole: the terminal's bracketed paste (its mode and marks) framing a text that takes
// one place in the type-ahead buffer, as one KeyPaste; the text as code page 437 (line ends
// dropped, typographic quotes, dashes and the ellipsis read plain); the last paste read; its
// insertion into a box up to the box's length; and the one beep of a paste dropped or cut short.
// A PasteFraming is the terminal backend's; the last paste read is the console's, one for the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/backend.h"
#include "console/typeahead.h"

// The bracketed paste's mode, and the marks the terminal sends around a paste while it is on.
constexpr const char* PasteModeOnBytes = "\033[?2004h";
constexpr const char* PasteModeOffBytes = "\033[?2004l";
constexpr const char* PasteStartMark = "\033[200~";
constexpr const char* PasteEndMark = "\033[201~";

// A paste between its marks and the pastes read whole, not yet taken. Queued keeps in step with
// the KeyPaste keys of the type-ahead buffer, as the mouse's events do with KeyMouse.
struct PasteFraming {
  bool ModeOn = false;  // bracketed paste asked of the terminal
  bool Inside = false;  // between the marks
  PasteText Pasting;
  std::deque<PasteText> Queued;
};

// Bracketed paste on / off (off only when it was on); both write to standard output.
void StartPasteMode(PasteFraming& f);
void StopPasteMode(PasteFraming& f);
// The start mark: a new paste's text begins.
void BeginPaste(PasteFraming& f);
// A character between the marks goes to the text (PasteAppend); a key there (a sequence curses
// decoded) is left out and noted as lost.
void PasteCharacter(PasteFraming& f, char32_t cp);
void PasteKeyInside(PasteFraming& f);
// The end mark: the paste takes one place in ahead, as one KeyPaste, its text queued beside it;
// dropped is true (the size notice is up) when it is to go as every key then does. The result of
// the type-ahead buffer (DroppedBeep: the caller beeps), Dropped when dropped.
TypeAheadResult EndPaste(PasteFraming& f, TypeAhead& ahead, int64_t nowMs, bool dropped);
// The text of the oldest KeyPaste handed on (empty if none), which leaves the queue.
PasteText TakeQueuedPaste(PasteFraming& f);

// Adds a pasted character to p: its CP437 byte, or a typographic quote, dash or ellipsis as its
// plain characters (TypographicPlain); a line end is left out; a character that code page 437
// lacks, or another control character, is left out with p.Lost set. Text stops growing at
// PasteMaxText bytes (no field holds more).
constexpr size_t PasteMaxText = 1024;
void PasteAppend(PasteText& p, char32_t cp);

// The text of the paste a read returned last (keys.h), and its keeping by that read.
const PasteText& PastedText();
void KeepPasteRead(PasteText p);
// The beep of a paste dropped, or of a paste's characters left out: the speaker's 440 Hz for 10 ms,
// or the terminal's bell where the backend rings it instead (as every beep).
void PasteBeep();
// The text of the KeyPaste just read from out, dropped with its beep: a paste is no key.
void DropPaste(Backend& out);
// A paste typed into a box of maxLen characters at pos, as its characters would be (inserted, or
// over the text when insert is false), as far as the box takes them; pos ends after the last one.
// One beep when the paste had lost characters on the way.
void InsertPaste(const PasteText& paste, int maxLen, bool insert, std::string& text, int& pos);
