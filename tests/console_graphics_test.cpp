// The graphics layer: the generated font, registration, initialisation by adapter, stroked text
// geometry (justification, magnification, colour, accents) and the record of what was drawn.
#include "console/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/support/headless.h"
#include "tests/support/ink.h"
#include "tests/support/state.h"

namespace {

class GraphicsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ResetGraphics();
  }
  void TearDown() override {
    ResetGraphics();
    HeadlessTest::TearDown();
  }
  // Graphics up on the headless VGA with the triplex font, the screen clear.
  void Up(int magnification, int horiz, int vert, int colour = 2) {
    RegisterGraphicsDriver(EgaVgaDriver);
    int font = RegisterGraphicsFont(TriplexFont);
    int16_t driver = GraphicsDetect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(driver, 9);
    SetTextStyle(font, HorizDir, magnification);
    SetTextJustify(horiz, vert);
    SetColour(colour);
  }
};

int Advance(char c) {
  const StrokedGlyph& g = TriplexFont.Glyphs[static_cast<uint8_t>(c) - TriplexFont.FirstChar];
  return g.Right - g.Left;
}

TEST(TriplexFontTest, GeneratedFromTheHersheyTriplexWithItsGuideLines) {
  EXPECT_EQ(TriplexFont.FirstChar, 32);
  EXPECT_EQ(TriplexFont.GlyphCount, 96);
  EXPECT_EQ(TriplexFont.CapTop, -12);
  EXPECT_EQ(TriplexFont.XHeight, -5);
  EXPECT_EQ(TriplexFont.Baseline, 9);
  EXPECT_EQ(TriplexFont.Descender, 16);
  EXPECT_EQ(Advance(' '), 16);
  EXPECT_EQ(Advance('J'), 16);  // 0 in the Hershey data
  EXPECT_EQ(Advance('H'), 24);
  for (int c = 33; c < 127; c++) {
    EXPECT_GT(Advance(static_cast<char>(c)), 0) << static_cast<char>(c);
    EXPECT_GT(TriplexFont.Glyphs[c - 32].Count, 0) << static_cast<char>(c);
  }
}

TEST_F(GraphicsTest, RegistrationTablesRefuseWhenFullOrEmpty) {
  EXPECT_EQ(RegisterGraphicsDriver(HerculesDriver), 0);
  EXPECT_EQ(RegisterGraphicsDriver(CgaDriver), 1);
  EXPECT_EQ(RegisterGraphicsDriver(HerculesDriver), 0);  // again: the same slot
  EXPECT_EQ(RegisterGraphicsFont(TriplexFont), TriplexFontId);
  EXPECT_EQ(RegisterGraphicsFont(TriplexFont), TriplexFontId);

  const GraphicsDriver none{"NONE", 0};
  EXPECT_EQ(RegisterGraphicsDriver(none), GrInvalidDriver);
  EXPECT_EQ(GraphResult(), GrInvalidDriver);
  EXPECT_EQ(GraphResult(), GrOk);
  const StrokedFont empty{"EMPTY", 32, 0, nullptr, nullptr, -12, -5, 9, 16};
  EXPECT_EQ(RegisterGraphicsFont(empty), GrInvalidFont);

  std::vector<GraphicsDriver> more(MaxGraphicsDrivers, GraphicsDriver{"MORE", 1u << 9});
  for (int i = 2; i < MaxGraphicsDrivers; i++) EXPECT_EQ(RegisterGraphicsDriver(more[i]), i);
  EXPECT_EQ(RegisterGraphicsDriver(EgaVgaDriver), GrInvalidDriver);
  EXPECT_EQ(RegisterGraphicsDriver(CgaDriver), 1);  // a registered one is still found
}

TEST_F(GraphicsTest, InitGraphDetectsTheAdapterAndItsMode) {
  struct Case {
    int Adapter, Mode;
  };
  for (Case c : {Case{1, 4}, Case{3, 1}, Case{7, 0}, Case{9, 2}}) {
    SCOPED_TRACE(c.Adapter);
    ResetGraphics();
    Start(c.Adapter);
    RegisterGraphicsDriver(HerculesDriver);
    RegisterGraphicsDriver(CgaDriver);
    RegisterGraphicsDriver(EgaVgaDriver);
    int16_t driver = GraphicsDetect, mode = -1;
    InitGraph(driver, mode, "");
    EXPECT_EQ(driver, c.Adapter);
    EXPECT_EQ(mode, c.Mode);
    EXPECT_EQ(GraphResult(), GrOk);
    EXPECT_TRUE(Backend.InGraphics);
    EXPECT_EQ(Backend.LastGraphics, &Graphics.Screen);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
    CloseGraph();
    EXPECT_FALSE(Backend.InGraphics);
  }
}

TEST_F(GraphicsTest, FailedInitialisationShowsNothingAndDrawsNothing) {
  // No terminal to show graphics on.
  Start(-1);
  RegisterGraphicsDriver(EgaVgaDriver);
  int16_t driver = GraphicsDetect, mode = 0;
  InitGraph(driver, mode, "");
  EXPECT_LT(driver, 0);
  EXPECT_EQ(GraphResult(), GrNotDetected);
  EXPECT_FALSE(Backend.InGraphics);
  EXPECT_EQ(Backend.LastGraphics, nullptr);
  SetTextStyle(TriplexFontId, HorizDir, 6);
  SetColour(2);
  OutTextXY(319, 159, "Calma");
  ClearDevice();
  CloseGraph();
  EXPECT_EQ(InkOf(Graphics.Screen).Count, 0);
  EXPECT_FALSE(Backend.InGraphics);

  // A terminal, but no driver registered for its adapter.
  ResetGraphics();
  Start(9);
  RegisterGraphicsDriver(HerculesDriver);
  driver = GraphicsDetect;
  InitGraph(driver, mode, "");
  EXPECT_EQ(driver, GrFileNotFound);
  EXPECT_FALSE(Backend.InGraphics);
}

// Centred bottom-justified text: the ink is centred on x, and the descender line lies on y, so
// text with descenders ends on y and text without them on the baseline above it.
TEST_F(GraphicsTest, CentredBottomTextSitsOnTheDescenderLine) {
  struct Case {
    const char* Text;
    int Magnification, X, Y;
    bool Descends;
  };
  const Case cases[] = {
      {"Hop", 6, 319, 159, true},         {"HIMEN", 6, 319, 318, false},
      {"quay", 3, 200, 68, true},         {"Nel mezzo del cammin", 3, 319, 408, false},
      {"sbagliata, ma poi", 3, 319, 272, true}, {"I", 1, 100, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    ResetGraphics();
    Up(c.Magnification, HorizCentre, VertBottom);
    OutTextXY(c.X, c.Y, c.Text);
    InkBox b = InkOf(Graphics.Screen);
    ASSERT_GT(b.Count, 0);
    EXPECT_NEAR((b.Left + b.Right) / 2.0, c.X, 2.0);
    const double s = StrokeScale(c.Magnification);
    int expected = c.Descends ? c.Y
                              : static_cast<int>(std::lround(
                                    c.Y - (TriplexFont.Descender - TriplexFont.Baseline) * s));
    EXPECT_NEAR(b.Bottom, expected, 1);
    // The record kept for text displays agrees with the pixels.
    ASSERT_EQ(Graphics.Screen.Texts.size(), 1u);
    const FramebufferText& t = Graphics.Screen.Texts[0];
    EXPECT_EQ(t.Left, b.Left);
    EXPECT_EQ(t.Right, b.Right);
    EXPECT_EQ(t.Top, b.Top);
    EXPECT_EQ(t.Bottom, b.Bottom);
    EXPECT_NEAR(t.CapHeight, (TriplexFont.Baseline - TriplexFont.CapTop) * s, 1e-9);
  }
}

TEST_F(GraphicsTest, WidthIsTheSumOfAdvancesAndMagnificationScalesIt) {
  Up(3, HorizLeft, VertTop);
  const std::string text = "Vagapedia 42";
  int units = 0;
  for (char c : text) units += Advance(c);
  EXPECT_EQ(TextWidth(text), std::lround(units * StrokeScale(3)));
  int w3 = TextWidth(text), h3 = TextHeight(text);
  SetTextStyle(TriplexFontId, HorizDir, 6);
  EXPECT_NEAR(TextWidth(text), 2 * w3, 1);
  EXPECT_NEAR(TextHeight(text), 2 * h3, 1);

  // Ink at magnification 6 is twice as tall as at 3.
  OutTextXY(20, 20, "H");
  InkBox big = InkOf(Graphics.Screen);
  ClearDevice();
  EXPECT_EQ(InkOf(Graphics.Screen).Count, 0);
  EXPECT_TRUE(Graphics.Screen.Texts.empty());
  SetTextStyle(TriplexFontId, HorizDir, 3);
  OutTextXY(20, 20, "H");
  InkBox small = InkOf(Graphics.Screen);
  EXPECT_NEAR(big.Bottom - big.Top, 2 * (small.Bottom - small.Top), 2);
  EXPECT_EQ(small.Top, 20);  // top justification: the capital top on y

  // A bad style request is refused and changes nothing.
  SetTextStyle(TriplexFontId, HorizDir, 11);
  EXPECT_EQ(GraphResult(), GrError);
  SetTextStyle(7, HorizDir, 2);
  EXPECT_EQ(GraphResult(), GrInvalidFontNum);
  EXPECT_EQ(Graphics.Magnification, 3);
}

TEST_F(GraphicsTest, LeftAndRightJustificationAndTheDrawingColour) {
  Up(4, HorizRight, VertBottom, 14);
  OutTextXY(600, 300, "Fine");
  InkBox right = InkOf(Graphics.Screen);
  EXPECT_LE(right.Right, 600);
  EXPECT_GE(right.Right, 600 - 4);
  SetTextJustify(HorizLeft, VertBottom);
  ClearDevice();
  OutTextXY(10, 300, "Fine");
  InkBox left = InkOf(Graphics.Screen);
  EXPECT_GE(left.Left, 10);
  EXPECT_LE(left.Left, 10 + 4);
  EXPECT_NEAR(left.Right - left.Left, right.Right - right.Left, 1);
  for (uint8_t p : Graphics.Screen.Pixels) ASSERT_TRUE(p == 0 || p == 14);
}

TEST_F(GraphicsTest, TextOffTheScreenIsClippedNotWrittenElsewhere) {
  Up(10, HorizCentre, VertBottom);
  OutTextXY(0, 5, "Wagapedia Wagapedia Wagapedia");
  InkBox b = InkOf(Graphics.Screen);
  EXPECT_GT(b.Count, 0);
  EXPECT_LE(b.Bottom, 5);
  const FramebufferText& t = Graphics.Screen.Texts[0];
  EXPECT_LT(t.Left, 0);  // the ink box reaches off the screen
  EXPECT_GT(t.Right, 0);
}

// An accented letter is its base letter, unchanged below the x-height (an i loses its dot), with
// a mark above: over the x-height for small letters, over the capital height for capitals.
TEST_F(GraphicsTest, AccentedLettersAreTheBaseLetterWithAMarkAbove) {
  struct Case {
    const char* Accented;  // CP437
    const char* Base;
    bool Capital;
  };
  const Case cases[] = {{"\x85", "a", false}, {"\x8A", "e", false}, {"\x82", "e", false},
                        {"\x8D", "i", false}, {"\x95", "o", false}, {"\x97", "u", false},
                        {"\x90", "E", true},  {"\xA4", "n", false}, {"\x81", "u", false}};
  const double s = StrokeScale(6);
  const int baseline = 300;
  // Rows above this one belong to the mark (and to an i's dot).
  const int xTop = static_cast<int>(baseline - (TriplexFont.Baseline - TriplexFont.XHeight) * s);
  const int capTop = static_cast<int>(baseline - (TriplexFont.Baseline - TriplexFont.CapTop) * s);
  std::vector<std::vector<uint8_t>> marks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Base);
    ResetGraphics();
    Up(6, HorizLeft, VertBottom);
    const int y = static_cast<int>(std::lround(baseline + (TriplexFont.Descender - TriplexFont.Baseline) * s));
    OutTextXY(100, y, c.Base);
    Framebuffer base = Graphics.Screen;
    ClearDevice();
    OutTextXY(100, y, c.Accented);
    const Framebuffer& acc = Graphics.Screen;
    EXPECT_EQ(TextWidth(c.Accented), TextWidth(c.Base));
    const int split = c.Capital ? capTop - 1 : xTop - 1;
    for (int row = split + 1; row < Framebuffer::Height; row++)
      for (int x = 0; x < Framebuffer::Width; x++)
        ASSERT_EQ(acc.Pixels[row * 640 + x], base.Pixels[row * 640 + x]) << row << "," << x;
    InkBox mark = InkOf(acc, 0, split);
    EXPECT_GT(mark.Count, 4);
    InkBox letter = InkOf(base, split + 1);
    EXPECT_NEAR((mark.Left + mark.Right) / 2.0, (letter.Left + letter.Right) / 2.0, 2.5);
    std::vector<uint8_t> m(acc.Pixels.begin(), acc.Pixels.begin() + (split + 1) * 640);
    marks.push_back(m);
  }
  EXPECT_NE(marks[1], marks[2]);  // grave and acute differ
  // The i's dot is gone: some of its pixels stay dark under the grave.
  auto above = [&](const char* text) {
    ResetGraphics();
    Up(10, HorizLeft, VertBottom);
    OutTextXY(100, 400, text);
    const double big = StrokeScale(10);
    const int split =
        static_cast<int>(400 - (TriplexFont.Descender - TriplexFont.XHeight) * big) - 1;
    return std::vector<uint8_t>(Graphics.Screen.Pixels.begin(),
                                Graphics.Screen.Pixels.begin() + (split + 1) * 640);
  };
  std::vector<uint8_t> dot = above("i"), grave = above("\x8D");
  int dotOnly = 0;
  for (size_t i = 0; i < dot.size(); i++) dotOnly += dot[i] && !grave[i];
  EXPECT_GT(dotOnly, 10);
}

// The record kept of each text is the drawing itself: its strokes run through the ink it left and
// nowhere else, whatever the justification, magnification or accents; and a clear forgets it.
TEST_F(GraphicsTest, EachTextKeepsTheStrokesThatDrewIt) {
  struct Case {
    const char* Text;
    int Magnification, Horiz, Vert, X, Y;
  };
  const Case cases[] = {{"Calma, viaggiatore:", 6, HorizCentre, VertBottom, 319, 159},
                        {"gi\x85 pi\x97 sereno.", 3, HorizLeft, VertTop, 12, 300},
                        {"Fine", 4, HorizRight, VertCentre, 600, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    ResetGraphics();
    Up(c.Magnification, c.Horiz, c.Vert, 14);
    OutTextXY(c.X, c.Y, c.Text);
    ASSERT_EQ(Graphics.Screen.Texts.size(), 1u);
    const FramebufferText& t = Graphics.Screen.Texts[0];
    EXPECT_EQ(t.Font, &TriplexFont);
    EXPECT_EQ(t.AnchorX, c.X);
    EXPECT_EQ(t.AnchorY, c.Y);
    EXPECT_DOUBLE_EQ(t.Scale, StrokeScale(c.Magnification));
    const std::vector<StrokeSegment> segs = TextSegments(t);
    ASSERT_GT(segs.size(), 20u);
    auto lit = [&](double x, double y) {
      const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
      return px >= 0 && py >= 0 && px < 640 && py < 480 && Graphics.Screen.Pixels[py * 640 + px];
    };
    auto near = [&](double x, double y) {
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          if (lit(x + dx, y + dy)) return true;
      return false;
    };
    for (const StrokeSegment& g : segs) {
      ASSERT_TRUE(lit(g.X0, g.Y0)) << g.X0 << "," << g.Y0;  // a line starts on its rounded end
      ASSERT_TRUE(near((g.X0 + g.X1) / 2, (g.Y0 + g.Y1) / 2)) << g.X0 << "," << g.Y0;
    }
    // Every lit pixel lies on one of the strokes (within what rounding the ends and stepping
    // along the line can move it).
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        if (!Graphics.Screen.Pixels[y * 640 + x]) continue;
        double best = 1e9;
        for (const StrokeSegment& g : segs) {
          const double dx = g.X1 - g.X0, dy = g.Y1 - g.Y0, len2 = dx * dx + dy * dy;
          double u = len2 > 0 ? ((x - g.X0) * dx + (y - g.Y0) * dy) / len2 : 0;
          u = std::clamp(u, 0.0, 1.0);
          best = std::min(best, std::hypot(x - g.X0 - u * dx, y - g.Y0 - u * dy));
        }
        ASSERT_LE(best, 1.25) << x << "," << y;
      }
  }
  ClearDevice();
  EXPECT_TRUE(Graphics.Screen.Texts.empty());
}

}  // namespace
