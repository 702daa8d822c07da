// Dialog boxes, warnings, key waits and key-help lines, all in the colours of the layout in force.
// Boxes nest strictly: CloseBox closes the top box opened by OpenBox. A box that cannot be built or
// shown ends the program at once with exit code 0.
#pragma once
#include <cstdint>
#include <string>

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
