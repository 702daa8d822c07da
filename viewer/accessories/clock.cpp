// The galactic clock: the date line is built once per opening (so it keeps the old date when
// midnight passes), the time line is rewritten as fast as the keyboard is polled.
#include "viewer/accessories/clock.h"

#include "console/keys.h"
#include "console/system.h"
#include "console/window.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

// CP437: 82 is "é", 89 is "ë".
const char* const MonthNames[12] = {
    "Jinn-ahio", "F'eb-ahio", "Mmm-atso", "Ah, prill\x82", "Mah'Jo",   "Jun'Ho",
    "L'Ujo",     "Argh-host", "7'mbr\x82", "Ok'to-br",   "No/v\x89mb", "Dixit'm'",
};

// n in decimal, with a leading "0" below 10.
std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return n >= 0 && n < 10 ? "0" + s : s;
}

}  // namespace

uint16_t GalacticYear(int year) {
  return static_cast<uint16_t>(static_cast<uint32_t>(year) * 42u);
}

std::string GalacticDateLine(const ClockTime& t) {
  const std::string month = t.Month >= 1 && t.Month <= 12 ? MonthNames[t.Month - 1] : "";
  return "Sa'bhat " + std::to_string(t.Day) + " " + month + " Anno/Sid./Gal. " +
         std::to_string(GalacticYear(t.Year));
}

std::string GalacticTimeLine(const ClockTime& t) {
  const int hour = t.Hour < 12 ? t.Hour + 12 : t.Hour;
  return TwoDigits(hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second) + ":" +
         TwoDigits(t.Hundredths);
}

void RunGalacticClock() {
  ShowAnyKeyHint();
  OpenBox(15, 50, static_cast<uint8_t>(Shell.Scheme.BottomRow / 2 - 3), 5, " Ora di Morvia ");
  HideCursor();
  CenterText(GalacticDateLine(GetClock()), 2, 50, Shell.Scheme.BoxBodyAttr);
  // A click is a key here too; the wheel is not, and the clock ticks on through it.
  do {
    CenterText(GalacticTimeLine(GetClock()), 3, 50, Shell.Scheme.BoxBodyAttr);
  } while (!KeyOrClickWaiting());
  GetKeyOrClick();
  ShowLineCursor();
  CloseBox();
  ClearAnyKeyHint();
}
