#include "console/keys.h"

#include <cstdio>

#include "console/console.h"
#include "console/paste.h"
#include "console/window.h"
#include "ground/program.h"

namespace {

constexpr int ExitBreak = 130;

// PC (US layout) scan codes of the printable ASCII characters, 0x20-0x7E.
constexpr uint8_t PrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // space-/
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-~
};

// Which mouse events a read hands back; it passes over the others.
enum class MouseWanted : uint8_t { None, Clicks, All };

// The next input, the screen presented first: the one read ahead, else the backend's.
uint16_t ReadInput() {
  if (!Console.Out) EndProgram(1);
  PresentScreen();
  if (Console.HaveAhead) {
    Console.HaveAhead = false;
    if (Console.AheadKey == KeyMouse) Console.Mouse = Console.AheadMouse;
    return Console.AheadKey;
  }
  uint16_t k = Console.Out->ReadKey();
  if (k == KeyMouse) Console.Mouse = Console.Out->TakeMouse();
  if (k == KeyPaste) KeepPasteRead(Console.Out->TakePaste());
  return k;
}

bool IsWanted(const MouseEvent& e, MouseWanted wanted) {
  if (e.Kind == MouseKind::None) return false;
  return wanted == MouseWanted::All || (wanted == MouseWanted::Clicks && IsClick(e));
}

// The next key, or the next mouse event of the kinds wanted, or a paste when it is wanted (any
// other paste is dropped with its beep).
uint16_t ReadBackendKey(MouseWanted wanted, bool paste = false) {
  for (;;) {
    uint16_t k = ReadInput();
    if (k == KeyMouse) {
      if (IsWanted(Console.Mouse, wanted)) return k;
      continue;
    }
    if (k == KeyPaste) {
      if (paste) return k;
      PasteBeep();
      continue;
    }
    if (CharOf(k) == CharCtrlC) BreakProgram();
    return k;
  }
}

// GetKey's rule of the pending scan code, with the mouse events wanted (and a paste, when wanted)
// handed back whole.
uint16_t ReadCharacter(MouseWanted wanted, bool paste = false) {
  if (Console.PendingScan >= 0) {
    auto scan = static_cast<uint8_t>(Console.PendingScan);
    Console.PendingScan = -1;
    return scan;
  }
  uint16_t k = ReadBackendKey(wanted, paste);
  if (k == KeyMouse || k == KeyPaste) return k;
  if (CharOf(k) == 0) {
    Console.PendingScan = ScanOf(k);
    return 0;
  }
  return CharOf(k);
}

// The PC scan code of a printable character (0x20-0x7E).
uint8_t ScanOfPrintable(uint8_t ch) { return PrintableScan[ch - CharSpace]; }

// The character of Ctrl with a key.
constexpr uint8_t Ctrl(char c) { return static_cast<uint8_t>(c & 0x1F); }

}  // namespace

// The speaker falls silent, the terminal is put back, "^C" shown, and the program ends with
// 128 + SIGINT, as a shell reports an interrupted program; the windows it had open go with it.
void BreakProgram() {
  ToneOff();
  RestoreConsole();
  std::fputs("^C\n", stdout);
  DropWindows();
  EndProgram(ExitBreak);
}

uint16_t KeyOfChar(uint8_t ch) {
  switch (ch) {
    case CharBackspace: return KeyBackspace;
    case CharTab: return KeyTab;
    case CharReturn: return KeyReturn;
    case CharEsc: return KeyEsc;
    // Ctrl-\, Ctrl-], Ctrl-^ and Ctrl-_ come from the keys of \, ], 6 and -; DEL is Ctrl-Backspace.
    case Ctrl('\\'): return KeyCode(ScanOfPrintable('\\'), ch);
    case Ctrl(']'): return KeyCode(ScanOfPrintable(']'), ch);
    case Ctrl('^'): return KeyCode(ScanOfPrintable('6'), ch);
    case Ctrl('_'): return KeyCode(ScanOfPrintable('-'), ch);
    case CharDelete: return KeyCode(ScanBackspace, ch);
    default: break;
  }
  // Ctrl-A to Ctrl-Z come from the keys of their letters.
  if (ch >= Ctrl('A') && ch <= Ctrl('Z')) return KeyCode(ScanOfPrintable('a' + ch - 1), ch);
  if (ch >= CharSpace && ch <= '~') return KeyCode(ScanOfPrintable(ch), ch);
  return ch;
}

uint8_t GetKey() { return static_cast<uint8_t>(ReadCharacter(MouseWanted::None)); }

uint16_t GetKeyCode() { return ReadBackendKey(MouseWanted::None); }

uint16_t GetKeyOrMouse() { return ReadCharacter(MouseWanted::All); }

uint16_t GetKeyCodeOrMouse() { return ReadBackendKey(MouseWanted::All); }

uint16_t GetKeyOrClick() { return ReadCharacter(MouseWanted::Clicks); }

uint16_t GetKeyOrPaste() { return ReadCharacter(MouseWanted::None, /*paste=*/true); }

void UnreadKey(uint16_t code) {
  Console.HaveAhead = true;
  Console.AheadKey = code;
}

bool KeyWaiting() {
  if (Console.PendingScan >= 0 || Console.HaveAhead) return true;
  if (!Console.Out) return false;
  PresentScreen();
  // A paste is no key: it goes, with its beep, and does not end a wait.
  for (;;) {
    const bool ready = Console.Out->KeyReady();
    if (!ready || !Console.Out->PasteNext()) return ready;
    Console.Out->ReadKey();
    DropPaste(*Console.Out);
  }
}

bool KeyOrClickWaiting() {
  while (KeyWaiting()) {
    if (Console.PendingScan >= 0 || Console.HaveAhead) return true;
    uint16_t k = Console.Out->ReadKey();
    MouseEvent e;
    if (k == KeyMouse) {
      e = Console.Out->TakeMouse();
      if (!IsClick(e)) continue;  // a wheel turn is no key: dropped
    }
    if (k == KeyPaste) {  // nor is a paste
      DropPaste(*Console.Out);
      continue;
    }
    Console.HaveAhead = true;
    Console.AheadKey = k;
    Console.AheadMouse = e;
    return true;
  }
  return false;
}

bool IsClick(const MouseEvent& e) {
  return e.Kind == MouseKind::Click || e.Kind == MouseKind::DoubleClick;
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

bool BeepAsBell() { return Console.Out && Console.Out->Bell(); }
