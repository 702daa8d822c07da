#include "viewer/accessories/calculator.h"

void RunCalculator() {}
