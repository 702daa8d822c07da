// The letter jump of the search's results window on a large guide, run through the viewer's own
// results window over the headless console: the query's results in the search's order; then each
// letter A to Z typed in turn, checked to land where the rule says (the next result after the
// highlighted one, wrapping, whose upper-cased initial is the letter; a beep and no move when no
// result has it) and timed from the key to the next read.
#pragma once
#include <string>

// The figures as a Markdown section for the guide (with its VAGA.FTS) in dir.
std::string LetterJumpFigures(const std::string& dir, const std::string& query);
