// Showing the graphics framebuffer on the terminal: as pixels through the kitty graphics protocol
// or sixel where the terminal said it draws them, otherwise as block and text cells. The module
// owns what the terminal answered to the one start-up query and whether something of ours is on
// the terminal. Everything goes straight to standard output while curses keeps the terminal raw,
// in the forms the terminal's terminfo entry gives; call these only while curses is running.
#pragma once
#include <string>

#include "console/graphics.h"
#include "console/picture.h"

// Draws fb over the whole terminal of termRows x termCols cells. The first call asks the terminal
// about itself (its device attributes, then, from a VT220 or later, the kitty graphics query and
// the largest sixel image) and waits at most about a second and a half for the answers; bytes
// typed meanwhile go back to curses as keys, in order. Pixels are drawn only on what was answered
// within that wait, and only where the terminal tells its size in pixels.
void ShowFramebufferOnTerminal(const Framebuffer& fb, int termRows, int termCols);
// Erases what ShowFramebufferOnTerminal drew (the terminal is blank, attributes reset, autowrap and
// the cursor as curses believes them); the caller then redraws the text screen.
void LeaveFramebufferOnTerminal();

// What the terminal said about itself.
struct TerminalAnswers {
  bool DeviceAttributes = false;  // its primary device attributes came
  int Class = 0;                  // their first number: 1 or 6 a VT100 or VT102, 62 and up VT220+
  bool Sixel = false;             // they list 4, sixel graphics
  bool Kitty = false;             // it answered the kitty graphics query with OK
  int SixelMaxWidth = 0, SixelMaxHeight = 0;  // the largest sixel image it takes, when it said
};
// Takes the terminal's replies out of bytes read from it: primary device attributes
// ("ESC [ ? n ; ... c"), graphics attributes ("ESC [ ? n ; ... S") and kitty graphics replies
// ("ESC _ G ... ESC \"). Returns true when a device attributes reply is complete (it ends a round
// of questions, being asked last); answers gets what the replies said, rest every byte outside
// them, in order. On false, answers and rest are unchanged.
bool ParseTerminalAnswers(const std::string& input, TerminalAnswers& answers, std::string& rest);

// A picture as one sixel image of its size (the PC palette), from the escape that starts it to the
// one that ends it; empty on failure.
std::string PictureToSixel(const Picture& picture);
// A picture as kitty graphics commands that show it at the cursor without moving the cursor:
// zlib-compressed RGB in base64 chunks of at most 4096 bytes; empty on failure.
std::string PictureToKitty(const Picture& picture);
