// Dialog boxes, warnings, key waits and key-help lines, all in the colours of the layout in force,
// and what a mouse click on them stands for. Boxes nest strictly: CloseBox closes the top box
// opened by OpenBox. A box that cannot be built or shown ends the program at once.
#pragma once
#include <cstdint>
#include <string>

#include "console/backend.h"

// A framed box from column x to x + w and row y to y + h (sums in 16 bits, passed as bytes).
void OpenBox(uint8_t x, uint8_t w, uint8_t y, uint8_t h, const std::string& title);
void CloseBox();
// Text on row of the top box at column (width - length) div 2.
void CenterText(const std::string& text, uint8_t row, uint8_t width, uint8_t attr);
void ShowWarning(const std::string& text);
void WaitAnyKey();
void WaitEsc();
void Beep();

void ShowAnyKeyHint();
void ClearAnyKeyHint();
void ShowEscHint();
void ClearEscHint();
void ShowListKeys();
void ClearListKeys();
void ShowReadKeys();
void ClearReadKeys();

// What a click on a key-help line presses: the key named at that cell of the last row while the
// line shows it there (KeyUp for "Up", KeySpace for "Spazio", ...); 0 for any other cell.
uint16_t ListKeysKeyAt(int row, int col);
uint16_t ReadKeysKeyAt(int row, int col);
// True when the cell lies outside the top box's frame (or no box is open, or it is no cell: 0, 0).
bool OutsideTopBox(int row, int col);
// In a box that waits for Esc under the Esc hint: KeyEsc for a click on the hint's "ESC" or
// outside the box, else 0.
uint16_t EscBoxClickKey(const MouseEvent& e);
