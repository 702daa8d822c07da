// The galactic clock (menu code 997): today's date in the galactic calendar and the time of day,
// ticking in a box until a key is pressed; that key is taken and discarded. It owns its box while
// it runs and keeps nothing between openings. Callers must not run it without a layout in force.
#pragma once
#include <cstdint>
#include <string>

#include "console/backend.h"

// (year * 42) mod 65536, read as unsigned.
uint16_t GalacticYear(int year);
// "Sa'bhat " day " " month name " Anno/Sid./Gal. " galactic year (CP437).
std::string GalacticDateLine(const ClockTime& t);
// HH:MM:SS:CC with the hour shifted 12 up when below 12; always 11 characters.
std::string GalacticTimeLine(const ClockTime& t);

void RunGalacticClock();
