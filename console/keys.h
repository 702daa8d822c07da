// Key reading and timing over the active backend. Keys are PC key codes: scan code in the high
// byte, character in the low byte (0 for extended keys). Ctrl-C read here ends the program as
// Ctrl-Break did: terminal restored, "^C" and a line break written, exit code 130.
#pragma once
#include <cstdint>

// Extended keys as GetKeyCode returns them (scan code * 256).
constexpr uint16_t KeyUp = 0x4800, KeyDown = 0x5000, KeyLeft = 0x4B00, KeyRight = 0x4D00,
                   KeyPgUp = 0x4900, KeyPgDn = 0x5100, KeyHome = 0x4700, KeyEnd = 0x4F00,
                   KeyIns = 0x5200, KeyDel = 0x5300, KeyF1 = 0x3B00, KeyF9 = 0x4300,
                   KeyF10 = 0x4400, KeyF11 = 0x8500, KeyF12 = 0x8600, KeyCtrlLeft = 0x7300,
                   KeyCtrlRight = 0x7400, KeyCtrlHome = 0x7700, KeyCtrlEnd = 0x7500;
// Ordinary keys with their scan codes.
constexpr uint16_t KeyReturn = 0x1C0D, KeyEsc = 0x011B, KeyBackspace = 0x0E08, KeyTab = 0x0F09,
                   KeySpace = 0x3920, KeyCtrlC = 0x2E03;

// The PC key code of an ordinary character (its scan code in the high byte where it has one).
uint16_t KeyOfChar(uint8_t ch);

// Waits for a key and returns its character; an extended key returns 0 and leaves its scan code
// pending as the next key.
uint8_t GetKey();
// Waits for a key and returns its 16-bit code; does not see a scan code pending from GetKey.
uint16_t GetKeyCode();
// True when a key is waiting or a scan code is pending; reads nothing.
bool KeyWaiting();
void PauseMs(int ms);
void ToneOn(int hz);
void ToneOff();
