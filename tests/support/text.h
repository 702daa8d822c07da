// Small questions the tests ask of text. Pure functions.
#pragma once
#include <string>

// Whether part occurs in text.
bool Contains(const std::string& text, const std::string& part);
// s written n times over.
std::string Repeat(const std::string& s, int n);
