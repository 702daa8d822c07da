/*
 * Plays a scripted run against a virtual clock and records what the program shows and sounds.
 * Reading a key or sleeping moves ClockMs forward; presents, tones and polls leave it alone. Now
 * derives the date from StartTime plus that clock, so equal scripts see equal times.
 */
#include "console/backend_headless.h"

#include <algorithm>

#include "console/keys.h"
#include "ground/program.h"

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year: January 1970 counts
  // as month 10 of 1969.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

void HeadlessBackend::Present(const TextScreen& screen) {
  Presents++;
  if (OnPresent) OnPresent(screen);
}

namespace {
int64_t Arrival(const HeadlessBackend& b) {
  // Measured from the previous read, not from now: time the program spent sleeping since then
  // counts towards the delay.
  return b.LastReadMs + (b.NextKey < b.KeyDelays.size() ? b.KeyDelays[b.NextKey] : 0);
}
}  // namespace

uint16_t HeadlessBackend::ReadKey() {
  if (NextKey >= Keys.size()) EndProgram(HeadlessKeysExhausted);
  // With the last read at 100 and a delay of 50, a clock at 120 jumps to 150, while one at 200
  // stays; KeyDelayMs is added in both cases.
  ClockMs = std::max(ClockMs, Arrival(*this)) + KeyDelayMs;
  LastReadMs = ClockMs;
  uint16_t key = Keys[NextKey++];
  if (key == KeyMouse) LastMouse = NextMouse < Mice.size() ? Mice[NextMouse++] : MouseEvent{};
  if (key == KeyPaste) LastPaste = NextPaste < Pastes.size() ? Pastes[NextPaste++] : PasteText{};
  return key;
}

// A dry script reports a key so that a loop waiting for one goes on to read it and ends the run.
bool HeadlessBackend::KeyReady() {
  if (NextKey >= Keys.size()) return true;
  return Arrival(*this) <= ClockMs;
}

void HeadlessBackend::SleepMs(int ms) {
  if (ms > 0) ClockMs += ms;
}

ClockTime HeadlessBackend::Now() {
  const ClockTime& t = StartTime;
  int64_t ms = (static_cast<int64_t>(t.Hour) * 3600 + t.Minute * 60 + t.Second) * 1000 +
               t.Hundredths * 10 + ClockMs;
  // Whole days carry into the date: 23:59:59 plus 2000 ms gives 86401000, one day and 00:00:01.
  int64_t days = DaysFromCivil(t.Year, t.Month, t.Day) + ms / 86400000;
  ms %= 86400000;
  ClockTime now;
  CivilFromDays(days, now.Year, now.Month, now.Day);
  now.DayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  now.Hour = static_cast<int>(ms / 3600000);
  now.Minute = static_cast<int>(ms / 60000 % 60);
  now.Second = static_cast<int>(ms / 1000 % 60);
  now.Hundredths = static_cast<int>(ms / 10 % 100);
  return now;
}

void HeadlessBackend::Tone(int hz) { Tones.push_back({ClockMs, hz}); }

int HeadlessBackend::DetectAdapter() { return Adapter; }

void HeadlessBackend::ShowGraphics(const Framebuffer& fb) {
  InGraphics = true;
  LastGraphics = &fb;
}

// LastGraphics keeps pointing at the last framebuffer shown, which the caller must keep alive to
// inspect.
void HeadlessBackend::LeaveGraphics() { InGraphics = false; }
