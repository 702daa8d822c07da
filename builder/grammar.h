// The source grammar's line tests, shared by the conversion and the author's warnings. Each line is
// decided as read (cut to 75 characters): a title line is "@" and at least one more character; a
// comment line "{" and at least one more; a blank line is empty; every other line is a body line.
// An entry is its body lines (comments dropped), then one or more title lines, then blank lines.
// The source's last line is never converted.
#pragma once
#include <string>

bool IsTitleLine(const std::string& line);
bool IsCommentLine(const std::string& line);
