// The one-line text editor used by the title box. It owns nothing: the text is the caller's
// string, edited in a copy and handed back on Return. It draws with WriteAt (attributes as passed,
// absolute positions) and reads keys through GetKey, so a scan code left pending by an earlier
// GetKey arrives as a character; Ctrl-C ends the program as everywhere.
#pragma once
#include <cstdint>
#include <string>

// Writes prompt at the absolute row and col in promptAttr and lets the user edit s right after it,
// at most maxLen characters, in a field of maxLen cells (the cursor starts after the text, in insert
// mode). Keys: Left, Right, Home, End, Backspace, Del, Ins (insert/overwrite), Ctrl-Left and
// Ctrl-Right (word starts); any other character is text, control characters shown as the character
// 64 above in ctrlAttr; other extended keys do nothing. A paste is typed whole, as far as the
// field takes it (one beep when it had lost characters on the way). Return: escaped false, s the text without
// leading and trailing blanks. Esc: escaped true, s as it was on entry. The cursor shape is put back.
void EditLine(const std::string& prompt, int row, int col, int maxLen, uint8_t promptAttr,
              uint8_t textAttr, uint8_t ctrlAttr, bool& escaped, std::string& s);
// Where an edit stands, so that it can be taken up again: the cursor's place in the text (-1:
// after its end) and the mode.
struct EditPlace {
  int Pos = -1;
  bool Insert = true;
};
// EditLine that also ends on one extended key, leaveScan (the scan code of a key the editor does
// nothing with): left true, s the text as it stands (blanks kept) and place where the cursor
// stood, so that a call with them goes on as if the key had not been pressed. Return and Esc as in
// EditLine, with left false. place is read on entry.
void EditLineLeaving(const std::string& prompt, int row, int col, int maxLen, uint8_t promptAttr, uint8_t textAttr,
                     uint8_t ctrlAttr, uint8_t leaveScan, EditPlace& place, bool& left, bool& escaped, std::string& s);
