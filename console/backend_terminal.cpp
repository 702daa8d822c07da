// The ncursesw terminal backend: the seam between the console and the real terminal, over the
// terminal's modules: its modes (terminal_modes.h), keys (terminal_keys.h), output
// (terminal_output.h), resize (terminal_resize.h), mouse (terminal_mouse.h) and the paste
// (paste.h); the sound's choice is the ground's (ground/sound.h).
//
// Ctrl-C ends the program as soon as the backend reads it, whatever the program is doing: a wait,
// a tune, the siren. Reads never block inside curses: the backend waits in ppoll with a resize let
// in only there, so it redraws at once (it never becomes a key). SIGTERM, SIGHUP, SIGINT and
// SIGQUIT end the program at once, whatever it is doing, the terminal put back by their handler
// (terminal_modes.h); during a long step (LongStep) a typed Ctrl-C is such a SIGINT.
// Every look at the input, and every pause, moves all the keys waiting into the 15-key type-ahead
// buffer (typeahead.h); the rest are dropped, so a burst never queues more than 15 keys of work.
// A mouse event becomes KeyMouse in the key stream and a paste one KeyPaste, the event or the text
// queued beside it; Restore, which every way out runs, switches reporting and the paste mode off.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/adapter.h"
#include "console/backend.h"
#include "console/keys.h"
#include "console/paste.h"
#include "console/system.h"
#include "console/terminal_keys.h"
#include "console/terminal_modes.h"
#include "console/terminal_mouse.h"
#include "console/terminal_output.h"
#include "console/terminal_resize.h"
#include "console/terminfo.h"
#include "ground/cp437.h"
#include "ground/program.h"
#include "ground/sound.h"

namespace {

// Exit code when the terminal goes away: 128 + SIGHUP.
constexpr int ExitHangUp = 128 + SIGHUP;

struct TerminalBackend final : Backend {
  TerminalModes Modes;
  TerminalKeys Keys;
  TerminalOutput Output;
  TerminalMouse Mouse;
  PasteFraming Paste;
  SoundChoice Sound;

  // Start: the modes, the colours, the keys, the mouse, the paste mode, the sound's choice.
  bool Start();
  void Present(const TextScreen& screen) override;
  uint16_t ReadKey() override;
  MouseEvent TakeMouse() override { return TakeMouseEvent(Mouse); }
  PasteText TakePaste() override { return TakeQueuedPaste(Paste); }
  bool PasteNext() override;
  bool KeyReady() override;
  void SleepMs(int ms) override;
  ClockTime Now() override { return SystemClock(); }
  void Tone(int hz) override { SoundTone(Sound, hz); }
  bool Bell() override;
  int DetectAdapter() override { return Modes.Active ? TerminalAdapter(Output) : AdapterNone; }
  void ShowGraphics(const Framebuffer& fb) override {
    if (Modes.Active) ShowGraphicsOutput(Output, fb);
  }
  void LeaveGraphics() override {
    if (Modes.Active) LeaveGraphicsOutput(Output);
  }
  ScreenOrigin Origin() const override { return Output.Placed.At; }
  void Restore() override;
  void LongStep(bool begin) override { LongStepModes(Modes, begin); }

  void HandleSignals();
  bool DrainInput();
  void ReadOne(int r, wint_t wc);
  void KeepKey(uint16_t key, const MouseEvent& ev);
  void Beep() const {
    if (!SoundOff(Sound)) beep();
  }
  bool TryKey(uint16_t& key);
  void WaitForInput();
};

TerminalBackend* TheTerminal = nullptr;

bool TerminalBackend::Start() {
  if (!StartModes(Modes)) return false;
  StartOutput(Output);
  StartKeys(Keys);
  StartMouse(Mouse);
  StartPasteMode(Paste);
  // The restore of an end by a signal, made ready now: nothing can be asked of curses then.
  PrepareSignalRestore(true, Mouse.On);
  Sound = ChooseSound();
  return true;
}

void TerminalBackend::Present(const TextScreen& screen) {
  Output.Last = &screen;
  HandleSignals();
  if (!Modes.Active) return;
  PresentOutput(Output, screen);
}

// Acts on a resize caught since the last look: it redraws. (The other signals end the run in their
// handler.)
void TerminalBackend::HandleSignals() {
  if (!Modes.Active || !TakeResize()) return;
  FollowTerminalSize();
  RedrawWhole(Output);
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
    Keys.IdleReads = 0;
    ReadOne(r, wc);
  }
  return any;
}

// One read of curses: a paste's mark or what lies between them, a mouse event, a typographic
// character, or a key.
void TerminalBackend::ReadOne(int r, wint_t wc) {
  const TerminalMark mark = MarkOf(r, wc);
  if (mark == TerminalMark::PasteStart) {
    BeginPaste(Paste);
    return;
  }
  if (Paste.Inside) {
    if (mark == TerminalMark::PasteEnd) {
      if (EndPaste(Paste, Keys.Ahead, MonotonicMs(), Output.TooSmall) == TypeAheadResult::DroppedBeep) Beep();
    } else if (r == KEY_CODE_YES) {
      PasteKeyInside(Paste);
    } else {
      PasteCharacter(Paste, static_cast<char32_t>(wc));
    }
    return;
  }
  uint16_t key;
  MouseEvent ev;
  if (r == KEY_CODE_YES && wc == KEY_MOUSE) {
    if (!DecodeMouse(Output, ev)) return;
    key = KeyMouse;
  } else if (const char* plain = r == OK ? TypographicPlain(static_cast<char32_t>(wc)) : nullptr) {
    // A typographic quote, dash or ellipsis: its plain characters, as if typed one by one.
    if (!Output.TooSmall)
      for (const char* c = plain; *c; c++) KeepKey(KeyOfChar(static_cast<uint8_t>(*c)), ev);
    return;
  } else {
    bool ok;
    key = TranslateKey(Keys, r, wc, ok);
    if (!ok) return;
  }
  if (CharOf(key) == CharCtrlC) BreakProgram();
  if (Output.TooSmall) return;
  KeepKey(key, ev);
}

// A key read into the type-ahead buffer: a full one drops it (the bell, once a burst). A mouse key
// kept keeps its event in step; one dropped takes it along.
void TerminalBackend::KeepKey(uint16_t key, const MouseEvent& ev) {
  TypeAheadResult kept = HandOffKey(Keys, key);
  if (kept == TypeAheadResult::Kept && key == KeyMouse) Mouse.Events.push_back(ev);
  if (kept == TypeAheadResult::DroppedBeep) Beep();
}

// One key if one is there, without blocking; false when none is. Keys that were waiting when the
// too-small notice came up go as well.
bool TerminalBackend::TryKey(uint16_t& key) {
  DrainInput();
  while (Output.TooSmall && TypeAheadTake(Keys.Ahead, key)) {
    if (key == KeyMouse) TakeMouseEvent(Mouse);
    if (key == KeyPaste) TakeQueuedPaste(Paste);
  }
  return TypeAheadTake(Keys.Ahead, key);
}

bool TerminalBackend::PasteNext() {
  DrainInput();
  uint16_t key;
  return TypeAheadPeek(Keys.Ahead, key) && key == KeyPaste;
}

// Blocks until input may be there, acting on signals. A terminal that hung up, or input that keeps
// saying "ready" while giving nothing (its end), ends the program.
void TerminalBackend::WaitForInput() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int n = WaitLettingSignalsIn(Modes, &p, 1, nullptr);
  HandleSignals();
  if (n <= 0) return;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) EndProgram(ExitHangUp);
  if (++Keys.IdleReads > 64) EndProgram(ExitHangUp);
}

uint16_t TerminalBackend::ReadKey() {
  uint16_t key;
  while (!TryKey(key)) WaitForInput();
  return key;
}

bool TerminalBackend::KeyReady() {
  DrainInput();
  if (!TypeAheadEmpty(Keys.Ahead)) return true;
  // Nothing yet: give input a couple of milliseconds to arrive, so that a loop polling for a key
  // (the ticking clock) does not keep a core busy. Signals are let through while waiting.
  pollfd p{STDIN_FILENO, POLLIN, 0};
  timespec wait{0, 2 * 1000000L};
  int n = WaitLettingSignalsIn(Modes, &p, 1, &wait);
  HandleSignals();
  if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) EndProgram(ExitHangUp);
  if (n > 0) DrainInput();
  return !TypeAheadEmpty(Keys.Ahead);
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
    int n = WaitLettingSignalsIn(Modes, watch ? &p : nullptr, watch ? 1 : 0, &left);
    // Input that is ready but gives nothing (its end, a hang-up) is left to the next key read.
    if (n > 0 && ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) || !DrainInput())) watch = false;
  }
}

bool TerminalBackend::Bell() {
  const BeepWay way = SoundBeep(Sound);
  if (way == BeepWay::Bell) beep();
  return way != BeepWay::Tone;
}

void TerminalBackend::Restore() {
  if (!Modes.Active) return;
  StopSignalRestore();
  RestoreOutput(Output);
  StopMouse(Mouse);
  StopPasteMode(Paste);
  RestoreModes(Modes);
}

// Why the last NewTerminalBackend gave none.
std::string Refusal;

}  // namespace

std::string TerminalRefusal() { return Refusal; }

Backend* NewTerminalBackend() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    Refusal = "standard input and output must be a terminal";
    return nullptr;
  }
  if (!TheTerminal) {
    Refusal = TerminalUnfit();
    if (!Refusal.empty()) return nullptr;
    static TerminalBackend terminal;
    if (!terminal.Start()) {
      const char* term = std::getenv("TERM");
      Refusal = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
      return nullptr;
    }
    TheTerminal = &terminal;
  }
  return TheTerminal;
}
