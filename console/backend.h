// The one seam between the console and the outside world: a terminal (ncursesw) or a headless
// script for tests (backend_headless.h). The console owns the active backend pointer (console.h);
// a backend never draws anything but the TextScreen (or the graphics framebuffer) it is handed.
// Mouse events travel in the key stream as KeyMouse (console/keys.h), each with its MouseEvent.
#pragma once
#include <cstdint>
#include <string>

#include "console/placement.h"
#include "console/screen.h"

struct Framebuffer;  // console/graphics.h

// The local date and time as the PC clock gives it.
struct ClockTime {
  int Year = 2026, Month = 1, Day = 1;      // Month 1-12, Day 1-31
  int DayOfWeek = 4;                         // 0 Sunday .. 6 Saturday
  int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

// What the mouse did, on which cell of the virtual screen. Row and Col are 0 when the event has no
// cell (a click on the graphics screen, which covers the terminal); events outside the virtual
// screen never reach the program.
enum class MouseKind : uint8_t { None, Click, DoubleClick, WheelUp, WheelDown };
struct MouseEvent {
  MouseKind Kind = MouseKind::None;
  int Row = 0, Col = 0;  // 1-based cell of the virtual screen, or 0, 0
};

// A text pasted into the terminal (its bracketed paste), as code page 437. Line ends are left
// out; Lost is true when characters that code page 437 lacks, or other control characters and
// keys, were left out too.
struct PasteText {
  std::string Text;
  bool Lost = false;
};

struct Backend {
  virtual ~Backend() = default;
  // Shows the cells that changed since the last present.
  virtual void Present(const TextScreen& screen) = 0;
  // Blocks for the next key as a 16-bit PC key code: scan code in the high byte, character in the
  // low byte (0 for an extended key), or KeyMouse for a mouse event. Never returns a resize.
  virtual uint16_t ReadKey() = 0;
  // The event of the KeyMouse that ReadKey has just returned (Kind None if there is none).
  virtual MouseEvent TakeMouse() = 0;
  // The text of the KeyPaste that ReadKey has just returned (empty if there is none), and whether
  // the next key ReadKey would return is a KeyPaste.
  virtual PasteText TakePaste() { return {}; }
  virtual bool PasteNext() { return false; }
  // True when ReadKey would return without blocking.
  virtual bool KeyReady() = 0;
  virtual void SleepMs(int ms) = 0;
  virtual ClockTime Now() = 0;
  // Speaker: a square wave of hz, or silence for 0.
  virtual void Tone(int hz) = 0;
  // A beep about to sound: true when the backend has rung the terminal's bell for it, or silenced
  // it, so that its tone must not play; false when the tone is to play on the speaker.
  virtual bool Bell() { return false; }
  // The adapter the terminal stands for (AdapterCga, AdapterEga, AdapterHercules or AdapterVga;
  // console/adapter.h), AdapterNone when there is no terminal to show graphics on.
  virtual int DetectAdapter() = 0;
  // Shows a graphics framebuffer over the whole terminal / returns to the text screen.
  virtual void ShowGraphics(const Framebuffer& fb) = 0;
  virtual void LeaveGraphics() = 0;
  // Where the text screen's top-left cell stands on the terminal now (placement.h): the one place
  // to map a terminal position to a screen cell. 0, 0 for a backend without a terminal.
  virtual ScreenOrigin Origin() const { return {}; }
  // Puts the terminal back as it was before the program started. Safe to call twice.
  virtual void Restore() = 0;
  // A step that may take long (a search) begins or ends: while one runs, a typed Ctrl-C ends the
  // program with 130 at once, as it does when it is read as a key. Steps may nest.
  virtual void LongStep(bool /*begin*/) {}
};

// The ncursesw terminal; nullptr when standard input/output is not a terminal.
Backend* NewTerminalBackend();
// Why NewTerminalBackend gave none, as a message for the user ("the terminal type \"dumb\" cannot
// place the cursor or clear the screen").
std::string TerminalRefusal();
