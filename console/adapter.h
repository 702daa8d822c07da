// The display adapters in the numbering of the classic PC graphics libraries, the text video modes,
// and the questions the program asks of an adapter. Pure names and functions: the one adapter of the
// run is held in Console.Adapter (console.h). An adapter code may also be a failed detection (a
// negative number, GraphicsResult in graphics.h): every question below answers it as "none of these".
#pragma once
#include <cstdint>

enum DisplayAdapter : int16_t {
  AdapterNone = -1,  // no display to detect (no terminal)
  AdapterDetect = 0, // InitGraph's request for automatic detection
  AdapterCga = 1,
  AdapterMcga = 2,
  AdapterEga = 3,
  AdapterEga64 = 4,  // EGA with 64 KB
  AdapterEgaMono = 5,
  AdapterHercules = 7,
  AdapterVga = 9,
};

// Text video modes: 40 and 80 columns black and white or colour, and the monochrome adapter's.
enum TextVideoMode : int {
  VideoBw40 = 0,
  VideoColour40 = 1,
  VideoBw80 = 2,
  VideoColour80 = 3,
  VideoMono = 7,
};

// Rows of the text screen with the standard character set, and with the 8x8 one.
constexpr int StandardRows = 25, EgaCompactRows = 43, VgaCompactRows = 50;

// Any of the three EGA adapters.
constexpr bool IsEga(int adapter) {
  return adapter == AdapterEga || adapter == AdapterEga64 || adapter == AdapterEgaMono;
}
constexpr bool IsVga(int adapter) { return adapter == AdapterVga; }
// EGA or VGA: the adapters with an 8x8 character set, which SetCompactFont switches to.
constexpr bool HasCompactFont(int adapter) { return IsEga(adapter) || IsVga(adapter); }
// The rows the 8x8 character set shows on an adapter that has one.
constexpr int CompactRows(int adapter) { return IsVga(adapter) ? VgaCompactRows : EgaCompactRows; }
// The adapters whose graphics show two colours (CGA and MCGA in their high resolution, EGA with a
// monochrome display, Hercules): they get white text on the splash and a black-on-white selection.
constexpr bool HasMonochromeGraphics(int adapter) {
  return adapter == AdapterCga || adapter == AdapterMcga || adapter == AdapterEgaMono ||
         adapter == AdapterHercules;
}
// The text mode an adapter starts in: the monochrome mode on a Hercules, colour text otherwise.
constexpr int TextModeOf(int adapter) { return adapter == AdapterHercules ? VideoMono : VideoColour80; }
// The modes a monochrome screen shows: the two black-and-white ones and the monochrome adapter's.
constexpr bool IsMonochromeMode(int videoMode) {
  return videoMode == VideoBw40 || videoMode == VideoBw80 || videoMode == VideoMono;
}
