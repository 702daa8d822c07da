// The graphics layer: the generated font, registration, initialisation by adapter, stroked text
// geometry (justification, magnification, colour, accents) and the terminal renderings.
#include "console/graphics.h"

#include <gtest/gtest.h>
#include <sixel/sixel.h>

#include <cmath>
#include <cstdlib>

#include "tests/support/headless.h"

namespace {

class GraphicsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    Graphics = GraphicsState{};
  }
  void TearDown() override {
    Graphics = GraphicsState{};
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

struct Box {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  int Count = 0;
};

Box InkOf(const Framebuffer& fb, int y0 = 0, int y1 = Framebuffer::Height - 1) {
  Box b;
  for (int y = y0; y <= y1; y++)
    for (int x = 0; x < Framebuffer::Width; x++)
      if (fb.Pixels[y * Framebuffer::Width + x]) {
        b.Left = std::min(b.Left, x);
        b.Right = std::max(b.Right, x);
        b.Top = std::min(b.Top, y);
        b.Bottom = std::max(b.Bottom, y);
        b.Count++;
      }
  return b;
}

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
    Graphics = GraphicsState{};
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
  Graphics = GraphicsState{};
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
    Graphics = GraphicsState{};
    Up(c.Magnification, HorizCentre, VertBottom);
    OutTextXY(c.X, c.Y, c.Text);
    Box b = InkOf(Graphics.Screen);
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
  Box big = InkOf(Graphics.Screen);
  ClearDevice();
  EXPECT_EQ(InkOf(Graphics.Screen).Count, 0);
  EXPECT_TRUE(Graphics.Screen.Texts.empty());
  SetTextStyle(TriplexFontId, HorizDir, 3);
  OutTextXY(20, 20, "H");
  Box small = InkOf(Graphics.Screen);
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
  Box right = InkOf(Graphics.Screen);
  EXPECT_LE(right.Right, 600);
  EXPECT_GE(right.Right, 600 - 4);
  SetTextJustify(HorizLeft, VertBottom);
  ClearDevice();
  OutTextXY(10, 300, "Fine");
  Box left = InkOf(Graphics.Screen);
  EXPECT_GE(left.Left, 10);
  EXPECT_LE(left.Left, 10 + 4);
  EXPECT_NEAR(left.Right - left.Left, right.Right - right.Left, 1);
  for (uint8_t p : Graphics.Screen.Pixels) ASSERT_TRUE(p == 0 || p == 14);
}

TEST_F(GraphicsTest, TextOffTheScreenIsClippedNotWrittenElsewhere) {
  Up(10, HorizCentre, VertBottom);
  OutTextXY(0, 5, "Wagapedia Wagapedia Wagapedia");
  Box b = InkOf(Graphics.Screen);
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
    Graphics = GraphicsState{};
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
    Box mark = InkOf(acc, 0, split);
    EXPECT_GT(mark.Count, 4);
    Box letter = InkOf(base, split + 1);
    EXPECT_NEAR((mark.Left + mark.Right) / 2.0, (letter.Left + letter.Right) / 2.0, 2.5);
    std::vector<uint8_t> m(acc.Pixels.begin(), acc.Pixels.begin() + (split + 1) * 640);
    marks.push_back(m);
  }
  EXPECT_NE(marks[1], marks[2]);  // grave and acute differ
  // The i's dot is gone: some of its pixels stay dark under the grave.
  auto above = [&](const char* text) {
    Graphics = GraphicsState{};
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

TEST(DeviceAttributesTest, FindsTheReplyAndKeepsEverythingElse) {
  struct Case {
    std::string Input;
    bool Found, Sixel;
    std::string Rest;
  };
  const Case cases[] = {
      {"\x1b[?62;4;22c", true, true, ""},
      {"\x1b[?1;2c", true, false, ""},
      {"\x1b[?64;22;44c", true, false, ""},      // 44 is not 4
      {"\x1b[?4c", true, true, ""},
      {"x\x1b[?62;4cy", true, true, "xy"},        // keys typed around the reply survive
      {"\x1b[A\x1b[?1;2c", true, false, "\x1b[A"}, // an arrow key before it
      {"\x1b\x1b[?1;4c", true, true, "\x1b"},       // a lone Esc before it
      {"\x1b[?1;2", false, false, ""},            // not complete yet
      {"abc", false, false, ""},
      {"\x1b[?1x2c\x1b[?6c", true, false, "\x1b[?1x2c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input.substr(1));
    bool sixel = false;
    std::string rest = "unchanged";
    EXPECT_EQ(ParseDeviceAttributes(c.Input, sixel, rest), c.Found);
    if (!c.Found) {
      EXPECT_EQ(rest, "unchanged");
      continue;
    }
    EXPECT_EQ(sixel, c.Sixel);
    EXPECT_EQ(rest, c.Rest);
  }
}

std::string CellsText(const std::vector<TerminalCell>& cells, int cols, int row) {
  std::string out;
  for (int c = 0; c < cols; c++) {
    char32_t ch = cells[row * cols + c].Ch;
    out += ch < 0x80 ? static_cast<char>(ch) : '#';
  }
  return out;
}

int BrailleCells(const std::vector<TerminalCell>& cells) {
  int n = 0;
  for (const TerminalCell& c : cells) n += c.Ch >= 0x2800 && c.Ch <= 0x28FF;
  return n;
}

// At 80x25 a braille dot is about 5 pixels: capitals of 23 pixels would be a blur there and show
// as text; at 160x60 they are 13 dots high and show as dots.
TEST_F(GraphicsTest, TerminalShowsSmallTextAsTextAndLargeTextAsBraille) {
  Up(6, HorizCentre, VertBottom, 2);
  OutTextXY(319, 159, "Calma");
  SetTextStyle(TriplexFontId, HorizDir, 3);
  OutTextXY(319, 408, "piccolo testo");

  std::vector<TerminalCell> small = FramebufferToCells(Graphics.Screen, 25, 80);
  EXPECT_EQ(BrailleCells(small), 0);
  // Both texts as cells, centred on column 40 on the rows of their capitals.
  int row1 = -1, row2 = -1;
  for (int r = 0; r < 25; r++) {
    std::string line = CellsText(small, 80, r);
    if (line.find("Calma") != std::string::npos) row1 = r;
    if (line.find("piccolo testo") != std::string::npos) row2 = r;
  }
  ASSERT_EQ(row1, 7);
  ASSERT_EQ(row2, 20);
  size_t col = CellsText(small, 80, row1).find("Calma");
  EXPECT_NEAR(col + 2.5, 40, 1);
  EXPECT_EQ(small[row1 * 80 + col].Colour, 2);

  std::vector<TerminalCell> large = FramebufferToCells(Graphics.Screen, 60, 160);
  EXPECT_GT(BrailleCells(large), 20);
  bool smallAsText = false;
  for (int r = 0; r < 60; r++)
    if (CellsText(large, 160, r).find("piccolo testo") != std::string::npos) smallAsText = true;
  EXPECT_TRUE(smallAsText);
  for (const TerminalCell& c : large)
    if (c.Ch != U' ') {
      ASSERT_EQ(c.Colour, 2);
    }
  // The dots lie only where the large text is: in the band of the motto line.
  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 160; c++)
      if (large[r * 160 + c].Ch >= 0x2800 && large[r * 160 + c].Ch <= 0x28FF) {
        ASSERT_GE(r, 13);
        ASSERT_LE(r, 20);
      }
}

TEST_F(GraphicsTest, SixelImageDecodesBackToTheFramebuffer) {
  Up(5, HorizCentre, VertCentre, 10);
  OutTextXY(319, 239, "Sixel");
  std::string image = FramebufferToSixel(Graphics.Screen, 640, 480);
  ASSERT_GT(image.size(), 100u);
  EXPECT_EQ(image.substr(0, 2), "\x1bP");
  EXPECT_EQ(image.substr(image.size() - 2), "\x1b\\");

  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int w = 0, h = 0, ncolors = 0;
  ASSERT_FALSE(SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()),
                                             static_cast<int>(image.size()), &pixels, &w, &h,
                                             &palette, &ncolors, nullptr)));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int wrong = 0;
  for (int i = 0; i < w * h; i++) {
    const uint8_t want = Graphics.Screen.Pixels[i];
    const unsigned char* rgb = palette + 3 * pixels[i];
    const bool lit = rgb[0] || rgb[1] || rgb[2];
    wrong += lit != (want != 0);
    // Sixel colours are percentages: 55h comes back as 54h.
    if (want) wrong += std::abs(rgb[0] - 0x55) > 2 || rgb[1] < 0xFD || std::abs(rgb[2] - 0x55) > 2;
  }
  EXPECT_EQ(wrong, 0);
  std::free(pixels);
  std::free(palette);

  // Scaled down for a small window, thin strokes keep their pixels.
  std::string half = FramebufferToSixel(Graphics.Screen, 320, 240);
  ASSERT_FALSE(SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(half.data()),
                                             static_cast<int>(half.size()), &pixels, &w, &h,
                                             &palette, &ncolors, nullptr)));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  int lit = 0;
  for (int i = 0; i < w * h; i++) {
    const unsigned char* rgb = palette + 3 * pixels[i];
    lit += rgb[0] || rgb[1] || rgb[2];
  }
  EXPECT_GT(lit, InkOf(Graphics.Screen).Count / 5);
  std::free(pixels);
  std::free(palette);
}

}  // namespace
