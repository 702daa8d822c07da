// The graphics layer: registration tables, initialisation through the backend's adapter detection,
// and stroked text on the 640x480 framebuffer. Every change of the framebuffer is shown at once
// through the backend, as drawing on a real graphics screen would be.
#include "console/graphics.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"

// Keeps the one state record that the registration, setting and drawing calls share. Drivers and
// fonts are registered first: InitGraph looks the adapter up in the driver table, then selects the
// default font, which has no strokes, so SetTextStyle must pick a registered font before OutTextXY
// draws anything. Text goes from characters to strokes in font units (CharShape), to pixel
// segments (TextSegments), to pixels (Line and Plot), and the finished framebuffer then goes to
// the backend. Errors wait in Result until GraphResult fetches them.
GraphicsState Graphics;

// The registration tables go too, so drivers and fonts must be registered again. The backend is
// not told; CloseGraph does that.
void ResetGraphics() { Graphics = GraphicsState{}; }

const GraphicsDriver HerculesDriver{"HERC", 1u << AdapterHercules};
const GraphicsDriver CgaDriver{"CGA", (1u << AdapterCga) | (1u << AdapterMcga)};
const GraphicsDriver EgaVgaDriver{"EGAVGA", (1u << AdapterEga) | (1u << AdapterEga64) |
                                                (1u << AdapterEgaMono) | (1u << AdapterVga)};

namespace {

// Magnification 3 puts a 55-character line of ordinary text in about 90 percent of the width.
constexpr double ScalePerMagnification = 0.185;

struct Point {
  double X, Y;
};
using Polyline = std::vector<Point>;

enum class Accent { None, Grave, Acute, Circumflex, Diaeresis, Tilde, Ring, Cedilla };

struct Composite {
  uint8_t Code;  // CP437
  char Base;
  Accent Mark;
};

// The accented letters of code page 437, each the base letter with one mark.
constexpr Composite Composites[] = {
    {0x80, 'C', Accent::Cedilla},   {0x81, 'u', Accent::Diaeresis}, {0x82, 'e', Accent::Acute},
    {0x83, 'a', Accent::Circumflex}, {0x84, 'a', Accent::Diaeresis}, {0x85, 'a', Accent::Grave},
    {0x86, 'a', Accent::Ring},      {0x87, 'c', Accent::Cedilla},   {0x88, 'e', Accent::Circumflex},
    {0x89, 'e', Accent::Diaeresis}, {0x8A, 'e', Accent::Grave},     {0x8B, 'i', Accent::Diaeresis},
    {0x8C, 'i', Accent::Circumflex}, {0x8D, 'i', Accent::Grave},    {0x8E, 'A', Accent::Diaeresis},
    {0x8F, 'A', Accent::Ring},      {0x90, 'E', Accent::Acute},     {0x93, 'o', Accent::Circumflex},
    {0x94, 'o', Accent::Diaeresis}, {0x95, 'o', Accent::Grave},     {0x96, 'u', Accent::Circumflex},
    {0x97, 'u', Accent::Grave},     {0x98, 'y', Accent::Diaeresis}, {0x99, 'O', Accent::Diaeresis},
    {0x9A, 'U', Accent::Diaeresis}, {0xA0, 'a', Accent::Acute},     {0xA1, 'i', Accent::Acute},
    {0xA2, 'o', Accent::Acute},     {0xA3, 'u', Accent::Acute},     {0xA4, 'n', Accent::Tilde},
    {0xA5, 'N', Accent::Tilde},
};

// The marks, drawn in the triplex manner for a lowercase letter centred on x 0: they sit between
// the x-height (-5) and the top of the capitals (-12). Pairs of coordinates; StrokePenUp lifts.
constexpr int8_t P = StrokePenUp;
// Three slanted strokes meet at (1, -7) and a short one closes their top, which gives the thick
// end of the wedge.
constexpr int8_t GraveMark[] = {-4, -12, 1, -7, P, P, -3, -12, 1, -7, P, P, -2, -12, 1, -7,
                                P,  P,   -4, -12, -2, -12};
constexpr int8_t CircumflexMark[] = {-4, -8, 0, -12, 4, -8, P, P, -3, -8, 0, -11, 3, -8};
constexpr int8_t DiaeresisMark[] = {-5, -12, -5, -10, -3, -10, -3, -12, -5, -12, P, P, -4, -12, -4, -10,
                                    P,  P,   -5, -11, -3, -11, P,  P,   3,  -12, 3,  -10, 5,  -10,
                                    5,  -12, 3,  -12, P,  P,   4,  -12, 4,  -10, P,  P,   3,  -11,
                                    5,  -11};
constexpr int8_t RingMark[] = {-1, -12, 1, -12, 2, -11, 2, -9, 1, -8, -1, -8, -2, -9, -2, -11, -1, -12};
// Begins at y 9 and hangs down to 14, so it needs no raising over a capital.
constexpr int8_t CedillaMark[] = {0, 9, 0, 11, 2, 12, 2, 13, 0, 14, -2, 14, P, P, 1, 9, 1, 11};

// Expects whole pairs, with the pen lift in the x place. The lift is tested before mirroring, so
// mirror -1 flips only real points. GraveMark gives four polylines.
template <size_t N>
std::vector<Polyline> MarkStrokes(const int8_t (&pts)[N], double mirror) {
  std::vector<Polyline> out(1);
  for (size_t i = 0; i + 1 < N; i += 2) {
    if (pts[i] == StrokePenUp) {
      out.emplace_back();
      continue;
    }
    out.back().push_back({mirror * pts[i], static_cast<double>(pts[i + 1])});
  }
  return out;
}

// The sum is computed as int, so a range that ends at 255 does not wrap. Null means that the font
// has no such character.
const StrokedGlyph* GlyphOf(const StrokedFont& f, uint8_t ch) {
  if (ch < f.FirstChar || ch >= f.FirstChar + f.GlyphCount) return nullptr;
  return &f.Glyphs[ch - f.FirstChar];
}

// The glyph's strokes in font units; above, when set, keeps only strokes reaching below that line
// (an i without its dot).
std::vector<Polyline> GlyphStrokes(const StrokedFont& f, const StrokedGlyph& g, bool dropAbove,
                                   double above) {
  // One empty polyline is there from the start, so back() is valid for the first point even when
  // no pen lift comes before it.
  std::vector<Polyline> out(1);
  for (int i = 0; i < g.Count; i++) {
    int8_t x = f.Points[2 * (g.First + i)], y = f.Points[2 * (g.First + i) + 1];
    if (x == StrokePenUp) {
      out.emplace_back();
      continue;
    }
    out.back().push_back({static_cast<double>(x), static_cast<double>(y)});
  }
  if (dropAbove)
    std::erase_if(out, [&](const Polyline& l) {
      // y grows downwards, so a smaller y is higher. A stroke goes only when all its points are
      // above the line, so a stem that touches the line stays. Empty polylines go as well.
      return std::all_of(l.begin(), l.end(), [&](const Point& p) { return p.Y < above; });
    });
  return out;
}

std::vector<Polyline> MarkOf(const StrokedFont& f, Accent a) {
  switch (a) {
    case Accent::Grave:
      return MarkStrokes(GraveMark, 1);
    case Accent::Acute:
      // The acute is the grave mirrored about x 0.
      return MarkStrokes(GraveMark, -1);
    case Accent::Circumflex:
      return MarkStrokes(CircumflexMark, 1);
    case Accent::Diaeresis:
      return MarkStrokes(DiaeresisMark, 1);
    case Accent::Ring:
      return MarkStrokes(RingMark, 1);
    case Accent::Cedilla:
      return MarkStrokes(CedillaMark, 1);
    case Accent::Tilde: {  // the font's own tilde, halved and raised over the x-height
      const StrokedGlyph* g = GlyphOf(f, '~');
      if (!g) return {};
      std::vector<Polyline> t = GlyphStrokes(f, *g, false, 0);
      for (Polyline& l : t)
        for (Point& p : l) p = {p.X * 0.5, p.Y * 0.5 - 9.5};
      return t;
    }
    case Accent::None:
      break;
  }
  return {};
}

// What one character draws: its strokes in font units and its margins. False when the font has
// nothing for it (it then takes the room of a blank).
bool CharShape(const StrokedFont& f, uint8_t ch, std::vector<Polyline>& strokes, int& left,
               int& right) {
  const Composite* comp = nullptr;
  for (const Composite& c : Composites)
    if (c.Code == ch) comp = &c;
  // An accented letter uses its base letter's glyph and margins, so the mark never changes the
  // advance.
  const StrokedGlyph* g = GlyphOf(f, comp ? static_cast<uint8_t>(comp->Base) : ch);
  // The margins are set on this path too, because Advances and TextSegments use them without
  // looking at the result.
  if (!g) {
    g = GlyphOf(f, ' ');
    strokes.clear();
    left = g ? g->Left : 0;
    right = g ? g->Right : 0;
    return false;
  }
  left = g->Left;
  right = g->Right;
  // The mark takes the place of the dot on an i.
  bool dotless = comp && comp->Base == 'i' && comp->Mark != Accent::Cedilla;
  strokes = GlyphStrokes(f, *g, dotless, f.XHeight);
  if (!comp) return true;

  // The mark goes over the middle of the base letter's ink; over a capital it is raised above the
  // capital height and made a little smaller.
  double minX = 1e9, maxX = -1e9;
  // Measured on the strokes that are left, so a dropped dot does not shift the middle.
  for (const Polyline& l : strokes)
    for (const Point& p : l) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
    }
  // With no points the bounds stay crossed, and the mark is centred on x 0.
  double mid = minX <= maxX ? (minX + maxX) / 2 : 0;
  bool capital = comp->Base >= 'A' && comp->Base <= 'Z';
  for (Polyline l : MarkOf(f, comp->Mark)) {
    for (Point& p : l) {
      // With XHeight -5 and CapTop -12, the foot of a grave at -7 lands at -14, two units above
      // the capital, and its top at -12 lands at -18. A cedilla keeps its place below the letter.
      if (capital && comp->Mark != Accent::Cedilla)
        p = {p.X * 0.8, (p.Y - f.XHeight + 2) * 0.8 + (f.CapTop - 2)};
      p.X += mid;
    }
    strokes.push_back(l);
  }
  return true;
}

// Ids start at 1, so id 1 is Fonts[0]. Null stands for the default font, and callers then measure
// 0 or draw nothing.
const StrokedFont* CurrentFont() {
  int id = Graphics.FontId;
  if (id < 1 || id > static_cast<int>(Graphics.Fonts.size())) return nullptr;
  return Graphics.Fonts[id - 1];
}

// Must add up the same margins by which TextSegments moves its pen, or centred and right-justified
// text would be misplaced.
double Advances(const StrokedFont& f, const std::string& text) {
  double units = 0;
  std::vector<Polyline> strokes;
  for (char c : text) {
    int l, r;
    CharShape(f, static_cast<uint8_t>(c), strokes, l, r);
    units += r - l;
  }
  return units;
}

void ShowScreen() {
  if (Console.Out) Console.Out->ShowGraphics(Graphics.Screen);
}

// Starts crossed over, so the first point sets all four sides; Left greater than Right means that
// nothing was plotted.
struct Ink {
  int Left = 1 << 30, Top = 1 << 30, Right = -(1 << 30), Bottom = -(1 << 30);
};

// The ink box grows before the clipping test, so it also covers parts of the text that fall off
// the screen.
void Plot(int x, int y, Ink& ink) {
  ink.Left = std::min(ink.Left, x);
  ink.Right = std::max(ink.Right, x);
  ink.Top = std::min(ink.Top, y);
  ink.Bottom = std::max(ink.Bottom, y);
  if (x < 0 || y < 0 || x >= Framebuffer::Width || y >= Framebuffer::Height) return;
  Graphics.Screen.Pixels[y * Framebuffer::Width + x] = Graphics.Colour;
}

// Bresenham's line in all directions, both ends included; equal ends give one pixel. dy is kept
// negative so that err balances both axes. From (0,0) to (3,1) it plots (0,0), (1,0), (2,1),
// (3,1).
void Line(int x0, int y0, int x1, int y1, Ink& ink) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (true) {
    Plot(x0, y0, ink);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// The highest graphics mode of each adapter, numbered as the classic libraries number them.
int AdapterMode(int adapter) {
  switch (adapter) {
    case AdapterCga: return 4;      // CGA high resolution
    case AdapterMcga: return 5;     // MCGA high resolution
    case AdapterEga:
    case AdapterEga64: return 1;    // EGA high resolution
    case AdapterEgaMono: return 3;  // EGA monochrome high resolution
    case AdapterVga: return 2;      // VGA high resolution
    default: return 0;              // Hercules
  }
}

}  // namespace

double StrokeScale(int magnification) { return magnification * ScalePerMagnification; }

// Drivers are told apart by address, not by name, and the table keeps the pointer, so the object
// must outlive its registration.
int RegisterGraphicsDriver(const GraphicsDriver& driver) {
  std::vector<const GraphicsDriver*>& t = Graphics.Drivers;
  // Searched before the limit is checked, so a known driver still gets its slot when the table is
  // full.
  for (size_t i = 0; i < t.size(); i++)
    if (t[i] == &driver) return static_cast<int>(i);
  if (driver.Adapters == 0 || t.size() >= MaxGraphicsDrivers) {
    Graphics.Result = GrInvalidDriver;
    return GrInvalidDriver;
  }
  t.push_back(&driver);
  return static_cast<int>(t.size() - 1);
}

// Works like the driver table, but returns index + 1, because id 0 is the default font.
int RegisterGraphicsFont(const StrokedFont& font) {
  std::vector<const StrokedFont*>& t = Graphics.Fonts;
  for (size_t i = 0; i < t.size(); i++)
    if (t[i] == &font) return static_cast<int>(i + 1);
  if (font.GlyphCount == 0 || !font.Glyphs || !font.Points || t.size() >= MaxGraphicsFonts) {
    Graphics.Result = GrInvalidFont;
    return GrInvalidFont;
  }
  t.push_back(&font);
  return static_cast<int>(t.size());
}

// On failure the code replaces driver and mode keeps its old value. Result is not touched here;
// InitGraph records the error.
void DetectGraph(int16_t& driver, int16_t& mode) {
  int adapter = driver;
  if (driver == GraphicsDetect) adapter = Console.Out ? Console.Out->DetectAdapter() : AdapterNone;
  // The limit also keeps the shift below within the 16 bits of a driver's mask.
  if (adapter <= 0 || adapter > 15) {  // a driver's mask holds adapters 1 to 15
    driver = GrNotDetected;
    return;
  }
  bool driven = std::any_of(Graphics.Drivers.begin(), Graphics.Drivers.end(),
                            [&](const GraphicsDriver* d) { return d->Adapters & (1u << adapter); });
  if (!driven) {
    driver = GrFileNotFound;
    return;
  }
  driver = static_cast<int16_t>(adapter);
  mode = static_cast<int16_t>(AdapterMode(adapter));
}

void InitGraph(int16_t& driver, int16_t& mode, const std::string&) {
  // A running session is closed before detection, so a failed InitGraph leaves graphics closed.
  if (Graphics.Active) CloseGraph();
  DetectGraph(driver, mode);
  if (driver < 0) {
    Graphics.Result = driver;
    return;
  }
  Graphics.Mode = mode;
  // Style, justification and colour return to their defaults, so settings made before InitGraph
  // are lost.
  Graphics.Colour = 15;
  Graphics.FontId = DefaultFontId;
  Graphics.Magnification = 1;
  Graphics.Horiz = HorizLeft;
  Graphics.Vert = VertTop;
  Graphics.Result = GrOk;
  Graphics.Active = true;
  Graphics.Screen = Framebuffer{};
  ShowScreen();
}

// Keep the returned value: a second call gives GrOk. Setting and drawing calls that succeed leave
// an earlier error in place.
int GraphResult() {
  int r = Graphics.Result;
  Graphics.Result = GrOk;
  return r;
}

// Everything is checked before anything is stored, so a refused call leaves the old style whole.
// Only horizontal text is accepted.
void SetTextStyle(int font, int direction, int magnification) {
  if (font != DefaultFontId && (font < 1 || font > static_cast<int>(Graphics.Fonts.size()))) {
    Graphics.Result = GrInvalidFontNum;
    return;
  }
  if (direction != HorizDir || magnification < 1 || magnification > 10) {
    Graphics.Result = GrError;
    return;
  }
  Graphics.FontId = font;
  Graphics.Magnification = magnification;
}

void SetTextJustify(int horiz, int vert) {
  if (horiz < HorizLeft || horiz > HorizRight || vert < VertBottom || vert > VertTop) {
    Graphics.Result = GrError;
    return;
  }
  Graphics.Horiz = horiz;
  Graphics.Vert = vert;
}

// Only the low four bits count: 17 becomes 1 and -1 becomes 15.
void SetColour(int colour) { Graphics.Colour = static_cast<uint8_t>(colour & 15); }

void ClearDevice() {
  if (!Graphics.Active) {
    Graphics.Result = GrNoInitGraph;
    return;
  }
  // Filled in place, so the pixel buffer keeps its size and address.
  std::fill(Graphics.Screen.Pixels.begin(), Graphics.Screen.Pixels.end(), 0);
  // The recorded texts must go with the pixels, or a display that draws from them would bring the
  // old text back.
  Graphics.Screen.Texts.clear();
  ShowScreen();
}

int GetMaxX() { return Framebuffer::Width - 1; }
int GetMaxY() { return Framebuffer::Height - 1; }

// Rounds once, after summing, so errors do not build up per character: 110 units at magnification
// 3 are 61.05, giving 61.
int TextWidth(const std::string& text) {
  const StrokedFont* f = CurrentFont();
  return f ? static_cast<int>(std::lround(Advances(*f, text) * StrokeScale(Graphics.Magnification)))
           : 0;
}

int TextHeight(const std::string&) {
  const StrokedFont* f = CurrentFont();
  return f ? static_cast<int>(
                 std::lround((f->Descender - f->CapTop) * StrokeScale(Graphics.Magnification)))
           : 0;
}

// Works from t alone, not from the current style, so a recorded text gives the same strokes after
// the settings change.
std::vector<StrokeSegment> TextSegments(const FramebufferText& t) {
  std::vector<StrokeSegment> out;
  if (!t.Font) return out;
  const StrokedFont& f = *t.Font;
  const double s = t.Scale;
  double pen = t.PenX;
  std::vector<Polyline> strokes;
  for (char c : t.Text) {
    int left, right;
    CharShape(f, static_cast<uint8_t>(c), strokes, left, right);
    // Puts the glyph's left margin on the pen. With margins -10 and 10, scale 0.555 and pen 100, x
    // 0 falls at 105.55 and the next pen is 111.1.
    const double ox = pen - left * s;
    for (const Polyline& l : strokes) {
      for (size_t i = 0; i + 1 < l.size(); i++)
        out.push_back({ox + l[i].X * s, t.OriginY + l[i].Y * s, ox + l[i + 1].X * s,
                       t.OriginY + l[i + 1].Y * s});
      // A lone point has no pair to join, so it becomes a segment of no length, which Line draws
      // as a dot.
      if (l.size() == 1) {
        const double px = ox + l[0].X * s, py = t.OriginY + l[0].Y * s;
        out.push_back({px, py, px, py});
      }
    }
    pen += (right - left) * s;
  }
  return out;
}

void OutTextXY(int x, int y, const std::string& text) {
  if (!Graphics.Active) {
    Graphics.Result = GrNoInitGraph;
    return;
  }
  const StrokedFont* f = CurrentFont();
  // Returns without setting an error.
  if (!f) return;  // the default font has no strokes here
  const double s = StrokeScale(Graphics.Magnification);
  const double width = Advances(*f, text) * s;
  double pen = x;
  if (Graphics.Horiz == HorizCentre) pen -= width / 2;
  if (Graphics.Horiz == HorizRight) pen -= width;
  // Solves for the pixel row of the font's y 0. With CapTop -12, scale 0.555 and y 100 it is
  // 106.66, which puts the cap top on 100.
  double originY = y - f->CapTop * s;                                        // top
  if (Graphics.Vert == VertBottom) originY = y - f->Descender * s;          // descender line
  if (Graphics.Vert == VertCentre) originY = y - (f->CapTop + f->Descender) * s / 2;

  FramebufferText t;
  t.Text = text;
  t.Font = f;
  t.Scale = s;
  t.PenX = pen;
  t.OriginY = originY;
  t.AnchorX = x;
  t.AnchorY = y;
  Ink ink;
  // Drawn from the record itself, so the pixels and a later redraw come from the same segments.
  // Text, Font, Scale, PenX and OriginY must be set by now.
  for (const StrokeSegment& g : TextSegments(t))
    Line(static_cast<int>(std::lround(g.X0)), static_cast<int>(std::lround(g.Y0)),
         static_cast<int>(std::lround(g.X1)), static_cast<int>(std::lround(g.Y1)), ink);

  // Text without ink, such as blanks, keeps the empty default box, whose Right is less than its
  // Left.
  if (ink.Left <= ink.Right) {
    t.Left = ink.Left;
    t.Top = ink.Top;
    t.Right = ink.Right;
    t.Bottom = ink.Bottom;
  }
  t.Baseline = originY + f->Baseline * s;
  t.CapHeight = (f->Baseline - f->CapTop) * s;
  // The middle of the advance width, not of the ink box.
  t.CentreX = static_cast<int>(std::lround(pen + width / 2));
  t.Colour = Graphics.Colour;
  Graphics.Screen.Texts.push_back(t);
  ShowScreen();
}

// A second call does nothing, so the backend is told once per session. The framebuffer and Result
// keep their contents.
void CloseGraph() {
  if (!Graphics.Active) return;
  Graphics.Active = false;
  if (Console.Out) Console.Out->LeaveGraphics();
}
