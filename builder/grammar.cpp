/*
 * Stateless tests of a line's length and first character.
 */
#include "builder/grammar.h"

bool IsTitleLine(const std::string& line) { return line.size() >= 2 && line[0] == '@'; }

// A lone "{" stays body text.
bool IsCommentLine(const std::string& line) { return line.size() >= 2 && line[0] == '{'; }
