// The start-up splash of the real viewer in tmux: the motto, then the paragraph, each passed by a
// key, then the menu in the layout of the adapter that the terminal stands for. tmux answers the
// device attributes query as a VT100 without sixel, so the screens come as cells: the motto in
// block letters, the paragraph as text. Then the viewer on a pseudo-terminal that the test plays
// itself: sixel and kitty graphics terminals get the drawing as pixels of the window's own size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sixel/sixel.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/tmux.h"

namespace {

const std::string ViewerBin = VAGA_BIN_DIR "/viewer";
const char* const ParagraphLine = "e non perch\u00e9 sia esatta: anzi, sbaglia di gusto.";

// Opens "Opzioni schermo" from the menu: its key-help line stands on the layout's last row.
void OpenScreenOptions(Tmux& t) {
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  t.Keys({"Left"});
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("Opzioni schermo")) << t.Screen();
  t.Keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.WaitFor("Premere ESC per uscire.")) << t.Screen();
}

int RowOf(Tmux& t, const std::string& text, int rows) {
  t.Capture();
  for (int r = 1; r <= rows; r++)
    if (t.Row(r).find(text) != std::string::npos) return r;
  return 0;
}

// A full quadrant block: every motto line has stems drawn with it.
const char* const Block = "\u2588";

bool HasBlocks(const std::string& row) {
  for (const char* b : {"\u2580", "\u2584", "\u2588", "\u258C", "\u2590", "\u2596", "\u2597",
                        "\u2598", "\u259D", "\u2599", "\u259B", "\u259C", "\u259F"})
    if (row.find(b) != std::string::npos) return true;
  return false;
}

// The first and last rows (1-based) that hold block characters; 0, 0 when none does.
std::pair<int, int> BlockRows(Tmux& t, int rows) {
  t.Capture();
  int first = 0, last = 0;
  for (int r = 1; r <= rows; r++)
    if (HasBlocks(t.Row(r))) {
      if (!first) first = r;
      last = r;
    }
  return {first, last};
}

// At 80x50 the screen's picture is 80 columns by 30 rows in the middle: the motto's descender
// lines fall 20.0 and 29.9 rows down (y 159 and 318 of 480, 10 rows below the top), so its ink
// ends on rows 21 and 30.
TEST(E2eSplashTest, VgaTerminalGreenMottoThenParagraphThenTheFiftyRowLayout) {
  Tmux t(80, 50);
  ASSERT_TRUE(t.Start(ViewerBin, CurrentDir()));
  ASSERT_TRUE(t.WaitFor(Block)) << t.Screen();
  EXPECT_TRUE(t.WaitFor("38;5;34", 2000, true)) << t.Screen();  // PC green
  EXPECT_EQ(BlockRows(t, 50), (std::pair{14, 30})) << t.Screen();
  EXPECT_EQ(t.Capture().find("Calma"), std::string::npos);
  EXPECT_EQ(t.Capture().find("sbaglia"), std::string::npos);
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  EXPECT_TRUE(t.WaitFor("pesa meno d'un panino al tonno")) << t.Screen();
  EXPECT_EQ(BlockRows(t, 50).first, 0) << t.Screen();
  t.Keys({"b"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 50), 50) << t.Screen();
  EXPECT_EQ(t.Capture().find(ParagraphLine), std::string::npos) << t.Screen();
}

// At 80x25 the first line's letters stand from row 3 to its descender line on row 9, the second
// line's from row 11 to row 17: block letters four and a half rows high.
TEST(E2eSplashTest, CgaTerminalWhiteTextThenTheTwentyFiveRowLayout) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(ViewerBin, CurrentDir()));
  ASSERT_TRUE(t.WaitFor(Block)) << t.Screen();
  EXPECT_EQ(BlockRows(t, 25), (std::pair{3, 17})) << t.Screen();
  EXPECT_TRUE(t.WaitFor("38;5;231", 2000, true)) << t.Screen();  // PC white
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  t.Keys({"Space"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 25), 25) << t.Screen();
}

TEST(E2eSplashTest, LargeWindowDrawsTheMottoInBlocksAndTheParagraphAsText) {
  Tmux t(160, 60);
  ASSERT_TRUE(t.Start(ViewerBin, CurrentDir()));
  ASSERT_TRUE(t.WaitFor(Block)) << t.Screen();
  EXPECT_EQ(t.Capture().find("Calma"), std::string::npos) << t.Screen();
  t.Keys({"a"});
  // The paragraph's capitals would be under four rows high at this size: plain text.
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  EXPECT_EQ(BlockRows(t, 60).first, 0) << t.Screen();
  t.Keys({"b"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
}

// A resize on the motto screen draws it again for the new size: at 160x50 the lines end on rows
// 17 and 34 (the headless cell tests work the rows out).
TEST(E2eSplashTest, ResizeRedrawsTheMottoForTheNewSize) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(ViewerBin, CurrentDir()));
  ASSERT_TRUE(t.WaitFor(Block)) << t.Screen();
  EXPECT_EQ(BlockRows(t, 25), (std::pair{3, 17})) << t.Screen();
  t.Resize(160, 50);
  for (int i = 0; i < 200 && BlockRows(t, 50) != std::pair{11, 34}; i++) usleep(20 * 1000);
  EXPECT_EQ(BlockRows(t, 50), (std::pair{11, 34})) << t.Screen();
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
}

// A key typed while the viewer starts (perhaps while it asks the terminal about sixel) is kept and
// passes the first screen; nothing of the terminal's reply arrives as a key.
TEST(E2eSplashTest, AKeyTypedAtOnceIsKeptForTheFirstScreen) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(ViewerBin, CurrentDir()));
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  usleep(300 * 1000);
  EXPECT_NE(t.Capture().find(ParagraphLine), std::string::npos) << t.Screen();  // still waiting
  t.Keys({"y"});
  ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
  // The bar waits with no list open: no stray key reached the menu.
  usleep(300 * 1000);
  EXPECT_EQ(t.Capture().find("Collega"), std::string::npos) << t.Screen();
  EXPECT_EQ(t.Capture().find("Consulta Vagapedia"), std::string::npos) << t.Screen();
}

TEST(E2eSplashTest, TerminalWithoutColoursIsAHerculesWithTheMonochromeLayout) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(ViewerBin, CurrentDir(), "vt100"));
  ASSERT_TRUE(t.WaitFor(Block)) << t.Screen();
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor(ParagraphLine)) << t.Screen();
  t.Keys({"b"});
  OpenScreenOptions(t);
  EXPECT_EQ(RowOf(t, "Premere ESC per uscire.", 25), 25) << t.Screen();
}

// The viewer on a pseudo-terminal that this test plays itself, answering (or not) the device
// attributes query, with or without a size in pixels.
bool StartWithPixels(PtyRun& t, int xpixels, int ypixels, int rows = 25, int cols = 80) {
  t.Program = ViewerBin;
  t.Env = {"TERM=xterm-256color"};
  t.Rows = rows;
  t.Cols = cols;
  t.XPixels = xpixels;
  t.YPixels = ypixels;
  return t.Start(CurrentDir());
}

const std::string SixelStart = "\x1bPq";  // libsixel's image introducer, 7-bit form
const std::string KittyStart = "\x1b_Ga=T,";
const std::string KittyQueryStart = "\x1b_Gi=31,";
const std::string SixelGeometryQuery = "\x1b[?2;1;0S";

// The pixels of a picture: RGB, row-major.
struct Rgb {
  int Width = 0, Height = 0;
  std::vector<unsigned char> Pixels;
  // The splash's ink: white on a CGA (an 80x25 colour terminal), green on a VGA.
  bool Ink(int x, int y) const {
    const unsigned char* p = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
    return p[0] > 0x90 || p[1] > 0x90 || p[2] > 0x90;
  }
  // The columns that hold ink: first and last, -1 when none.
  std::pair<int, int> InkColumns() const {
    int first = -1, last = -1;
    for (int y = 0; y < Height; y++)
      for (int x = 0; x < Width; x++)
        if (Ink(x, y)) {
          if (first < 0 || x < first) first = x;
          last = std::max(last, x);
        }
    return {first, last};
  }
};

// The first sixel image written after position from, decoded.
Rgb SixelAt(const std::string& out, size_t from) {
  Rgb img;
  const size_t at = out.find(SixelStart, from), end = out.find("\x1b\\", at);
  if (at == std::string::npos || end == std::string::npos) return img;
  std::string data = out.substr(at, end + 2 - at);
  unsigned char *pixels = nullptr, *palette = nullptr;
  int ncolors = 0;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(data.data()),
                                    static_cast<int>(data.size()), &pixels, &img.Width,
                                    &img.Height, &palette, &ncolors, nullptr)))
    return Rgb{};
  img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height * 3);
  for (size_t i = 0; i < static_cast<size_t>(img.Width) * img.Height; i++)
    std::memcpy(&img.Pixels[i * 3], palette + 3 * pixels[i], 3);
  std::free(pixels);
  std::free(palette);
  return img;
}

// The first kitty image (its chunks joined, base64 and zlib undone) written after from.
Rgb KittyAt(const std::string& out, size_t from) {
  Rgb img;
  size_t at = out.find(KittyStart, from);
  if (at == std::string::npos) return img;
  const size_t keysEnd = out.find(';', at);
  const std::string keys = out.substr(at, keysEnd - at);
  auto number = [&](const char* key) {
    size_t k = keys.find(key);
    return k == std::string::npos ? 0 : std::atoi(keys.c_str() + k + std::strlen(key));
  };
  img.Width = number(",s=");
  img.Height = number(",v=");
  std::string data;
  bool more = true;
  while (more && at != std::string::npos) {
    const size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
    if (semi == std::string::npos || end == std::string::npos) return Rgb{};
    more = out.substr(at, semi - at).find("m=1") != std::string::npos;
    data += out.substr(semi + 1, end - semi - 1);
    at = more ? out.find("\x1b_G", end) : std::string::npos;
  }
  std::string packed;
  unsigned v = 0;
  int bits = 0;
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (char c : data) {
    const char* d = c ? std::strchr(digits, c) : nullptr;
    if (!d) continue;
    v = (v << 6) | static_cast<unsigned>(d - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      packed += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height * 3);
  uLongf size = img.Pixels.size();
  if (uncompress(img.Pixels.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK ||
      size != img.Pixels.size())
    return Rgb{};
  return img;
}

// A sixel terminal gets pixels of its window's size (less the last row, which a sixel image would
// scroll), within the largest image it takes, centred; a key typed before its reply is kept for
// the first screen, and nothing of the replies reaches the program as keys. One image a screen.
TEST(E2eSplashTest, SixelTerminalGetsPixelsAndTheQueryReplyIsNotAKey) {
  PtyRun t;
  ASSERT_TRUE(StartWithPixels(t, 800, 400));  // 80x25 cells of 10x16 pixels
  ASSERT_TRUE(t.WaitFor("\x1b[c")) << "the viewer never asked for the device attributes";
  t.Write("k");                  // typed ahead of the reply
  t.Write("\x1b[?62;4;22c");      // a VT220-class terminal with sixel graphics
  // A VT220 is asked further: the kitty query, the largest sixel image, the attributes again.
  ASSERT_TRUE(t.WaitFor(SixelGeometryQuery));
  ASSERT_TRUE(t.WaitFor("\x1b[c", t.Out.find(SixelGeometryQuery)));
  EXPECT_NE(t.Out.find(KittyQueryStart), std::string::npos);
  t.Write("\x1b[?2;0;640;300S\x1b[?62;4;22c");
  ASSERT_TRUE(t.WaitFor(SixelStart));
  ASSERT_TRUE(t.WaitFor("\x1b\\", t.Out.find(SixelStart)));
  // 640 wide by 300 high: the picture 400 wide within it; placed 2 rows and 8 columns in, so
  // that it stands in the middle of the 384 pixels above the last row and of the 800 across.
  const size_t image = t.Out.find(SixelStart);
  EXPECT_NE(t.Out.rfind("\x1b[3;9H", image), std::string::npos);
  const Rgb motto = SixelAt(t.Out, 0);
  ASSERT_EQ(motto.Width, 640);
  ASSERT_EQ(motto.Height, 300);
  const auto [left, right] = motto.InkColumns();
  ASSERT_GE(left, 0);
  EXPECT_NEAR((left + right + 1) / 2.0, 320, 3);
  EXPECT_NEAR(right - left + 1, 373 * 300 / 480.0, 6);  // the motto's 373 of 640 at 300 / 480
  // 'k' passes the motto: the paragraph comes as a second image, and the splash then waits.
  ASSERT_TRUE(t.WaitFor(SixelStart, image + 1));
  EXPECT_FALSE(t.WaitFor("Sistema", 0, 700)) << "a byte of the reply was taken as a key";
  EXPECT_EQ(t.Count(SixelStart), 2u);
  EXPECT_EQ(t.Out.find("Calma"), std::string::npos);  // pixels, not text
  t.Write("m");
  EXPECT_TRUE(t.WaitFor("Sistema")) << "the second key did not end the splash";
}

// A terminal that answers the kitty graphics query gets one image of its whole window, the cursor
// kept where it was; each screen deletes the image before it.
TEST(E2eSplashTest, KittyTerminalGetsTheWholeWindowInPixels) {
  PtyRun t;
  ASSERT_TRUE(StartWithPixels(t, 800, 600, 30, 80));  // cells of 10x20 pixels
  ASSERT_TRUE(t.WaitFor("\x1b[c"));
  t.Write("\x1b[?62;22c");
  ASSERT_TRUE(t.WaitFor(KittyQueryStart));
  EXPECT_EQ(t.Out.find(SixelGeometryQuery), std::string::npos);  // no sixel, no such question
  ASSERT_TRUE(t.WaitFor("\x1b[c", t.Out.find(KittyQueryStart)));
  t.Write("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c");
  ASSERT_TRUE(t.WaitFor("m=0;"));
  ASSERT_TRUE(t.WaitFor("\x1b\\", t.Out.find("m=0;")));
  const size_t first = t.Out.find(KittyStart);
  EXPECT_NE(t.Out.find("C=1", first), std::string::npos);
  const Rgb motto = KittyAt(t.Out, 0);
  ASSERT_EQ(motto.Width, 800);
  ASSERT_EQ(motto.Height, 600);
  const auto [left, right] = motto.InkColumns();
  EXPECT_NEAR((left + right + 1) / 2.0, 400, 3);
  EXPECT_GT(right - left + 1, 400);  // more than half the window: 373 of 640, at 800
  t.Write("k");
  ASSERT_TRUE(t.WaitFor(KittyStart, first + 1));
  EXPECT_LT(t.Out.find("\x1b_Ga=d", first), t.Out.find(KittyStart, first + 1));
  EXPECT_EQ(t.Out.find(SixelStart), std::string::npos);
  t.Write("m");
  ASSERT_TRUE(t.WaitFor("Sistema"));
  EXPECT_NE(t.Out.find("\x1b_Ga=d", t.Out.find(KittyStart, first + 1)), std::string::npos);
}

// A VT100-class terminal is asked nothing more than its attributes: no kitty query, no graphics.
TEST(E2eSplashTest, VtHundredClassTerminalIsAskedNothingElse) {
  PtyRun t;
  ASSERT_TRUE(StartWithPixels(t, 800, 400));
  ASSERT_TRUE(t.WaitFor("\x1b[c"));
  t.Write("\x1b[?1;2c");
  ASSERT_TRUE(t.WaitFor(Block));
  EXPECT_EQ(t.Out.find("\x1b_G"), std::string::npos);
  EXPECT_EQ(t.Out.find(SixelGeometryQuery), std::string::npos);
  EXPECT_EQ(t.Out.find("\x1bP"), std::string::npos);
}

// A terminal that never answers: after a short wait the splash comes as text cells, and a key
// typed during the wait still passes the first screen.
TEST(E2eSplashTest, SilentTerminalGetsTextCellsAfterAShortWait) {
  PtyRun t;
  ASSERT_TRUE(StartWithPixels(t, 800, 400));
  ASSERT_TRUE(t.WaitFor("\x1b[c"));
  const auto asked = std::chrono::steady_clock::now();
  t.Write("k");
  ASSERT_TRUE(t.WaitFor("sbaglia di gusto."));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - asked).count();
  EXPECT_LT(waited, 3000);
  EXPECT_EQ(t.Out.find(SixelStart), std::string::npos);
  EXPECT_FALSE(t.WaitFor("Sistema", 0, 500));
  t.Write("m");
  EXPECT_TRUE(t.WaitFor("Sistema"));
}

// Sixel support but no size in pixels: the image could not be placed safely, so text cells.
TEST(E2eSplashTest, SixelWithoutAPixelSizeFallsBackToCells) {
  PtyRun t;
  ASSERT_TRUE(StartWithPixels(t, 0, 0));
  ASSERT_TRUE(t.WaitFor("\x1b[c"));
  t.Write("\x1b[?62;4c");
  ASSERT_TRUE(t.WaitFor(Block));
  EXPECT_EQ(t.Out.find(SixelStart), std::string::npos);
}

}  // namespace
