#include "viewer/accessories/puzzle.h"

void RunPuzzle() {}
