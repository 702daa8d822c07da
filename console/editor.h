// The one-line text editor used by the title box.
#pragma once
#include <cstdint>
#include <string>

// Writes prompt at the absolute row and col in promptAttr and lets the user edit s right after it,
// at most maxLen characters. Return: escaped false, s the text without leading and trailing blanks.
// Esc: escaped true, s as it was on entry.
void EditLine(const std::string& prompt, int row, int col, int maxLen, uint8_t promptAttr,
              uint8_t textAttr, uint8_t ctrlAttr, bool& escaped, std::string& s);
