/*
 * Searches and repeats strings; a count of zero or less repeats to "".
 */
#include "tests/support/text.h"

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}
