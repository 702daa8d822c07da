// The graphics screen drawn at other sizes: as pixels on a canvas of any shape (scale, centring,
// black margins, strokes as thick as the scale), and as terminal cells (block strokes at least a
// cell wide for large letters, plain text for small ones, half blocks where quadrants are not had).
#include "console/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/cell_dots.h"
#include "tests/support/headless.h"
#include "tests/support/ink.h"
#include "tests/support/state.h"

namespace {

class PictureTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ResetGraphics();
    RegisterGraphicsDriver(EgaVgaDriver);
    Font = RegisterGraphicsFont(TriplexFont);
    int16_t driver = GraphicsDetect, mode = 0;
    InitGraph(driver, mode, "");
    SetColour(2);
  }
  void TearDown() override {
    ResetGraphics();
    HeadlessTest::TearDown();
  }
  void Text(int magnification, int horiz, int vert, int x, int y, const char* text) {
    SetTextStyle(Font, HorizDir, magnification);
    SetTextJustify(horiz, vert);
    OutTextXY(x, y, text);
  }
  int Font = 0;
};

// The 640x480 screen scaled by one factor to the largest size the canvas holds, centred, black
// around; the ink where the framebuffer's is, at that scale, as thick as that scale.
TEST_F(PictureTest, TheDrawingFillsTheCanvasWithItsShapeKept) {
  Text(6, HorizCentre, VertBottom, 319, 159, "Calma, viaggiatore:");
  Text(2, HorizLeft, VertTop, 0, 0, "Hi");
  const InkBox fb = InkOf(Graphics.Screen.Pixels, 640, 480);
  struct Case {
    int W, H;
    double K, OffX, OffY;  // scale and where the screen's corner lands, written out
  };
  const Case cases[] = {{640, 480, 1, 0, 0},
                        {1920, 1080, 2.25, 240, 0},     // wider: black left and right
                        {800, 1000, 1.25, 0, 200},      // taller: black above and below
                        {1000, 975, 1.5625, 0, 112.5},  // xterm's largest sixel image
                        {333, 250, 0.5203125, 0, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    const Picture p = RenderPicture(Graphics.Screen, c.W, c.H);
    ASSERT_EQ(p.Width, c.W);
    ASSERT_EQ(p.Height, c.H);
    ASSERT_EQ(p.Pixels.size(), static_cast<size_t>(c.W) * c.H);
    const InkBox ink = InkOf(p.Pixels, c.W, c.H);
    const double slack = c.K + 1.5;
    EXPECT_NEAR(ink.Left, c.OffX + fb.Left * c.K, slack);
    EXPECT_NEAR(ink.Right + 1, c.OffX + (fb.Right + 1) * c.K, slack);
    EXPECT_NEAR(ink.Top, c.OffY + fb.Top * c.K, slack);
    EXPECT_NEAR(ink.Bottom + 1, c.OffY + (fb.Bottom + 1) * c.K, slack);
    // As much ink as the framebuffer's at that scale, give or take the pen's roundness.
    EXPECT_GT(ink.Count, 0.6 * fb.Count * c.K * c.K);
    EXPECT_LT(ink.Count, 1.8 * fb.Count * c.K * c.K + 4 * fb.Count);
    // The strokes as thick as the scale: where the framebuffer has ink, so has the middle of
    // that pixel's square on the canvas (all but where rounding moved a framebuffer pixel off
    // its stroke).
    long covered = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        if (!Graphics.Screen.Pixels[y * 640 + x]) continue;
        const int px = static_cast<int>(c.OffX + (x + 0.5) * c.K);
        const int py = static_cast<int>(c.OffY + (y + 0.5) * c.K);
        covered += p.Pixels[static_cast<size_t>(py) * c.W + px] != 0;
      }
    EXPECT_GT(covered, 0.9 * fb.Count);
    for (uint8_t v : p.Pixels) ASSERT_TRUE(v == 0 || v == 2);
  }
  EXPECT_TRUE(RenderPicture(Graphics.Screen, 0, 480).Pixels.empty());
  EXPECT_TRUE(RenderPicture(Graphics.Screen, 640, -1).Pixels.empty());
}

// Each text in its own colour; a cleared screen renders black.
TEST_F(PictureTest, ColoursAndClearing) {
  Text(5, HorizCentre, VertCentre, 160, 240, "A");
  SetColour(14);
  Text(5, HorizCentre, VertCentre, 480, 240, "B");
  Picture p = RenderPicture(Graphics.Screen, 1280, 960);
  int left = 0, right = 0;
  for (int y = 0; y < 960; y++)
    for (int x = 0; x < 1280; x++) {
      const uint8_t v = p.Pixels[static_cast<size_t>(y) * 1280 + x];
      if (v == 2) left += x < 640 ? 1 : -1000;
      if (v == 14) right += x >= 640 ? 1 : -1000;
    }
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);
  ClearDevice();
  p = RenderPicture(Graphics.Screen, 1280, 960);
  EXPECT_EQ(InkOf(p.Pixels, 1280, 960).Count, 0);
}

std::string CellsText(const std::vector<TerminalCell>& cells, int cols, int row) {
  std::string out;
  for (int c = 0; c < cols; c++) {
    char32_t ch = cells[static_cast<size_t>(row) * cols + c].Ch;
    out += ch < 0x80 ? static_cast<char>(ch) : '#';
  }
  return out;
}

bool IsBlock(char32_t c) { return IsBlockCell(c); }

// At 80x25 capitals 23 pixels high would be two thirds of a row in proportion: large text is drawn
// in blocks four or more rows high, small text as text; at 160x50 alike. The strokes are never
// thinner than a cell.
TEST_F(PictureTest, LargeTextInBlocksSmallTextAsText) {
  Text(6, HorizCentre, VertBottom, 319, 159, "Calma 42");
  Text(3, HorizCentre, VertBottom, 319, 408, "piccolo testo");
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{50, 160}}) {
    SCOPED_TRACE(cols);
    const std::vector<TerminalCell> cells = FramebufferToCells(Graphics.Screen, rows, cols);
    int first = rows, last = -1, textRow = -1;
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < cols; c++)
        if (IsBlock(cells[static_cast<size_t>(r) * cols + c].Ch)) {
          first = std::min(first, r);
          last = std::max(last, r);
        }
      if (CellsText(cells, cols, r).find("piccolo testo") != std::string::npos) textRow = r;
    }
    EXPECT_GE(last - first + 1, 5);  // capitals of four rows and more, and what descends
    EXPECT_LT(last, textRow);
    // The small text on the row of the middle of its capitals: y 398 of 480.
    EXPECT_EQ(textRow, static_cast<int>(398.8 / 480 * rows));
    EXPECT_NEAR(CellsText(cells, cols, textRow).find("piccolo") + 6.5, cols / 2.0, 1);
    EXPECT_GE(ThinnestDotRun(cells, rows, cols), 2);
    for (const TerminalCell& c : cells) {
      if (c.Ch != U' ') {
        ASSERT_EQ(c.Colour, 2);
      }
    }
  }
}

// Lines too close together to stand four rows high each, or too long for the width at half their
// width, stay text.
TEST_F(PictureTest, TextThatCannotStandFourRowsHighStaysText) {
  Text(6, HorizCentre, VertBottom, 319, 100, "Uno");
  Text(6, HorizCentre, VertBottom, 319, 140, "Due");
  std::vector<TerminalCell> cells = FramebufferToCells(Graphics.Screen, 25, 80);
  for (const TerminalCell& c : cells) ASSERT_FALSE(IsBlock(c.Ch));
  std::string all;
  for (int r = 0; r < 25; r++) all += CellsText(cells, 80, r);
  EXPECT_NE(all.find("Uno"), std::string::npos);
  EXPECT_NE(all.find("Due"), std::string::npos);

  ClearDevice();
  Text(6, HorizCentre, VertBottom, 319, 240, "Una riga lunga, troppo lunga");
  cells = FramebufferToCells(Graphics.Screen, 25, 80);
  for (const TerminalCell& c : cells) ASSERT_FALSE(IsBlock(c.Ch));
  // The same line has room in blocks on a terminal twice as wide.
  cells = FramebufferToCells(Graphics.Screen, 25, 160);
  EXPECT_TRUE(
      std::any_of(cells.begin(), cells.end(), [](const TerminalCell& c) { return IsBlock(c.Ch); }));
}

// Where the font has only the PC's own blocks: upper, lower and full half blocks, the same rows.
TEST_F(PictureTest, HalfBlocksWhereQuadrantsAreNotHad) {
  Text(6, HorizCentre, VertBottom, 319, 159, "Calma");
  const std::vector<TerminalCell> quads = FramebufferToCells(Graphics.Screen, 25, 80);
  const std::vector<TerminalCell> halves =
      FramebufferToCells(Graphics.Screen, 25, 80, CellBlocks::HalfBlocks);
  auto inkRows = [](const std::vector<TerminalCell>& cells) {
    std::vector<bool> rows(25, false);
    for (size_t i = 0; i < cells.size(); i++)
      if (cells[i].Ch != U' ') rows[i / 80] = true;
    return rows;
  };
  for (size_t i = 0; i < halves.size(); i++) {
    const char32_t c = halves[i].Ch;
    ASSERT_TRUE(c == U' ' || c == U'\u2580' || c == U'\u2584' || c == U'\u2588') << i;
  }
  EXPECT_EQ(inkRows(halves), inkRows(quads));
}

TEST_F(PictureTest, NoCellsForNoTerminal) {
  Text(6, HorizCentre, VertBottom, 319, 159, "Calma");
  EXPECT_TRUE(FramebufferToCells(Graphics.Screen, 0, 80).empty());
  EXPECT_TRUE(FramebufferToCells(Graphics.Screen, 25, -3).empty());
}

}  // namespace
