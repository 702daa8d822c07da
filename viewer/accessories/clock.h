// The galactic clock (menu code 997).
#pragma once

void RunGalacticClock();
