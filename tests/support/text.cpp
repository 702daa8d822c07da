/*
 * Answers by plain substring search; an empty part is always found.
 */
#include "tests/support/text.h"

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
