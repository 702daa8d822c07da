// The graphics screen: a 640x480 framebuffer of PC colours, and showing it on the terminal.
// The framebuffer is plain memory; the terminal backend calls ShowFramebufferOnTerminal and
// LeaveFramebufferOnTerminal around it.
#pragma once
#include <cstdint>
#include <vector>

struct Framebuffer {
  static constexpr int Width = 640, Height = 480;
  std::vector<uint8_t> Pixels = std::vector<uint8_t>(Width * Height, 0);  // PC colour 0-15
};

// Draws fb over the whole terminal (outside curses), given the terminal's size in cells.
void ShowFramebufferOnTerminal(const Framebuffer& fb, int termRows, int termCols);
// Undoes what ShowFramebufferOnTerminal left on the terminal before the text screen is redrawn.
void LeaveFramebufferOnTerminal();
