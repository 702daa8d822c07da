#include "console/keys.h"

#include <cstdio>

#include "console/console.h"
#include "ground/program.h"

namespace {

// PC (US layout) scan codes of the printable ASCII characters, 0x20-0x7E.
constexpr uint8_t PrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // space-/
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-~
};

// Ctrl-C is the Ctrl-Break of the PC: the terminal is put back, "^C" shown, the program ends.
[[noreturn]] void BreakProgram() {
  RestoreConsole();
  std::fputs("^C\n", stdout);
  EndProgram(130);
}

uint16_t ReadBackendKey() {
  if (!Console.Out) EndProgram(1);
  PresentScreen();
  uint16_t k = Console.Out->ReadKey();
  if ((k & 0xFF) == 3) BreakProgram();
  return k;
}

}  // namespace

uint16_t KeyOfChar(uint8_t ch) {
  switch (ch) {
    case 8: return KeyBackspace;
    case 9: return KeyTab;
    case 13: return KeyReturn;
    case 27: return KeyEsc;
    case 28: return 0x2B1C;
    case 29: return 0x1B1D;
    case 30: return 0x071E;
    case 31: return 0x0C1F;
    case 127: return 0x0E7F;
    default: break;
  }
  if (ch >= 1 && ch <= 26) return static_cast<uint16_t>(PrintableScan['a' + ch - 1 - 0x20] << 8 | ch);
  if (ch >= 0x20 && ch <= 0x7E) return static_cast<uint16_t>(PrintableScan[ch - 0x20] << 8 | ch);
  return ch;
}

uint8_t GetKey() {
  if (Console.PendingScan >= 0) {
    auto scan = static_cast<uint8_t>(Console.PendingScan);
    Console.PendingScan = -1;
    return scan;
  }
  uint16_t k = ReadBackendKey();
  if ((k & 0xFF) == 0) {
    Console.PendingScan = k >> 8;
    return 0;
  }
  return static_cast<uint8_t>(k & 0xFF);
}

uint16_t GetKeyCode() { return ReadBackendKey(); }

bool KeyWaiting() {
  if (Console.PendingScan >= 0) return true;
  if (!Console.Out) return false;
  PresentScreen();
  return Console.Out->KeyReady();
}

void PauseMs(int ms) {
  if (!Console.Out) return;
  PresentScreen();
  Console.Out->SleepMs(ms);
}

void ToneOn(int hz) {
  if (Console.Out) Console.Out->Tone(hz);
}

void ToneOff() {
  if (Console.Out) Console.Out->Tone(0);
}
