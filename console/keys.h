// Key reading and timing over the active backend, and the one set of names for the PC's key codes.
// Keys are PC key codes: scan code in the high byte, character in the low byte (0 for extended
// keys). Ctrl-C read here ends the program as Ctrl-Break did: terminal restored, "^C" and a line
// break written, exit code 130. Never write a key's number where its name below will do.
// Mouse events reach only the reads that ask for them (the ...OrMouse and ...OrClick ones); every
// other read passes over them, so a mouse event is never text and never leaves a scan code pending.
// A paste reaches only GetKeyOrPaste (the line editor); every other read and KeyWaiting drop it
// with one beep (paste.h), so its characters are never read as keys.
#pragma once
#include <cstdint>

#include "console/backend.h"

// Characters of the ordinary keys, as GetKey returns them.
constexpr uint8_t CharCtrlC = 3, CharBackspace = 8, CharTab = 9, CharReturn = 13, CharEsc = 27,
                  CharSpace = 32, CharDelete = 127;

// Scan codes (PC, US layout). An extended key comes out of GetKey as 0, then its scan code.
constexpr uint8_t ScanEsc = 0x01, Scan2 = 0x03, ScanBackspace = 0x0E, ScanTab = 0x0F, ScanReturn = 0x1C,
                  ScanC = 0x2E, ScanSpace = 0x39;
constexpr uint8_t ScanF1 = 0x3B, ScanF7 = 0x41, ScanF8 = 0x42, ScanF9 = 0x43, ScanF10 = 0x44, ScanShiftF8 = 0x5B, ScanHome = 0x47, ScanUp = 0x48,
                  ScanPgUp = 0x49, ScanLeft = 0x4B, ScanRight = 0x4D, ScanEnd = 0x4F,
                  ScanDown = 0x50, ScanPgDn = 0x51, ScanIns = 0x52, ScanDel = 0x53,
                  ScanCtrlLeft = 0x73, ScanCtrlRight = 0x74, ScanCtrlEnd = 0x75,
                  ScanCtrlHome = 0x77, ScanF11 = 0x85, ScanF12 = 0x86;

// A key code from its parts, and its parts back.
constexpr uint16_t KeyCode(uint8_t scan, uint8_t ch = 0) { return static_cast<uint16_t>(scan << 8 | ch); }
constexpr uint8_t ScanOf(uint16_t key) { return static_cast<uint8_t>(key >> 8); }
constexpr uint8_t CharOf(uint16_t key) { return static_cast<uint8_t>(key & 0xFF); }

// Extended keys as GetKeyCode returns them (scan code * 256).
constexpr uint16_t KeyUp = KeyCode(ScanUp), KeyDown = KeyCode(ScanDown), KeyLeft = KeyCode(ScanLeft),
                   KeyRight = KeyCode(ScanRight), KeyPgUp = KeyCode(ScanPgUp),
                   KeyPgDn = KeyCode(ScanPgDn), KeyHome = KeyCode(ScanHome), KeyEnd = KeyCode(ScanEnd),
                   KeyIns = KeyCode(ScanIns), KeyDel = KeyCode(ScanDel), KeyF1 = KeyCode(ScanF1),
                   KeyF7 = KeyCode(ScanF7), KeyF8 = KeyCode(ScanF8), KeyShiftF8 = KeyCode(ScanShiftF8),
                   KeyF9 = KeyCode(ScanF9), KeyF10 = KeyCode(ScanF10), KeyF11 = KeyCode(ScanF11),
                   KeyF12 = KeyCode(ScanF12), KeyCtrlLeft = KeyCode(ScanCtrlLeft),
                   KeyCtrlRight = KeyCode(ScanCtrlRight), KeyCtrlHome = KeyCode(ScanCtrlHome),
                   KeyCtrlEnd = KeyCode(ScanCtrlEnd);
// Shift-Tab and Ctrl-@ are extended keys too: the Tab key's and the 2 key's scan code, no character.
constexpr uint16_t KeyShiftTab = KeyCode(ScanTab), KeyCtrlAt = KeyCode(Scan2);
// Ordinary keys with their scan codes.
constexpr uint16_t KeyReturn = KeyCode(ScanReturn, CharReturn), KeyEsc = KeyCode(ScanEsc, CharEsc),
                   KeyBackspace = KeyCode(ScanBackspace, CharBackspace),
                   KeyTab = KeyCode(ScanTab, CharTab), KeySpace = KeyCode(ScanSpace, CharSpace),
                   KeyCtrlC = KeyCode(ScanC, CharCtrlC);

// A mouse event in the key stream: a scan code that no PC key has, no character. The event itself
// is in Console.Mouse once a read has returned it.
constexpr uint8_t ScanMouse = 0xFF;
constexpr uint16_t KeyMouse = KeyCode(ScanMouse);
// A paste in the key stream, likewise; its text is PastedText() (paste.h) once GetKeyOrPaste
// returned it.
constexpr uint8_t ScanPaste = 0xFE;
constexpr uint16_t KeyPaste = KeyCode(ScanPaste);

// The PC key code of an ordinary character (its scan code in the high byte where it has one).
uint16_t KeyOfChar(uint8_t ch);
// Ctrl-C, the PC's Ctrl-Break: the terminal restored, "^C" and a line break written, exit code 130.
// A read of Ctrl-C comes here; so does the terminal backend as soon as it sees one typed.
[[noreturn]] void BreakProgram();

// Waits for a key and returns its character; an extended key returns 0 and leaves its scan code
// pending as the next key. Mouse events are passed over.
uint8_t GetKey();
// Waits for a key and returns its 16-bit code; does not see a scan code pending from GetKey.
// Mouse events are passed over.
uint16_t GetKeyCode();
// As GetKey (the character, 0 and a pending scan code for an extended key), or KeyMouse for a mouse
// event, which Console.Mouse then holds.
uint16_t GetKeyOrMouse();
// As GetKeyCode, or KeyMouse for a mouse event, which Console.Mouse then holds.
uint16_t GetKeyCodeOrMouse();
// As GetKey (the character, 0 and a pending scan code for an extended key), or KeyPaste for a
// paste, whose text PastedText() (paste.h) then holds. Mouse events are passed over.
uint16_t GetKeyOrPaste();
// Puts a key code (or KeyPaste, its text still PastedText()) back to be read next, before anything
// from the backend: a box that reads one key and hands it on to the editor.
void UnreadKey(uint16_t code);
// The wait for any key: as GetKeyOrMouse, but only a click or a double click ends it as KeyMouse;
// wheel turns are passed over.
uint16_t GetKeyOrClick();
// True when a key or a mouse event is waiting or a scan code is pending; reads nothing.
bool KeyWaiting();
// For loops that poll for any key: true when a key or a click is waiting or a scan code is
// pending. Wheel turns waiting before it are read and dropped.
bool KeyOrClickWaiting();
// True for a click or a double click.
bool IsClick(const MouseEvent& e);
void PauseMs(int ms);
void ToneOn(int hz);
void ToneOff();
// For a beep: true when the backend rang the terminal's bell in its place (or the sound is off),
// so the beep's tone is not to play; its pause stays the caller's.
bool BeepAsBell();
