// The start-up splash on the graphics screen: the guide's motto, then a paragraph of its text,
// each waiting for a key; then the text screen again with the first layout installed from
// Console.Adapter, and cleared. It owns no memory; call it once, before the menu is built.
#pragma once
#include <cstdint>

// The texts, in code page 437: two motto lines of 19 and 11 characters, and six paragraph lines
// of 52, 48, 55, 51, 53 and 49 characters that read on as one paragraph.
extern const char* const SplashMotto[2];
extern const char* const SplashParagraph[6];

// The drawing colour for an adapter: white on CGA, MCGA, EGA monochrome and Hercules, else green.
uint8_t SplashColour(int16_t adapter);
// Registers the graphics drivers and the font (a failure ends the viewer with exit code 0), shows
// both screens, leaves graphics, installs the layout and clears the screen.
void ShowSplash();
// What the splash leaves behind without showing it: the adapter found as the splash finds it, the
// first layout installed from it, the screen cleared. For a start that goes straight to an entry.
void SkipSplash();
