// Showing the graphics framebuffer on the terminal: sixel pixels through libsixel where the
// terminal supports them, otherwise braille dots for large text and plain text cells for small
// text. Everything is written straight to standard output while curses keeps the terminal raw; the
// one device attributes query is read back from standard input with a short timeout.
#include <curses.h>
#include <poll.h>
#include <sixel/sixel.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "console/graphics.h"
#include "console/palette.h"
#include "console/screen.h"
#include "ground/cp437.h"

namespace {

constexpr int W = Framebuffer::Width, H = Framebuffer::Height;

// Capitals at least this many braille dots high stay legible as dots (about 40 pixels at 80x25).
constexpr double BrailleCapDots = 8.0;

struct TerminalState {
  bool Asked = false;    // the device attributes query has been made
  bool Sixel = false;    // the terminal said it draws sixel graphics
  bool OnScreen = false; // something of ours is on the terminal
};
TerminalState Term;

void WriteOut(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing sensible remains to do
    done += static_cast<size_t>(n);
  }
}

// Asks the terminal for its primary device attributes once. Waits at most 500 ms for the reply to
// start and a second for it to end; whatever else arrives meanwhile is handed back to curses.
void AskDeviceAttributes() {
  if (Term.Asked) return;
  Term.Asked = true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  WriteOut("\x1b[c");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string got, rest;
  bool sixel = false;
  while (true) {
    bool started = got.find("\x1b[?") != std::string::npos;
    auto limit = start + std::chrono::milliseconds(started ? 1000 : 500);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    if (ParseDeviceAttributes(got, sixel, rest)) break;
  }
  if (ParseDeviceAttributes(got, sixel, rest)) {
    Term.Sixel = sixel;
  } else {
    rest = got;
  }
  // ungetch pushes to the front: hand the keys back last first, so they come out in order.
  for (size_t i = rest.size(); i-- > 0;) ungetch(static_cast<unsigned char>(rest[i]));
}

std::string Sgr(uint8_t colour) {
  if (colour == 0) return "\x1b[0m";
  int colours = tigetnum(const_cast<char*>("colors"));
  char buf[32];
  if (colours >= 256) {
    std::snprintf(buf, sizeof buf, "\x1b[0;38;5;%dm", Xterm256[colour & 15]);
  } else if (colours >= 16) {
    std::snprintf(buf, sizeof buf, "\x1b[0;%dm", (colour & 8 ? 90 : 30) + AnsiOfPc[colour & 7]);
  } else if (colours >= 8) {
    std::snprintf(buf, sizeof buf, "\x1b[0;%s%dm", colour & 8 ? "1;" : "", 30 + AnsiOfPc[colour & 7]);
  } else {
    std::snprintf(buf, sizeof buf, "\x1b[0;1m");  // monochrome: bright
  }
  return buf;
}

void ShowCells(const Framebuffer& fb, int rows, int cols) {
  std::vector<TerminalCell> cells = FramebufferToCells(fb, rows, cols);
  std::string out = "\x1b[?7l\x1b[?25l\x1b[0m";
  if (!Term.OnScreen) out += "\x1b[2J";
  for (int r = 0; r < rows; r++) {
    char pos[32];
    std::snprintf(pos, sizeof pos, "\x1b[%d;1H", r + 1);
    out += pos;
    int current = -1;
    for (int c = 0; c < cols; c++) {
      const TerminalCell& cell = cells[r * cols + c];
      // A blank looks the same in any foreground colour: no change of colour for it.
      uint8_t colour = cell.Colour;
      if (cell.Ch != U' ' && colour != current) {
        out += Sgr(colour);
        current = colour;
      }
      AppendUtf8(out, cell.Ch);
    }
  }
  out += "\x1b[0m";
  WriteOut(out);
}

// Sixel needs the window's size in pixels to place the image without scrolling the terminal.
bool ShowSixel(const Framebuffer& fb, int rows, int cols) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0 ||
      rows < 2 || cols < 1)
    return false;
  const double cellW = static_cast<double>(ws.ws_xpixel) / cols;
  const double cellH = static_cast<double>(ws.ws_ypixel) / rows;
  const double roomH = cellH * (rows - 1);  // the last row stays free: no scrolling
  const double k = std::min({1.0, ws.ws_xpixel / static_cast<double>(W), roomH / H});
  const int w = std::max(1, static_cast<int>(W * k)), h = std::max(1, static_cast<int>(H * k));
  std::string image = FramebufferToSixel(fb, w, h);
  if (image.empty()) return false;
  const int imageRows = static_cast<int>(std::ceil(h / cellH));
  const int imageCols = static_cast<int>(std::ceil(w / cellW));
  char pos[32];
  std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", std::max(0, (rows - 1 - imageRows) / 2) + 1,
                std::max(0, (cols - imageCols) / 2) + 1);
  std::string out = "\x1b[?25l\x1b[0m";
  if (!Term.OnScreen) out += "\x1b[2J";
  WriteOut(out + pos + image);
  return true;
}

}  // namespace

bool ParseDeviceAttributes(const std::string& input, bool& sixel, std::string& rest) {
  for (size_t at = input.find("\x1b[?"); at != std::string::npos;
       at = input.find("\x1b[?", at + 1)) {
    size_t end = at + 3;
    while (end < input.size() && (std::isdigit(static_cast<unsigned char>(input[end])) ||
                                  input[end] == ';'))
      end++;
    if (end >= input.size() || input[end] != 'c') continue;
    sixel = false;
    size_t p = at + 3;
    while (p < end) {
      size_t q = input.find(';', p);
      if (q == std::string::npos || q > end) q = end;
      if (input.compare(p, q - p, "4") == 0) sixel = true;
      p = q + 1;
    }
    rest = input.substr(0, at) + input.substr(end + 1);
    return true;
  }
  return false;
}

std::vector<TerminalCell> FramebufferToCells(const Framebuffer& fb, int rows, int cols) {
  std::vector<TerminalCell> cells(static_cast<size_t>(std::max(0, rows) * std::max(0, cols)));
  if (rows <= 0 || cols <= 0) return cells;
  // One scale for both axes keeps the picture's shape; it is centred on the terminal.
  const double dotsPerPixel = std::min(cols * 2.0 / W, rows * 4.0 / H);
  const double offX = (cols * 2.0 - W * dotsPerPixel) / 2, offY = (rows * 4.0 - H * dotsPerPixel) / 2;
  auto dotX = [&](double x) { return offX + x * dotsPerPixel; };
  auto dotY = [&](double y) { return offY + y * dotsPerPixel; };

  std::vector<const FramebufferText*> dotted, plain;
  for (const FramebufferText& t : fb.Texts)
    (t.CapHeight * dotsPerPixel >= BrailleCapDots ? dotted : plain).push_back(&t);
  auto inDotted = [&](int x, int y) {
    if (fb.Texts.empty()) return true;  // not text: show it all as dots
    for (const FramebufferText* t : dotted)
      if (x >= t->Left && x <= t->Right && y >= t->Top && y <= t->Bottom) return true;
    return false;
  };

  std::vector<uint8_t> bits(cells.size(), 0);
  std::vector<std::array<int, 16>> votes(cells.size(), std::array<int, 16>{});
  // Bit of the braille pattern for dot column dx (0-1) and dot row dy (0-3) of a cell.
  constexpr uint8_t DotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint8_t c = fb.Pixels[y * W + x];
      if (c == 0 || !inDotted(x, y)) continue;
      int dx = static_cast<int>(dotX(x + 0.5)), dy = static_cast<int>(dotY(y + 0.5));
      if (dx < 0 || dy < 0 || dx >= cols * 2 || dy >= rows * 4) continue;
      size_t i = static_cast<size_t>((dy / 4) * cols + dx / 2);
      bits[i] |= DotBit[dy % 4][dx % 2];
      votes[i][c & 15]++;
    }
  for (size_t i = 0; i < cells.size(); i++) {
    if (!bits[i]) continue;
    cells[i].Ch = 0x2800 + bits[i];
    cells[i].Colour = static_cast<uint8_t>(
        std::max_element(votes[i].begin(), votes[i].end()) - votes[i].begin());
  }

  // Small text: on the row of the middle of its capitals, centred where its ink is centred.
  for (const FramebufferText* t : plain) {
    int row = static_cast<int>(dotY(t->Baseline - t->CapHeight / 2) / 4);
    if (row < 0 || row >= rows) continue;
    int len = static_cast<int>(t->Text.size());
    double mid = t->Left <= t->Right ? (t->Left + t->Right + 1) / 2.0 : t->CentreX;
    int col = static_cast<int>(std::lround(dotX(mid) / 2 - len / 2.0));
    for (int k = 0; k < len; k++) {
      int c = col + k;
      if (c < 0 || c >= cols) continue;
      TerminalCell& cell = cells[row * cols + c];
      cell.Ch = Cp437ToUnicode(static_cast<uint8_t>(t->Text[k]));
      if (cell.Ch == 0) cell.Ch = U' ';
      cell.Colour = t->Colour;
    }
  }
  return cells;
}

namespace {
int AppendSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return 0;
}
}  // namespace

std::string FramebufferToSixel(const Framebuffer& fb, int width, int height) {
  width = std::clamp(width, 1, W);
  height = std::clamp(height, 1, H);
  // Scaled down, a pixel takes the brightest colour of its area, so thin strokes never vanish.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint8_t c = fb.Pixels[y * W + x];
      if (!c) continue;
      unsigned char& p = pixels[static_cast<size_t>(y * height / H) * width + x * width / W];
      p = std::max<unsigned char>(p, c & 15);
    }
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendSixel, &out, nullptr))) return "";
  if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_unref(output);
    return "";
  }
  unsigned char palette[16 * 3];
  for (int i = 0; i < 16; i++)
    for (int k = 0; k < 3; k++) palette[i * 3 + k] = PcRgb[i][k];
  sixel_dither_set_palette(dither, palette);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  SIXELSTATUS status = sixel_encode(pixels.data(), width, height, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return "";
  return out;
}

void ShowFramebufferOnTerminal(const Framebuffer& fb, int termRows, int termCols) {
  AskDeviceAttributes();
  if (!(Term.Sixel && ShowSixel(fb, termRows, termCols))) ShowCells(fb, termRows, termCols);
  Term.OnScreen = true;
}

void LeaveFramebufferOnTerminal() {
  if (!Term.OnScreen) return;
  Term.OnScreen = false;
  WriteOut("\x1b[0m\x1b[2J\x1b[H\x1b[?7h");
  // Put the cursor back as curses believes it to be, so that its next change reaches the terminal.
  int was = curs_set(1);
  if (was == 1 || was == ERR)
    WriteOut("\x1b[?25h");
  else
    curs_set(was);
}
