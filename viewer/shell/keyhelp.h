// The key list of F1: a box of its own over whatever the screen shows, listing the keys of the
// place it was opened from (the additions among them), closed by Esc or F1 with the screen as it
// was. Only the menu, the text view and the selection windows open it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class KeyPlace : uint8_t { Menu, Text, Selection, Results };

// One line of the list: a key's name (empty: the line goes on the one before) and what it does,
// code page 437.
struct KeyHelpLine {
  const char* Key;
  const char* Does;
};
// The lines of a place's list, in the order shown.
std::vector<KeyHelpLine> KeyHelpLines(KeyPlace place);
// The box's caption.
constexpr const char* KeyHelpCaption = " Tasti ";
// Shows the list for place and waits for Esc or F1; every other key and mouse event is passed over.
void ShowKeyHelp(KeyPlace place);
