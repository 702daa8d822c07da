#include "viewer/accessories/clock.h"

void RunGalacticClock() {}
