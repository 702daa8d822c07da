// The one seam between the console and the outside world: a terminal (ncursesw) or a headless
// script for tests. The console owns the active backend pointer (console.h); a backend never draws
// anything but the TextScreen (or the graphics framebuffer) it is handed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/placement.h"
#include "console/screen.h"

struct Framebuffer;  // console/graphics.h

// The local date and time as the PC clock gives it.
struct ClockTime {
  int Year = 2026, Month = 1, Day = 1;      // Month 1-12, Day 1-31
  int DayOfWeek = 4;                         // 0 Sunday .. 6 Saturday
  int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

struct Backend {
  virtual ~Backend() = default;
  // Shows the cells that changed since the last present.
  virtual void Present(const TextScreen& screen) = 0;
  // Blocks for the next key as a 16-bit PC key code: scan code in the high byte, character in the
  // low byte (0 for an extended key). Never returns a resize.
  virtual uint16_t ReadKey() = 0;
  // True when ReadKey would return without blocking.
  virtual bool KeyReady() = 0;
  virtual void SleepMs(int ms) = 0;
  virtual ClockTime Now() = 0;
  // Speaker: a square wave of hz, or silence for 0.
  virtual void Tone(int hz) = 0;
  // The adapter code the terminal stands for (1 CGA, 3 EGA, 7 Hercules, 9 VGA), negative when
  // there is no terminal to show graphics on.
  virtual int DetectAdapter() = 0;
  // Shows a graphics framebuffer over the whole terminal / returns to the text screen.
  virtual void ShowGraphics(const Framebuffer& fb) = 0;
  virtual void LeaveGraphics() = 0;
  // Where the text screen's top-left cell stands on the terminal now (placement.h): the one place
  // to map a terminal position to a screen cell. 0, 0 for a backend without a terminal.
  virtual ScreenOrigin Origin() const { return {}; }
  // Puts the terminal back as it was before the program started. Safe to call twice.
  virtual void Restore() = 0;
};

// The ncursesw terminal; nullptr when standard input/output is not a terminal.
Backend* NewTerminalBackend();

// Headless backend for tests: keys from a script, a virtual clock that only moves when the program
// pauses or waits, tones recorded. When the script runs dry, ReadKey ends the program through
// EndProgram(HeadlessKeysExhausted) so a test never hangs (KeyReady then reports true, so that a
// loop polling for a key goes on to read it). tests/support/headless.h builds scripts.
struct ToneEvent {
  int64_t AtMs;  // virtual clock
  int Hz;        // 0 = off
};
struct HeadlessBackend : Backend {
  std::vector<uint16_t> Keys;  // the script, consumed from the front
  // Optional, parallel to Keys: virtual milliseconds that pass after the key before key i was read
  // (after the start, for the first) until key i arrives; until then KeyReady is false, and
  // ReadKey moves the clock forward to it. Missing entries are 0.
  std::vector<int64_t> KeyDelays;
  int64_t LastReadMs = 0;
  size_t NextKey = 0;
  int64_t ClockMs = 0;         // virtual milliseconds since StartTime
  ClockTime StartTime;         // the clock at ClockMs 0
  int Adapter = 9;
  int KeyDelayMs = 0;          // virtual time that passes before each key arrives
  std::vector<ToneEvent> Tones;
  int Presents = 0;
  // Tests: called with the screen at every present (before each key read, pause and KeyWaiting),
  // to look at what was shown between keys.
  std::function<void(const TextScreen&)> OnPresent;
  bool InGraphics = false;
  const Framebuffer* LastGraphics = nullptr;

  void Present(const TextScreen&) override;
  uint16_t ReadKey() override;
  bool KeyReady() override;
  void SleepMs(int ms) override;
  ClockTime Now() override;
  void Tone(int hz) override;
  int DetectAdapter() override;
  void ShowGraphics(const Framebuffer& fb) override;
  void LeaveGraphics() override;
  void Restore() override {}
};
constexpr int HeadlessKeysExhausted = 99;
