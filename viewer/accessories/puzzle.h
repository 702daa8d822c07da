// The number-grid pastime (menu code 3).
#pragma once

void RunPuzzle();
