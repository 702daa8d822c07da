// The start-up splash on the headless VGA (and other adapters): texts, geometry of both screens,
// colour by adapter, the two key waits, the layout installed and the screen cleared; both screens
// in terminal cells (the motto in block letters, the paragraph as text). Both screens are written
// into the test's directory to look at: as PNG files (the framebuffer, and the motto at a window's
// size in pixels) and as text captures of the cells at 80x25, 80x50 and 160x50.
#include "ground/cp437.h"
#include "viewer/splash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/graphics.h"
#include "console/picture.h"
#include "console/window.h"
#include "tests/support/cell_dots.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "viewer/shell/layout.h"

namespace {

// A minimal PNG writer: 8-bit palette image, zlib stream of stored (uncompressed) blocks.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

bool WritePng(const std::vector<uint8_t>& pixels, int w, int h, const std::string& path) {
  static const uint8_t Palette[16][3] = {
      {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; y++) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
  }
  Put32(z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "PLTE", std::vector<uint8_t>(&Palette[0][0], &Palette[0][0] + 48));
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

bool WritePng(const Framebuffer& fb, const std::string& path) {
  return WritePng(fb.Pixels, Framebuffer::Width, Framebuffer::Height, path);
}

class SplashTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ResetGraphics();
    SetAdapter(-1);
  }
  void TearDown() override {
    ResetGraphics();
    HeadlessTest::TearDown();
  }
  // Runs the splash until the key script runs dry: with no keys, it stops on the motto screen;
  // with one, on the paragraph screen.
  void RunTo(int keys) {
    for (int i = 0; i < keys; i++) Keys({'x'});
    ASSERT_EQ(RunProgram(ShowSplash), HeadlessKeysExhausted);
    ASSERT_TRUE(Backend.InGraphics);
    ASSERT_EQ(Backend.LastGraphics, &Graphics.Screen);
  }
};

int Descends(const std::string& s) { return s.find_first_of("gjpqy,;") != std::string::npos; }

// Each text line: ink centred on MaxX div 2, inside the screen, ending on its y (the descender
// line, or the baseline above it when nothing descends), capitals of the magnification's height.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<int>& ys, int magnification) {
  const std::vector<FramebufferText>& texts = Graphics.Screen.Texts;
  ASSERT_EQ(texts.size(), lines.size());
  const double s = StrokeScale(magnification);
  for (size_t i = 0; i < lines.size(); i++) {
    const FramebufferText& t = texts[i];
    SCOPED_TRACE(Cp437AsUtf8(lines[i]));
    EXPECT_EQ(t.Text, lines[i]);
    EXPECT_NEAR((t.Left + t.Right) / 2.0, 319, 2.0);
    EXPECT_GE(t.Left, 0);
    EXPECT_LE(t.Right, 639);
    EXPECT_GE(t.Top, 0);
    const int rise = static_cast<int>(std::lround((TriplexFont.Descender - TriplexFont.Baseline) * s));
    EXPECT_NEAR(t.Bottom, Descends(lines[i]) ? ys[i] : ys[i] - rise, 1);
    EXPECT_NEAR(t.CapHeight, (TriplexFont.Baseline - TriplexFont.CapTop) * s, 1e-9);
  }
}

std::vector<std::string> Motto() { return {SplashMotto[0], SplashMotto[1]}; }
std::vector<std::string> Paragraph() {
  return std::vector<std::string>(SplashParagraph, SplashParagraph + 6);
}

TEST(SplashTextTest, LengthsAndCharactersAsFixed) {
  const size_t motto[] = {19, 11};
  const size_t paragraph[] = {52, 48, 55, 51, 53, 49};
  for (int i = 0; i < 2; i++) EXPECT_EQ(std::strlen(SplashMotto[i]), motto[i]) << i;
  for (int i = 0; i < 6; i++) EXPECT_EQ(std::strlen(SplashParagraph[i]), paragraph[i]) << i;
  // Printable ASCII and the Italian accented small letters of code page 437 only (à è é ì ò ù),
  // no blank at either end of a line.
  std::vector<std::string> all = Motto();
  for (const std::string& p : Paragraph()) all.push_back(p);
  for (const std::string& line : all) {
    SCOPED_TRACE(Cp437AsUtf8(line));
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    for (char c : line) {
      const uint8_t b = static_cast<uint8_t>(c);
      EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b == 0x85 || b == 0x8A || b == 0x82 || b == 0x8D ||
                  b == 0x95 || b == 0x97)
          << std::hex << int(b);
    }
  }
  // Running prose: one paragraph whose sentences end with a full stop.
  EXPECT_EQ(Paragraph().back().back(), '.');
}

TEST(SplashTextTest, ColourByAdapter) {
  struct Case {
    int16_t Adapter;
    uint8_t Colour;
  };
  for (Case c : {Case{1, 15}, Case{2, 15}, Case{3, 2}, Case{4, 2}, Case{5, 15}, Case{7, 15},
                 Case{9, 2}, Case{-2, 2}, Case{0, 2}, Case{6, 2}})
    EXPECT_EQ(SplashColour(c.Adapter), c.Colour) << c.Adapter;
}

TEST_F(SplashTest, MottoScreenAtMagnificationSix) {
  RunTo(0);
  EXPECT_EQ(Console.Adapter, 9);
  EXPECT_EQ(Graphics.Magnification, 6);
  EXPECT_EQ(Graphics.Horiz, HorizCentre);
  EXPECT_EQ(Graphics.Vert, VertBottom);
  ExpectLines(Motto(), {159, 318}, 6);
  for (uint8_t p : Graphics.Screen.Pixels) ASSERT_TRUE(p == 0 || p == 2);  // green on a VGA
}

TEST_F(SplashTest, ParagraphScreenAtMagnificationThree) {
  RunTo(1);  // a key typed before the splash passes the motto screen
  EXPECT_EQ(Graphics.Magnification, 3);
  ExpectLines(Paragraph(), {68, 136, 204, 272, 340, 408}, 3);
  // The 55-character line fills about nine tenths of the width.
  const FramebufferText& widest = Graphics.Screen.Texts[2];
  EXPECT_GT(widest.Right - widest.Left, 540);
  EXPECT_LT(widest.Right - widest.Left, 620);
  for (uint8_t p : Graphics.Screen.Pixels) ASSERT_TRUE(p == 0 || p == 2);
}

TEST_F(SplashTest, WhiteOnCgaAndHercules) {
  for (int adapter : {1, 7}) {
    SCOPED_TRACE(adapter);
    ResetGraphics();
    Start(adapter);
    RunTo(0);
    EXPECT_EQ(Console.Adapter, adapter);
    int lit = 0;
    for (uint8_t p : Graphics.Screen.Pixels) {
      ASSERT_TRUE(p == 0 || p == 15);
      lit += p == 15;
    }
    EXPECT_GT(lit, 500);
  }
}

TEST_F(SplashTest, WritesBothScreensAsPng) {
  RunTo(0);
  Framebuffer motto = Graphics.Screen;
  ResetGraphics();
  Start(9);
  RunTo(1);
  ASSERT_TRUE(WritePng(motto, "splash_motto.png"));
  ASSERT_TRUE(WritePng(Graphics.Screen, "splash_paragraph.png"));
  for (const char* name : {"splash_motto.png", "splash_paragraph.png"}) {
    FILE* f = std::fopen(name, "rb");
    ASSERT_NE(f, nullptr);
    uint8_t sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
  }
}

// The motto in cells: each line in block letters, centred on the middle column, ending on the row
// where its y falls. Worked out from the placement: the 640x480 screen maps onto the terminal
// keeping its shape with a cell twice as high as wide (80x25: 66.7 columns by 25 rows; 160x50: 133
// by 50), so y 159 and 318 fall 8.3 and 16.6 rows down at 80x25, 16.6 and 33.2 at 160x50. At 80x25
// the 19-character line (373 pixels) must fit 78 columns: 0.21 columns a pixel, and as many rows
// at most (letters narrowed to half). The x-height (15.5 pixels) then takes a whole number of
// quadrant dots, two a row: 6 at both sizes, so capitals of 9 dots (4.5 rows) and descenders of
// 3.5 dots; the baseline goes through the middle of the nearest dot row. At 80x25 that puts the
// first line's baseline on dot 13.5, its capitals from dot 4.5 (row 3) and its descenders to dot
// 16.5 (row 9); the second line's baseline on dot 30.5, rows 11 to 17. At 160x50 the baselines
// fall on dots 30.5 and 63.5: rows 11 to 17 and 28 to 34.
struct MottoRows {
  int Rows, Cols;
  int First[2], Last[2];         // 1-based rows of each line's ink
  int BodyFirst[2], BodyLast[2]; // the rows between x-height and baseline, where every letter is
};

TEST_F(SplashTest, MottoInBlockLettersAtEightyByTwentyFiveAndOneSixtyByFifty) {
  RunTo(0);
  const MottoRows cases[] = {{25, 80, {3, 11}, {9, 17}, {4, 13}, {7, 16}},
                             {50, 160, {11, 28}, {17, 34}, {13, 29}, {16, 32}}};
  for (const MottoRows& c : cases) {
    SCOPED_TRACE(c.Cols);
    const std::vector<TerminalCell> cells = FramebufferToCells(Graphics.Screen, c.Rows, c.Cols);
    auto dump = [&] {
      std::string out;
      for (int r = 0; r < c.Rows; r++) out += CellsRow(cells, c.Cols, r, true) + "\n";
      return out;
    };
    auto inkAt = [&](int row, int col) {  // 1-based row, 0-based column
      return cells[static_cast<size_t>(row - 1) * c.Cols + col].Ch != U' ';
    };
    int firstLeft = 0;
    for (int line = 0; line < 2; line++) {
      SCOPED_TRACE(line);
      int left = c.Cols, right = -1;
      for (int r = 1; r <= c.Rows; r++) {
        const bool inside = r >= c.First[line] && r <= c.Last[line];
        const bool otherLine = r >= c.First[1 - line] && r <= c.Last[1 - line];
        int count = 0;
        for (int col = 0; col < c.Cols; col++) {
          if (!inkAt(r, col)) continue;
          count++;
          if (inside) {
            left = std::min(left, col);
            right = std::max(right, col);
          }
        }
        if (inside && (r == c.First[line] || r == c.Last[line])) {
          EXPECT_GT(count, 0) << r << "\n" << dump();
        }
        if (!inside && !otherLine) {
          EXPECT_EQ(count, 0) << r << "\n" << dump();
        }
      }
      // Centred on the middle column, within the terminal less a column each side; the first
      // line as wide as the terminal lets it be.
      EXPECT_NEAR((left + right + 1) / 2.0, c.Cols / 2.0, 1.0) << dump();
      EXPECT_GE(left, 1);
      EXPECT_LE(right, c.Cols - 2);
      if (line == 0) {
        EXPECT_GE(right - left + 1, c.Cols - 4);
        firstLeft = left;
      }
      // Ink along the whole line in every row of the letters' body.
      for (int r = c.BodyFirst[line]; r <= c.BodyLast[line]; r++) {
        int count = 0;
        for (int col = left; col <= right; col++) count += inkAt(r, col);
        EXPECT_GT(count, (right - left + 1) * 3 / 10) << r << "\n" << dump();
      }
    }
    // The capital C standing at least four rows high: its first columns hold ink on the five rows
    // its 4.5 rows touch.
    int cRows = 0;
    for (int r = c.First[0]; r <= c.Last[0]; r++) {
      bool ink = false;
      for (int col = firstLeft; col < firstLeft + 3; col++) ink = ink || inkAt(r, col);
      cRows += ink;
    }
    EXPECT_GE(cRows, 5) << dump();
    EXPECT_GE(ThinnestDotRun(cells, c.Rows, c.Cols), 2) << dump();  // strokes a cell wide at least
    for (const TerminalCell& cell : cells)
      if (cell.Ch != U' ') {
        ASSERT_TRUE(IsBlockCell(cell.Ch)) << dump();
        ASSERT_EQ(cell.Colour, 2);
      }
  }
}

// The paragraph's letters would be under four rows high in cells up to 160x50: its lines are text
// there, each on its own row in order, centred; at 300x100 they stand high enough for blocks.
TEST_F(SplashTest, ParagraphAsTextUntilItsLettersWouldStandFourRowsHigh) {
  RunTo(1);
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{50, 80}, std::pair{50, 160}}) {
    SCOPED_TRACE(cols * 1000 + rows);
    const std::vector<TerminalCell> cells = FramebufferToCells(Graphics.Screen, rows, cols);
    int previous = -1;
    for (int k = 0; k < 6; k++) {
      const std::string line = Cp437AsUtf8(SplashParagraph[k]);
      int found = -1;
      size_t at = std::string::npos;
      for (int r = 0; r < rows && found < 0; r++)
        if ((at = CellsRow(cells, cols, r).find(line)) != std::string::npos) found = r;
      ASSERT_GE(found, 0) << line;
      EXPECT_GT(found, previous);
      previous = found;
      // at counts bytes: the accented letters before the line's start are none, so it is a column.
      const double mid = static_cast<double>(at) + std::strlen(SplashParagraph[k]) / 2.0;
      EXPECT_NEAR(mid, cols / 2.0, 1.0) << line;
    }
    for (const TerminalCell& cell : cells) ASSERT_FALSE(IsBlockCell(cell.Ch));
  }
  const std::vector<TerminalCell> big = FramebufferToCells(Graphics.Screen, 100, 300);
  EXPECT_GT(std::count_if(big.begin(), big.end(),
                          [](const TerminalCell& c) { return IsBlockCell(c.Ch); }),
            1000);
  for (const TerminalCell& cell : big) ASSERT_TRUE(cell.Ch == U' ' || IsBlockCell(cell.Ch));
}

// What a terminal shows of both screens, to look at: the cells at the sizes the README shows, and
// the motto as a window of 1280x800 pixels gets it.
TEST_F(SplashTest, WritesTheTerminalRenderings) {
  RunTo(0);
  const Framebuffer motto = Graphics.Screen;
  ResetGraphics();
  Start(9);
  RunTo(1);
  const Framebuffer paragraph = Graphics.Screen;
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{50, 80}, std::pair{50, 160}}) {
    const std::string name =
        "splash_cells_" + std::to_string(cols) + "x" + std::to_string(rows) + ".txt";
    FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const Framebuffer* fb : {&motto, &paragraph}) {
      const std::vector<TerminalCell> cells = FramebufferToCells(*fb, rows, cols);
      for (int r = 0; r < rows; r++)
        std::fprintf(f, "%s\n", CellsRow(cells, cols, r, true).c_str());
      if (fb == &motto) std::fprintf(f, "\n");
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  const Picture p = RenderPicture(motto, 1280, 800);
  ASSERT_TRUE(WritePng(p.Pixels, p.Width, p.Height, "splash_motto_1280x800.png"));
}

// Two keys pass the splash; then the text screen is back, in the layout of the adapter, cleared.
TEST_F(SplashTest, TwoKeysLeadToTheLayoutOfTheAdapterOnAClearScreen) {
  struct Case {
    int Adapter;
    int Rows;
    uint8_t BoxBody;
  };
  for (Case c : {Case{9, 50, 0x20}, Case{3, 43, 0x20}, Case{1, 25, 0x20}, Case{7, 25, 0xF0}}) {
    SCOPED_TRACE(c.Adapter);
    ResetGraphics();
    Backend.Keys.clear();
    Backend.NextKey = 0;
    Start(c.Adapter);
    WriteAt("left over", 3, 5, 0x1E);
    Keys({'a', KeyReturn, 'z'});
    EXPECT_EQ(RunProgram(ShowSplash), -1);
    EXPECT_EQ(KeysLeft(), 1u);  // exactly two keys taken
    EXPECT_FALSE(Backend.InGraphics);
    EXPECT_EQ(Console.Adapter, c.Adapter);
    EXPECT_EQ(Shell.Scheme.BottomRow, c.Rows);
    EXPECT_EQ(Shell.Scheme.BoxBodyAttr, c.BoxBody);
    EXPECT_EQ(Console.Screen.Rows, c.Rows);
    std::string blank;
    for (int r = 0; r < c.Rows; r++) blank += std::string(80, ' ') + "\n";
    EXPECT_EQ(ScreenText(Console.Screen), blank);
    EXPECT_TRUE(AttrRect(1, 1, 80, c.Rows, 0x07));
  }
}

// An extended key leaves its scan code pending: one arrow passes both screens.
TEST_F(SplashTest, AnExtendedKeyPassesBothScreens) {
  Keys({KeyUp});
  EXPECT_EQ(RunProgram(ShowSplash), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_EQ(Shell.Scheme.BottomRow, 50);
}

// A click (it has no cell on the graphics screen) passes a screen as a key does; the wheel does
// not.
TEST_F(SplashTest, AClickPassesAScreenTheWheelDoesNot) {
  auto run = [&](const std::vector<KeyItem>& action) {
    return RunAction(Backend, {}, action, {"z"}, [] {
      ResetGraphics();
      ShowSplash();
    });
  };
  KeyItem noCell = Click(1, 1);
  noCell.Mice[0].Row = noCell.Mice[0].Col = 0;
  ActionRun byMouse = run({WheelDown(), noCell, WheelUp(), DoubleClick(5, 5)});
  ActionRun byKey = run({"a", "b"});
  EXPECT_TRUE(SameRuns(byMouse, byKey));
  EXPECT_EQ(byMouse.Code, -1);
  EXPECT_EQ(byMouse.KeysLeft, 1u);
  EXPECT_FALSE(Backend.InGraphics);
}

TEST_F(SplashTest, WithoutGraphicsEveryStepStillRunsAndTheColourLayoutIsInstalled) {
  Start(-1);
  Keys({'a', 'b'});
  EXPECT_EQ(RunProgram(ShowSplash), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_LT(Console.Adapter, 0);
  EXPECT_EQ(Backend.LastGraphics, nullptr);
  EXPECT_FALSE(Backend.InGraphics);
  EXPECT_EQ(Shell.Scheme.BottomRow, 25);
  EXPECT_EQ(Shell.Scheme.BoxBodyAttr, 0x20);
}

TEST_F(SplashTest, AFailedRegistrationEndsTheViewerWithCodeOne) {
  std::vector<GraphicsDriver> others(MaxGraphicsDrivers, GraphicsDriver{"OTHER", 1u << 9});
  for (const GraphicsDriver& d : others) ASSERT_GE(RegisterGraphicsDriver(d), 0);
  Keys({'a', 'b'});
  EXPECT_EQ(RunProgram(ShowSplash), 1);
  EXPECT_EQ(KeysLeft(), 2u);
  EXPECT_FALSE(Backend.InGraphics);
}

}  // namespace
