// Wall time as tests measure it: on the steady clock, in milliseconds.
#pragma once
#include <chrono>

// Milliseconds since start, with their fraction.
double MsSince(std::chrono::steady_clock::time_point start);
