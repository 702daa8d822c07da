// The headless backend for tests and fuzz harnesses: keys and mouse events from a script, a virtual
// clock that only moves when the program pauses or waits, tones recorded, nothing drawn. The caller
// owns it and must keep it alive while the console points at it. A dry script ends the program
// through EndProgram(HeadlessKeysExhausted), so a test never hangs (KeyReady then reports true, so
// that a loop polling for a key goes on to read it). tests/support/headless.h builds scripts.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "console/adapter.h"
#include "console/backend.h"
#include "console/keys.h"

struct ToneEvent {
  int64_t AtMs;  // virtual clock
  int Hz;        // 0 = off
};
struct HeadlessBackend : Backend {
  std::vector<uint16_t> Keys;  // the script, consumed from the front
  // The events of the script's KeyMouse entries, in order: the n-th KeyMouse read takes Mice[n]
  // (an event of Kind None when there are fewer).
  std::vector<MouseEvent> Mice;
  size_t NextMouse = 0;
  MouseEvent LastMouse;        // the event of the last KeyMouse read
  // The texts of the script's KeyPaste entries, in order, as Mice are to KeyMouse.
  std::vector<PasteText> Pastes;
  size_t NextPaste = 0;
  PasteText LastPaste;
  // Optional, parallel to Keys: virtual milliseconds that pass after the key before key i was read
  // (after the start, for the first) until key i arrives; until then KeyReady is false, and
  // ReadKey moves the clock forward to it. Missing entries are 0.
  std::vector<int64_t> KeyDelays;
  int64_t LastReadMs = 0;
  size_t NextKey = 0;
  int64_t ClockMs = 0;         // virtual milliseconds since StartTime
  ClockTime StartTime;         // the clock at ClockMs 0
  int Adapter = AdapterVga;    // what DetectAdapter reports
  int KeyDelayMs = 0;          // virtual time that passes before each key arrives
  std::vector<ToneEvent> Tones;
  bool RingsBell = false;      // beeps are the terminal's bell (counted in Bells), not tones
  int Bells = 0;
  int Presents = 0;
  // Tests: called with the screen at every present (before each key read, pause and KeyWaiting),
  // to look at what was shown between keys.
  std::function<void(const TextScreen&)> OnPresent;
  bool InGraphics = false;
  const Framebuffer* LastGraphics = nullptr;

  void Present(const TextScreen&) override;
  uint16_t ReadKey() override;
  MouseEvent TakeMouse() override { return LastMouse; }
  PasteText TakePaste() override { return LastPaste; }
  bool PasteNext() override { return NextKey < Keys.size() && Keys[NextKey] == KeyPaste; }
  bool KeyReady() override;
  void SleepMs(int ms) override;
  ClockTime Now() override;
  void Tone(int hz) override;
  bool Bell() override {
    Bells += RingsBell;
    return RingsBell;
  }
  int DetectAdapter() override;
  void ShowGraphics(const Framebuffer& fb) override;
  void LeaveGraphics() override;
  void Restore() override {}
};
constexpr int HeadlessKeysExhausted = 99;
