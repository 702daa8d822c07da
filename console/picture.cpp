// The framebuffer's drawing at other sizes: strokes redrawn with a round pen on a canvas of pixels
// or on a grid of block-character dots. Coordinates: a stroke coordinate c lies in framebuffer
// pixel round(c), so on the 640x480 area where pixel n spans [n, n + 1) it stands at c + 0.5.
#include "console/picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/screen.h"
#include "ground/cp437.h"

namespace {

constexpr int W = Framebuffer::Width, H = Framebuffer::Height;

// Letters may be narrowed to half their width (from the shape that a cell twice as high as wide
// gives) where the terminal is too narrow for them at the height they need.
constexpr double MaxNarrowing = 2.0;
// Block strokes: a dot is inked when a stroke passes within half a dot of its centre (so a stroke
// is one or two dots thick, and the triplex's close parallel lines merge into one); then a dot
// standing alone in its row of quadrant dots gets the neighbour nearer the stroke, so that every
// stroke is at least a cell wide.
constexpr double BlockReach = 0.5;
// Columns kept free at either side of block letters.
constexpr double MarginCols = 1.0;

// Calls mark(x, y, squared distance) for every dot of a grid whose centre lies within radius of
// the segment (ax, ay)-(bx, by). Coordinates are in dots; yScale stretches vertical distances.
template <typename Mark>
void Capsule(double ax, double ay, double bx, double by, double radius, double yScale, int width,
             int height, Mark mark) {
  const double ry = radius / yScale;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - radius)));
  const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(ax, bx) + radius)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - ry)));
  const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max(ay, by) + ry)));
  const double dx = bx - ax, dy = (by - ay) * yScale;
  const double len2 = dx * dx + dy * dy;
  const double r2 = radius * radius;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      const double px = x + 0.5 - ax, py = (y + 0.5 - ay) * yScale;
      double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = px - t * dx, ey = py - t * dy;
      const double d2 = ex * ex + ey * ey;
      if (d2 <= r2) mark(x, y, d2);
    }
}

// The 640x480 screen on the terminal as a picture of its own shape: a framebuffer point's column
// and row (continuous, 0-based), a cell being twice as high as wide.
struct CellMap {
  double K = 0;  // column widths per framebuffer pixel, both ways
  double OffCol = 0, OffUnits = 0;
  CellMap(int rows, int cols) {
    K = std::min(cols / static_cast<double>(W), rows * 2.0 / H);
    OffCol = (cols - W * K) / 2;
    OffUnits = (rows * 2.0 - H * K) / 2;
  }
  double Col(double areaX) const { return OffCol + areaX * K; }
  double Row(double areaY) const { return (OffUnits + areaY * K) / 2; }
};

// How one size of text is drawn in blocks: columns and rows per framebuffer pixel, around each
// text's anchor.
struct BlockScale {
  bool Blocks = false;
  double Gx = 0, Gy = 0;
};

bool HasInk(const FramebufferText& t) { return t.Left <= t.Right && t.Font; }

// The block scale for a group of texts of one size, from the rows a pixel wants (gy), made smaller
// where the group would not fit the screen or would touch itself; Blocks false when its capitals
// then cannot stand MinBlockCapRows high.
BlockScale ScaleFor(const std::vector<const FramebufferText*>& group, const CellMap& map, int rows,
                    int cols, double gy) {
  BlockScale out;
  const double capPx = group.front()->CapHeight;
  if (capPx <= 0) return out;
  double gx = 2 * gy;
  for (const FramebufferText* t : group) {
    const double ax = map.Col(t->AnchorX + 0.5);
    const double left = t->AnchorX + 0.5 - t->Left, right = t->Right + 1 - (t->AnchorX + 0.5);
    if (left > 0) gx = std::min(gx, (ax - MarginCols) / left);
    if (right > 0) gx = std::min(gx, (cols - MarginCols - ax) / right);
  }
  if (gx <= 0) return out;
  gy = std::min(gy, gx * MaxNarrowing / 2);
  // On the screen, and each line clear of the ones above and below it.
  for (const FramebufferText* t : group) {
    const double ay = map.Row(t->AnchorY + 0.5);
    const double up = t->AnchorY + 0.5 - t->Top, down = t->Bottom + 1 - (t->AnchorY + 0.5);
    if (up > 0) gy = std::min(gy, ay / up);
    if (down > 0) gy = std::min(gy, (rows - ay) / down);
    for (const FramebufferText* u : group) {
      const double by = map.Row(u->AnchorY + 0.5);
      if (u == t || by <= ay) continue;
      const double span = down + (u->AnchorY + 0.5 - u->Top);
      if (span > 0) gy = std::min(gy, std::max(0.0, by - ay - 0.5) / span);
    }
  }
  gx = std::min(gx, 2 * gy);
  if (capPx * gy < MinBlockCapRows - 1e-9) return out;
  out.Blocks = true;
  out.Gx = gx;
  out.Gy = gy;
  return out;
}

// Quadrant character for dots upper-left 1, upper-right 2, lower-left 4, lower-right 8.
constexpr char32_t Quadrant[16] = {U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C',
                                   U'\u259E', U'\u259B', U'\u2597', U'\u259A', U'\u2590', U'\u259C',
                                   U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

// Texts of one size are drawn alike: all in blocks or all as characters. The groups of one scale
// and font, the largest capitals first.
std::vector<std::vector<const FramebufferText*>> GroupTextsBySize(const Framebuffer& fb) {
  std::vector<std::vector<const FramebufferText*>> groups;
  for (const FramebufferText& t : fb.Texts) {
    if (!HasInk(t)) continue;
    auto same = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
      return g.front()->Scale == t.Scale && g.front()->Font == t.Font;
    });
    if (same == groups.end())
      groups.push_back({&t});
    else
      same->push_back(&t);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return a.front()->CapHeight > b.front()->CapHeight;
  });
  return groups;
}

// The block strokes' dots: DotsX x DotsY a cell. Per dot, the squared distance to the nearest
// block stroke (within reach of a neighbour) and that stroke's colour; then whether it is inked
// (1 a stroke's own dot, 2 one added to widen a stroke).
struct DotGrid {
  static constexpr double Far = 1e9;
  int DotsX = 0, DotsY = 0, Width = 0, Height = 0;
  std::vector<double> Dist;
  std::vector<uint8_t> Colour, Ink;
  DotGrid(int rows, int cols, CellBlocks blocks)
      : DotsX(blocks == CellBlocks::Quadrants ? 2 : 1), DotsY(2), Width(cols * DotsX),
        Height(rows * DotsY), Dist(static_cast<size_t>(Width) * Height, Far), Colour(Dist.size(), 0) {}
};

// The letters' guide lines through the middles of dot rows, so that a horizontal stroke is one dot
// thick at any size: a whole number of dots of x-height (rounded down, unless that would take the
// capitals under MinBlockCapRows), the baseline moved by at most half a dot (in RasterizeGroup).
void SnapXHeightToDots(const FramebufferText& model, int dotsY, BlockScale& scale) {
  const double xPx = (model.Font->Baseline - model.Font->XHeight) * model.Scale;
  const double xDots = std::floor(xPx * scale.Gy * dotsY + 1e-6);
  if (xDots >= 1 && model.CapHeight * xDots / (xPx * dotsY) >= MinBlockCapRows - 1e-9)
    scale.Gy = xDots / (xPx * dotsY);
}

// Each text of the group stroked into the grid at the scale, around its anchor; a dot keeps the
// colour of the stroke nearest to it.
void RasterizeGroup(const std::vector<const FramebufferText*>& group, const BlockScale& scale,
                    const CellMap& map, DotGrid& grid) {
  const int dotsX = grid.DotsX, dotsY = grid.DotsY;
  for (const FramebufferText* t : group) {
    const double ax = map.Col(t->AnchorX + 0.5), ay = map.Row(t->AnchorY + 0.5);
    const double base = (ay + (t->Baseline - t->AnchorY) * scale.Gy) * dotsY;
    const double shift = std::floor(base) + 0.5 - base;
    auto dotX = [&](double x) { return (ax + (x - t->AnchorX) * scale.Gx) * dotsX; };
    auto dotY = [&](double y) { return (ay + (y - t->AnchorY) * scale.Gy) * dotsY + shift; };
    for (const StrokeSegment& s : TextSegments(*t))
      Capsule(dotX(s.X0), dotY(s.Y0), dotX(s.X1), dotY(s.Y1), BlockReach + 1.2, 1.0, grid.Width,
              grid.Height, [&](int x, int y, double d2) {
                const size_t i = static_cast<size_t>(y) * grid.Width + x;
                if (d2 >= grid.Dist[i]) return;
                grid.Dist[i] = d2;
                grid.Colour[i] = t->Colour & 15;
              });
  }
}

// The groups that can stand in blocks rasterized into the grid; the texts of the others, to be
// written as characters. The largest group sets how much the letters are enlarged; smaller ones are
// enlarged as much, so sizes keep their proportions (and small text stays text).
std::vector<const FramebufferText*> RasterizeBlockTexts(
    const std::vector<std::vector<const FramebufferText*>>& groups, const CellMap& map, int rows,
    int cols, DotGrid& grid) {
  std::vector<const FramebufferText*> plain;
  double enlarge = 0;  // rows a pixel over the picture's own, set by the largest text
  for (const auto& group : groups) {
    const double own = map.K / 2;
    if (enlarge == 0)
      enlarge = std::max(1.0, PreferredBlockCapRows / group.front()->CapHeight / own);
    BlockScale scale = ScaleFor(group, map, rows, cols, own * enlarge);
    if (!scale.Blocks) {
      plain.insert(plain.end(), group.begin(), group.end());
      continue;
    }
    SnapXHeightToDots(*group.front(), grid.DotsY, scale);
    RasterizeGroup(group, scale, map, grid);
  }
  return plain;
}

// A dot is inked when a stroke passes within BlockReach of its centre.
void InkNearDots(DotGrid& grid) {
  const double reach2 = BlockReach * BlockReach + 1e-9;
  grid.Ink.assign(grid.Dist.size(), 0);
  for (size_t i = 0; i < grid.Dist.size(); i++) grid.Ink[i] = grid.Dist[i] <= reach2;
}

// With quadrants, a stroke's dot standing alone in its row gets the neighbour nearer the stroke,
// so that every stroke is at least a cell wide.
void WidenLoneDots(DotGrid& grid) {
  if (grid.DotsX != 2) return;
  std::vector<uint8_t>& ink = grid.Ink;
  const std::vector<double>& dist = grid.Dist;
  const int gridW = grid.Width;
  for (int y = 0; y < grid.Height; y++)
    for (int x = 0; x < gridW; x++) {
      const size_t i = static_cast<size_t>(y) * gridW + x;
      const bool left = x > 0 && ink[i - 1] == 1, right = x + 1 < gridW && ink[i + 1] == 1;
      if (ink[i] != 1 || left || right) continue;
      const double dl = x > 0 ? dist[i - 1] : DotGrid::Far;
      const double dr = x + 1 < gridW ? dist[i + 1] : DotGrid::Far;
      if (std::min(dl, dr) >= DotGrid::Far) continue;
      ink[dl <= dr ? i - 1 : i + 1] = 2;  // added: not a stroke's own dot for the next look
    }
}

// Each cell with inked dots becomes the block character of those dots, in the colour most of them
// have (the lowest colour number on a tie).
void VoteCells(const DotGrid& grid, int rows, int cols, std::vector<TerminalCell>& cells) {
  const int dotsX = grid.DotsX, dotsY = grid.DotsY;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      unsigned bits = 0;
      std::array<int, 16> votes{};
      for (int dy = 0; dy < dotsY; dy++)
        for (int dx = 0; dx < dotsX; dx++) {
          const size_t i = static_cast<size_t>(r * dotsY + dy) * grid.Width + c * dotsX + dx;
          if (!grid.Ink[i]) continue;
          bits |= dotsX == 2 ? 1u << (dy * 2 + dx) : 1u << (dy * 2) | 1u << (dy * 2 + 1);
          votes[grid.Colour[i]]++;
        }
      if (!bits) continue;
      TerminalCell& cell = cells[static_cast<size_t>(r) * cols + c];
      cell.Ch = Quadrant[bits];
      cell.Colour =
          static_cast<uint8_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
    }
}

// A text as plain characters centred on its ink, on the row of the middle of its capitals.
void WritePlain(const FramebufferText& t, const CellMap& map, int rows, int cols,
                std::vector<TerminalCell>& cells) {
  const int row = static_cast<int>(std::floor(map.Row(t.Baseline - t.CapHeight / 2 + 0.5)));
  if (row < 0 || row >= rows) return;
  const int len = static_cast<int>(t.Text.size());
  const double mid = t.Left <= t.Right ? (t.Left + t.Right + 1) / 2.0 : t.CentreX + 0.5;
  const int col = static_cast<int>(std::lround(map.Col(mid) - len / 2.0));
  for (int k = 0; k < len; k++) {
    const int c = col + k;
    if (c < 0 || c >= cols) continue;
    TerminalCell& cell = cells[static_cast<size_t>(row) * cols + c];
    cell.Ch = Cp437Glyph(static_cast<uint8_t>(t.Text[k]));
    if (cell.Ch == 0) cell.Ch = U' ';
    cell.Colour = t.Colour;
  }
}

}  // namespace

Picture RenderPicture(const Framebuffer& fb, int width, int height) {
  Picture p;
  if (width <= 0 || height <= 0) return p;
  p.Width = width;
  p.Height = height;
  p.Pixels.assign(static_cast<size_t>(width) * height, 0);
  const double k = std::min(width / static_cast<double>(W), height / static_cast<double>(H));
  const double offX = (width - W * k) / 2, offY = (height - H * k) / 2;
  // A framebuffer pixel's width at this scale; never so thin that a line could fall between
  // pixel centres.
  const double radius = std::max(0.71, 0.625 * k);
  for (const FramebufferText& t : fb.Texts)
    for (const StrokeSegment& s : TextSegments(t))
      Capsule(offX + (s.X0 + 0.5) * k, offY + (s.Y0 + 0.5) * k, offX + (s.X1 + 0.5) * k,
              offY + (s.Y1 + 0.5) * k, radius, 1.0, width, height, [&](int x, int y, double) {
                p.Pixels[static_cast<size_t>(y) * width + x] = t.Colour;
              });
  return p;
}

std::vector<TerminalCell> FramebufferToCells(const Framebuffer& fb, int rows, int cols,
                                             CellBlocks blocks) {
  std::vector<TerminalCell> cells(static_cast<size_t>(std::max(0, rows) * std::max(0, cols)));
  if (rows <= 0 || cols <= 0) return cells;
  const CellMap map(rows, cols);
  DotGrid grid(rows, cols, blocks);
  const std::vector<const FramebufferText*> plain =
      RasterizeBlockTexts(GroupTextsBySize(fb), map, rows, cols, grid);
  InkNearDots(grid);
  WidenLoneDots(grid);
  VoteCells(grid, rows, cols, cells);
  for (const FramebufferText* t : plain) WritePlain(*t, map, rows, cols, cells);
  return cells;
}
