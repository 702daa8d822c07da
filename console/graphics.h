// The graphics screen in the manner of the classic PC graphics libraries: driver and font tables,
// InitGraph with automatic detection, a 640x480 framebuffer of PC colours, stroked text with integer
// magnification and justification, colour, clearing, and the way back to text mode. `Graphics` owns
// the framebuffer for the whole run (backends may point at it); the tables point at static drivers
// and fonts, never freed. Never resize Graphics.Screen.Pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/adapter.h"

struct StrokedFont;

// A text drawn on the framebuffer: the drawing command itself (font, scale, where the pen
// started), so that a display of another resolution can draw the same strokes at its own size
// (console/picture.h), and its ink box (positions in pixels; inclusive).
struct FramebufferText {
  std::string Text;  // CP437
  const StrokedFont* Font = nullptr;
  double Scale = 1;           // pixels per font unit
  double PenX = 0, OriginY = 0;  // the pen's start and the font's y 0, in pixels
  int AnchorX = 0, AnchorY = 0;  // the point given to OutTextXY
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
  double Baseline = 0, CapHeight = 0;
  int CentreX = 0;
  uint8_t Colour = 0;
};

struct Framebuffer {
  static constexpr int Width = 640, Height = 480;
  std::vector<uint8_t> Pixels = std::vector<uint8_t>(Width * Height, 0);  // PC colour 0-15
  std::vector<FramebufferText> Texts;  // the drawing since the last clear, in order
};

// One glyph of a stroked font: margins in font units (advance = Right - Left) and Count points
// from Points[2 * First]; a point whose x is StrokePenUp lifts the pen.
struct StrokedGlyph {
  int8_t Left, Right;
  uint16_t First, Count;
};
constexpr int8_t StrokePenUp = -128;

// A stroked font. y grows downwards; CapTop, XHeight, Baseline and Descender are its guide lines.
struct StrokedFont {
  const char* Name;
  uint8_t FirstChar;
  uint16_t GlyphCount;
  const StrokedGlyph* Glyphs;
  const int8_t* Points;
  int8_t CapTop, XHeight, Baseline, Descender;
};
// The Hershey Roman Triplex, generated into C++ at build time.
extern const StrokedFont TriplexFont;

// A way of showing the framebuffer, registered by name; Adapters has bit n set for adapter code n
// (DisplayAdapter, adapter.h).
struct GraphicsDriver {
  const char* Name;
  uint16_t Adapters;
};
extern const GraphicsDriver HerculesDriver;  // Hercules
extern const GraphicsDriver CgaDriver;       // CGA, MCGA
extern const GraphicsDriver EgaVgaDriver;    // the three EGA adapters, VGA

// Result codes, as the classic libraries number them.
enum GraphicsResult : int {
  GrOk = 0,
  GrNoInitGraph = -1,
  GrNotDetected = -2,
  GrFileNotFound = -3,
  GrInvalidDriver = -4,
  GrError = -11,
  GrInvalidFont = -13,
  GrInvalidFontNum = -14,
};
constexpr int GraphicsDetect = AdapterDetect;  // InitGraph's driver argument for automatic detection
constexpr int DefaultFontId = 0, TriplexFontId = 1;
constexpr int HorizDir = 0;
enum : int { HorizLeft = 0, HorizCentre = 1, HorizRight = 2 };
enum : int { VertBottom = 0, VertCentre = 1, VertTop = 2 };
constexpr int MaxGraphicsDrivers = 10, MaxGraphicsFonts = 10;

struct GraphicsState {
  Framebuffer Screen;
  std::vector<const GraphicsDriver*> Drivers;  // the registration tables
  std::vector<const StrokedFont*> Fonts;       // font id = index + 1
  bool Active = false;                         // between a successful InitGraph and CloseGraph
  int Result = GrOk;
  int Mode = 0;                                // the graphics mode InitGraph chose
  uint8_t Colour = 15;
  int FontId = DefaultFontId, Magnification = 1;
  int Horiz = HorizLeft, Vert = VertTop;
};
extern GraphicsState Graphics;
// No driver or font registered, graphics closed, a black screen, every setting at its default.
void ResetGraphics();

// Adds a driver to the table (again: the same slot). Returns its slot, or GrInvalidDriver when the
// table is full or the driver drives no adapter.
int RegisterGraphicsDriver(const GraphicsDriver& driver);
// Adds a font (again: the same id). Returns its font id (the triplex font is the first: 1), or
// GrInvalidFont when the table is full or the font has no glyphs.
int RegisterGraphicsFont(const StrokedFont& font);
// driver GraphicsDetect asks the backend which adapter the terminal stands for. On success driver
// becomes the adapter code (the viewer passes Console.Adapter), mode its highest graphics mode, the screen is cleared and shown. On
// failure driver becomes GrNotDetected (no terminal to show graphics on) or GrFileNotFound (no
// registered driver for the adapter) and nothing is shown. path is ignored: no file is read.
void InitGraph(int16_t& driver, int16_t& mode, const std::string& path);
// InitGraph's answer for driver without its screen: driver and mode as InitGraph would set them,
// nothing shown, graphics not started.
void DetectGraph(int16_t& driver, int16_t& mode);
// The last error (GrOk if none), reset by the call.
int GraphResult();
// Drawing requests before InitGraph, after CloseGraph or after a failed InitGraph draw nothing.
void SetTextStyle(int font, int direction, int magnification);
void SetTextJustify(int horiz, int vert);
void SetColour(int colour);
void ClearDevice();
int GetMaxX();
int GetMaxY();
// Draws CP437 text at (x, y) by the justification in force; accented letters are the base letter
// with its accent above (or cedilla below).
void OutTextXY(int x, int y, const std::string& text);
// Width in pixels (sum of the advances) and height (cap top to descender) at the current style.
int TextWidth(const std::string& text);
int TextHeight(const std::string& text);
// Back to the text screen.
void CloseGraph();

// Pixels per font unit at a magnification (1 to 10).
double StrokeScale(int magnification);

// One straight piece of a stroke, in framebuffer pixels (a dot when both ends are the same).
struct StrokeSegment {
  double X0, Y0, X1, Y1;
};
// The strokes that drew t, as OutTextXY drew them (pixel n covers n - 0.5 to n + 0.5); empty
// when t has no font.
std::vector<StrokeSegment> TextSegments(const FramebufferText& t);
