// The graphics screen's way to the terminal: the replies to the start-up query taken out of the
// input (keys typed around them kept), and the two pixel encodings, decoded back to the picture.
#include "console/graphics_terminal.h"

#include <gtest/gtest.h>
#include <sixel/sixel.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(TerminalAnswersTest, RepliesAreTakenOutAndEverythingElseKept) {
  struct Case {
    std::string Input;
    bool Complete;
    int Class;
    bool Sixel, Kitty;
    int MaxW, MaxH;
    std::string Rest;
  };
  const std::string Kitty = "\x1b_Gi=31;OK\x1b\\";
  const Case cases[] = {
      {"\x1b[?62;4;22c", true, 62, true, false, 0, 0, ""},
      {"\x1b[?1;2c", true, 1, false, false, 0, 0, ""},
      {"\x1b[?64;22;44c", true, 64, false, false, 0, 0, ""},        // 44 is not 4
      {"\x1b[?4c", true, 4, false, false, 0, 0, ""},                // the class is no attribute
      {"\x1b[?6c", true, 6, false, false, 0, 0, ""},                // the Linux console
      {"x\x1b[?62;4cy", true, 62, true, false, 0, 0, "xy"},         // keys typed around it survive
      {"\x1b[A\x1b[?1;2c", true, 1, false, false, 0, 0, "\x1b[A"},  // an arrow key before it
      {"\x1b\x1b[?1;4c", true, 1, true, false, 0, 0, "\x1b"},       // a lone Esc before it
      {"\x1b[?1x2c\x1b[?6c", true, 6, false, false, 0, 0, "\x1b[?1x2c"},
      // The second round: kitty's answer and the largest sixel image, then the attributes.
      {Kitty + "\x1b[?62;c", true, 62, false, true, 0, 0, ""},
      {"\x1b[?2;0;1000;975S\x1b[?63;1;2;4;6c", true, 63, true, false, 1000, 975, ""},
      {"a" + Kitty + "b\x1b[?2;0;600;390S\x1b[?65;4c", true, 65, true, true, 600, 390, "ab"},
      {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62c", true, 62, false, false, 0, 0, ""},  // no: refused
      {"\x1b[?2;3;0S\x1b[?63;4c", true, 63, true, false, 0, 0, ""},  // geometry not told
      {"\x1b[?1;2", false, 0, false, false, 0, 0, ""},               // not complete yet
      {Kitty, false, 0, false, false, 0, 0, ""},                     // the attributes end a round
      {"abc", false, 0, false, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input.substr(1));
    TerminalAnswers a;
    std::string rest = "unchanged";
    EXPECT_EQ(ParseTerminalAnswers(c.Input, a, rest), c.Complete);
    if (!c.Complete) {
      EXPECT_EQ(rest, "unchanged");
      EXPECT_FALSE(a.DeviceAttributes);
      EXPECT_FALSE(a.Kitty);
      continue;
    }
    EXPECT_TRUE(a.DeviceAttributes);
    EXPECT_EQ(a.Class, c.Class);
    EXPECT_EQ(a.Sixel, c.Sixel);
    EXPECT_EQ(a.Kitty, c.Kitty);
    EXPECT_EQ(a.SixelMaxWidth, c.MaxW);
    EXPECT_EQ(a.SixelMaxHeight, c.MaxH);
    EXPECT_EQ(rest, c.Rest);
  }
  // A second round keeps what the first said.
  TerminalAnswers a;
  std::string rest;
  ASSERT_TRUE(ParseTerminalAnswers("\x1b[?62;4c", a, rest));
  ASSERT_TRUE(ParseTerminalAnswers(Kitty + "\x1b[?62;4c", a, rest));
  EXPECT_TRUE(a.Sixel);
  EXPECT_TRUE(a.Kitty);
}

// A picture of a few colours with a pattern that a wrong row or column order would break.
Picture Pattern(int w, int h) {
  Picture p;
  p.Width = w;
  p.Height = h;
  p.Pixels.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if ((x / 7 + y / 5) % 3 == 0) p.Pixels[static_cast<size_t>(y) * w + x] = x < w / 2 ? 2 : 15;
  return p;
}

TEST(PictureEncodingTest, SixelDecodesBackToThePicture) {
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1001, 37}}) {
    SCOPED_TRACE(w);
    const Picture p = Pattern(w, h);
    std::string image = PictureToSixel(p);
    ASSERT_GT(image.size(), 100u);
    EXPECT_EQ(image.substr(0, 2), "\x1bP");
    EXPECT_EQ(image.substr(image.size() - 2), "\x1b\\");
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int dw = 0, dh = 0, ncolors = 0;
    ASSERT_FALSE(SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()),
                                               static_cast<int>(image.size()), &pixels, &dw, &dh,
                                               &palette, &ncolors, nullptr)));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    int wrong = 0;
    for (int i = 0; i < w * h; i++) {
      const unsigned char* rgb = palette + 3 * pixels[i];
      // Sixel colours are percentages: AAh comes back within a step of it.
      const uint8_t want = p.Pixels[i];
      const int g = want == 0 ? 0 : want == 2 ? 0xAA : 0xFF, r = want == 15 ? 0xFF : 0;
      wrong += std::abs(rgb[0] - r) > 3 || std::abs(rgb[1] - g) > 3 || std::abs(rgb[2] - r) > 3;
    }
    EXPECT_EQ(wrong, 0);
    std::free(pixels);
    std::free(palette);
  }
  EXPECT_EQ(PictureToSixel(Picture{}), "");
}

std::string Unbase64(const std::string& s) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : s) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (c == '=' || !at || !c) continue;
    v = (v << 6) | static_cast<unsigned>(at - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

// Kitty commands: the first names the format, the size, compression and that the cursor stays;
// every chunk holds at most 4096 bytes of base64 and says whether more follow; the whole inflates
// to the picture's RGB.
TEST(PictureEncodingTest, KittyChunksInflateToThePicturesColours) {
  const Picture p = Pattern(1280, 800);
  const std::string cmds = PictureToKitty(p);
  ASSERT_EQ(cmds.rfind("\x1b_Ga=T,f=24,s=1280,v=800,o=z,C=1,q=2,m=1;", 0), 0u)
      << cmds.substr(0, 60);
  std::string data;
  size_t at = 0, chunks = 0;
  bool last = false;
  while (at < cmds.size()) {
    ASSERT_FALSE(last) << "a chunk after the last";
    ASSERT_EQ(cmds.compare(at, 3, "\x1b_G"), 0);
    const size_t semi = cmds.find(';', at), end = cmds.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    const std::string keys = cmds.substr(at + 3, semi - at - 3);
    last = keys.find("m=0") != std::string::npos;
    EXPECT_TRUE(last || keys.find("m=1") != std::string::npos) << keys;
    EXPECT_LE(end - semi - 1, 4096u);
    data += cmds.substr(semi + 1, end - semi - 1);
    at = end + 2;
    chunks++;
  }
  EXPECT_TRUE(last);
  EXPECT_GT(chunks, 1u);
  const std::string packed = Unbase64(data);
  std::vector<unsigned char> rgb(p.Pixels.size() * 3);
  uLongf size = rgb.size();
  ASSERT_EQ(
      uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
      Z_OK);
  ASSERT_EQ(size, rgb.size());
  int wrong = 0;
  for (size_t i = 0; i < p.Pixels.size(); i++) {
    const uint8_t want = p.Pixels[i];
    const unsigned char expect[3] = {static_cast<unsigned char>(want == 15 ? 0xFF : 0),
                                     static_cast<unsigned char>(want == 2 ? 0xAA
                                                                : want    ? 0xFF
                                                                          : 0),
                                     static_cast<unsigned char>(want == 15 ? 0xFF : 0)};
    wrong += std::memcmp(&rgb[i * 3], expect, 3) != 0;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(PictureToKitty(Picture{}), "");
}

}  // namespace
