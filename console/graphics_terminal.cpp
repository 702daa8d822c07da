// Showing the graphics framebuffer on the terminal. Pixels: the drawing is rendered at the window's
// own size in pixels (console/picture.h) and sent as a kitty graphics image or a sixel image.
// Cells: large letters as block strokes, small ones as text. Control sequences are the terminal's
// own terminfo strings; the only others are the graphics a terminal has said it draws and the
// kitty query, which goes only to a terminal that has answered as a VT220 or later (such a
// terminal parses and ignores control strings it does not know).
#include "console/graphics_terminal.h"

#include <curses.h>
#include <poll.h>
#include <sixel/sixel.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "console/graphics.h"
#include "console/palette.h"
#include "console/screen.h"
#include "ground/cp437.h"

// Last: its capability macros would clash with the names of the headers above.
#include <term.h>

namespace {

// The kitty graphics query: a one-pixel image that is checked, not stored.
constexpr const char* KittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// Deletes every kitty image on the screen and frees its data.
constexpr const char* KittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";
// Asks a sixel terminal for the largest image it takes (xterm's graphics attributes).
constexpr const char* SixelGeometryQuery = "\x1b[?2;1;0S";

struct TerminalState {
  bool Asked = false;       // the start-up query has been made
  TerminalAnswers Answers;  // what came back within its wait
  bool OnScreen = false;    // something of ours is on the terminal
  bool KittyShown = false;  // a kitty image is among it
  bool Unwrapped = false;   // autowrap is off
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

// The terminal's terminfo strings.

const char* Cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s && s != reinterpret_cast<const char*>(-1) ? s : nullptr;
}

bool Flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

int Colours() {
  if (!Cap("setaf")) return 0;
  return std::max(0, tigetnum(const_cast<char*>("colors")));
}

std::string* Sink = nullptr;
int SinkChar(int c) {
  Sink->push_back(static_cast<char>(c));
  return c;
}

// Appends a terminfo string (its padding done the terminal's way); nothing when it is missing.
void Put(std::string& out, const char* s) {
  if (!s) return;
  Sink = &out;
  tputs(s, 1, SinkChar);
  Sink = nullptr;
}

void MoveTo(std::string& out, int row, int col) {
  if (const char* cup = Cap("cup")) Put(out, tiparm(cup, row, col));
}

// Attributes off, then black behind and colour in front (or bold for a bright colour on a terminal
// of eight); on a terminal without colours, bold for any ink.
void InkColour(std::string& out, uint8_t colour) {
  Put(out, Cap("sgr0"));
  const int colours = Colours();
  if (colours < 8) {
    if (colour != 0) Put(out, Cap("bold"));
    return;
  }
  const char* setab = Cap("setab");
  const char* setaf = Cap("setaf");
  const int c = colour & 15;
  if (colours >= 256) {
    if (setab) Put(out, tiparm(setab, Xterm256[0]));
    Put(out, tiparm(setaf, Xterm256[c]));
  } else if (colours >= 16) {
    if (setab) Put(out, tiparm(setab, 0));
    Put(out, tiparm(setaf, AnsiOfPc[c & 7] + (c & 8)));
  } else {
    if (setab) Put(out, tiparm(setab, 0));
    Put(out, tiparm(setaf, AnsiOfPc[c & 7]));
    if (c & 8) Put(out, Cap("bold"));
  }
}

// The start of every drawing: cursor hidden, autowrap off where it can be, the whole terminal
// blank (black where the terminal has colours: cleared so where it keeps the background colour,
// else written over with blanks).
void Begin(std::string& out, int rows, int cols) {
  Put(out, Cap("civis"));
  if (Cap("rmam") && Cap("smam")) {
    Put(out, Cap("rmam"));
    Term.Unwrapped = true;
  }
  InkColour(out, 0);
  Put(out, Cap("clear"));
  if (Colours() >= 8 && !Flag("bce")) {
    for (int r = 0; r < rows; r++) {
      MoveTo(out, r, 0);
      out.append(static_cast<size_t>(cols - (r == rows - 1 && !Term.Unwrapped ? 1 : 0)), ' ');
    }
  }
}

// The start-up query.

// Asks, then reads answers until a device attributes reply ends them or the wait runs out (waitMs
// for the first byte of a reply, twice that in all). Bytes that are not replies join rest. False
// when the wait ran out: then everything read joins rest and answers stay as they were.
bool AskRound(const std::string& question, int waitMs, TerminalAnswers& answers,
              std::string& rest) {
  WriteOut(question);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string got;
  while (true) {
    const bool started = got.find('\x1b') != std::string::npos;
    auto limit = start + std::chrono::milliseconds(started ? 2 * waitMs : waitMs);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    std::string others;
    if (ParseTerminalAnswers(got, answers, others)) {
      rest += others;
      return true;
    }
  }
  rest += got;
  return false;
}

void AskTerminal() {
  if (Term.Asked) return;
  Term.Asked = true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  const char* u9 = Cap("u9");  // terminfo's way to ask for the device attributes
  if (!u9) return;
  std::string ask;
  Put(ask, u9);
  TerminalAnswers answers;
  std::string rest;
  if (AskRound(ask, 500, answers, rest) && answers.Class >= 62) {
    std::string more = KittyQuery;
    if (answers.Sixel) more += SixelGeometryQuery;
    AskRound(more + ask, 250, answers, rest);
  }
  Term.Answers = answers;
  // ungetch pushes to the front: hand the keys back last first, so they come out in order.
  for (size_t i = rest.size(); i-- > 0;) ungetch(static_cast<unsigned char>(rest[i]));
}

// The three ways of showing.

void ShowCells(const Framebuffer& fb, int rows, int cols) {
  const char* term = termname();
  // The Linux console's fonts hold the PC's characters, which have the half blocks only.
  const CellBlocks blocks =
      term && std::strncmp(term, "linux", 5) == 0 ? CellBlocks::HalfBlocks : CellBlocks::Quadrants;
  std::vector<TerminalCell> cells = FramebufferToCells(fb, rows, cols, blocks);
  std::string out;
  Begin(out, rows, cols);
  int current = 0;
  for (int r = 0; r < rows; r++) {
    MoveTo(out, r, 0);
    for (int c = 0; c < cols; c++) {
      // A terminal that wraps would scroll after its last cell: that one stays blank.
      if (r == rows - 1 && c == cols - 1 && !Term.Unwrapped && Flag("am")) break;
      const TerminalCell& cell = cells[static_cast<size_t>(r) * cols + c];
      // A blank looks the same in any foreground colour: no change of colour for it.
      if (cell.Ch != U' ' && cell.Colour != current) {
        InkColour(out, cell.Colour);
        current = cell.Colour;
      }
      AppendUtf8(out, cell.Ch);
    }
  }
  Put(out, Cap("sgr0"));
  WriteOut(out);
}

// The window's text area in pixels and a cell's size, from the terminal; false when it does not
// tell them.
bool PixelSize(int rows, int cols, int& cellW, int& cellH) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0 ||
      rows < 2 || cols < 1)
    return false;
  // Some terminals count their border in: whole pixels a cell, rounded down.
  cellW = ws.ws_xpixel / cols;
  cellH = ws.ws_ypixel / rows;
  return cellW > 0 && cellH > 0;
}

// A canvas of at most MaxCanvas pixels each way, whatever size the terminal claims (placed in the
// middle of a window larger than that).
constexpr int MaxCanvas = 4096;
Picture Canvas(const Framebuffer& fb, int width, int height) {
  return RenderPicture(fb, std::min(width, MaxCanvas), std::min(height, MaxCanvas));
}

bool ShowKitty(const Framebuffer& fb, int rows, int cols) {
  int cellW, cellH;
  if (!PixelSize(rows, cols, cellW, cellH)) return false;
  const Picture picture = Canvas(fb, cellW * cols, cellH * rows);
  std::string image = PictureToKitty(picture);
  if (image.empty()) return false;
  std::string out;
  if (Term.KittyShown) out += KittyDeleteAll;
  Begin(out, rows, cols);
  MoveTo(out, (cellH * rows - picture.Height) / 2 / cellH,
         (cellW * cols - picture.Width) / 2 / cellW);
  WriteOut(out + image);
  Term.KittyShown = true;
  return true;
}

bool ShowSixel(const Framebuffer& fb, int rows, int cols) {
  int cellW, cellH;
  if (!PixelSize(rows, cols, cellW, cellH)) return false;
  // A sixel image that reaches the last row scrolls the screen on most terminals: it stays free.
  int w = std::min(cellW * cols, MaxCanvas), h = std::min(cellH * (rows - 1), MaxCanvas);
  if (Term.Answers.SixelMaxWidth > 0) w = std::min(w, Term.Answers.SixelMaxWidth);
  if (Term.Answers.SixelMaxHeight > 0) h = std::min(h, Term.Answers.SixelMaxHeight);
  std::string image = PictureToSixel(RenderPicture(fb, w, h));
  if (image.empty()) return false;
  std::string out;
  Begin(out, rows, cols);
  MoveTo(out, (cellH * (rows - 1) - h) / 2 / cellH, (cellW * cols - w) / 2 / cellW);
  WriteOut(out + image);
  return true;
}

int AppendSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return 0;
}

std::string Base64(const unsigned char* p, size_t n) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const unsigned v =
        (p[i] << 16) | ((i + 1 < n ? p[i + 1] : 0) << 8) | (i + 2 < n ? p[i + 2] : 0);
    out += Digits[(v >> 18) & 63];
    out += Digits[(v >> 12) & 63];
    out += i + 1 < n ? Digits[(v >> 6) & 63] : '=';
    out += i + 2 < n ? Digits[v & 63] : '=';
  }
  return out;
}

// The numbers of a reply's parameter list ("62;4;22"), empty ones as 0.
std::vector<int> Numbers(const std::string& s) {
  std::vector<int> out;
  size_t p = 0;
  while (p <= s.size()) {
    size_t q = s.find(';', p);
    if (q == std::string::npos) q = s.size();
    out.push_back(q > p ? std::atoi(s.substr(p, std::min<size_t>(q - p, 9)).c_str()) : 0);
    p = q + 1;
  }
  return out;
}

}  // namespace

bool ParseTerminalAnswers(const std::string& input, TerminalAnswers& answers, std::string& rest) {
  TerminalAnswers found = answers;
  std::string others;
  size_t i = 0;
  while (i < input.size()) {
    if (input.compare(i, 3, "\x1b[?") == 0) {
      size_t end = i + 3;
      while (end < input.size() &&
             (std::isdigit(static_cast<unsigned char>(input[end])) || input[end] == ';'))
        end++;
      if (end < input.size() && (input[end] == 'c' || input[end] == 'S')) {
        const std::vector<int> n = Numbers(input.substr(i + 3, end - i - 3));
        if (input[end] == 'S') {
          if (n.size() >= 4 && n[0] == 2 && n[1] == 0) {
            found.SixelMaxWidth = n[2];
            found.SixelMaxHeight = n[3];
          }
        } else {
          found.DeviceAttributes = true;
          found.Class = n[0];
          found.Sixel = std::find(n.begin() + 1, n.end(), 4) != n.end();
          answers = found;
          rest = others + input.substr(end + 1);
          return true;
        }
        i = end + 1;
        continue;
      }
    }
    if (input.compare(i, 3, "\x1b_G") == 0) {
      size_t end = input.find("\x1b\\", i + 3);
      if (end != std::string::npos) {
        const std::string body = input.substr(i + 3, end - i - 3);
        const size_t keysEnd = body.find(';');
        if (body.rfind("i=31", 0) == 0 && keysEnd != std::string::npos &&
            body.substr(keysEnd + 1) == "OK")
          found.Kitty = true;
        i = end + 2;
        continue;
      }
    }
    others += input[i++];
  }
  return false;
}

std::string PictureToSixel(const Picture& picture) {
  if (picture.Width <= 0 || picture.Height <= 0) return "";
  std::vector<unsigned char> pixels(picture.Pixels.begin(), picture.Pixels.end());
  for (unsigned char& p : pixels) p &= 15;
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
  SIXELSTATUS status =
      sixel_encode(pixels.data(), picture.Width, picture.Height, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return "";
  return out;
}

std::string PictureToKitty(const Picture& picture) {
  if (picture.Width <= 0 || picture.Height <= 0) return "";
  std::vector<unsigned char> rgb(picture.Pixels.size() * 3);
  for (size_t i = 0; i < picture.Pixels.size(); i++)
    std::memcpy(&rgb[i * 3], PcRgb[picture.Pixels[i] & 15], 3);
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 6) != Z_OK)
    return "";
  const std::string data = Base64(packed.data(), packedSize);
  constexpr size_t Chunk = 4096;
  std::string out;
  for (size_t at = 0; at < data.size() || at == 0; at += Chunk) {
    const bool more = at + Chunk < data.size();
    out += "\x1b_G";
    if (at == 0)
      out += "a=T,f=24,s=" + std::to_string(picture.Width) +
             ",v=" + std::to_string(picture.Height) + ",o=z,C=1,q=2,";
    out += more ? "m=1;" : "m=0;";
    out += data.substr(at, Chunk);
    out += "\x1b\\";
  }
  return out;
}

void ShowFramebufferOnTerminal(const Framebuffer& fb, int termRows, int termCols) {
  if (!Cap("cup") || termRows < 1 || termCols < 1) return;  // no way to place anything
  AskTerminal();
  bool shown = false;
  if (Term.Answers.Kitty) shown = ShowKitty(fb, termRows, termCols);
  if (!shown && Term.Answers.Sixel) shown = ShowSixel(fb, termRows, termCols);
  if (!shown) ShowCells(fb, termRows, termCols);
  Term.OnScreen = true;
}

void LeaveFramebufferOnTerminal() {
  if (!Term.OnScreen) return;
  Term.OnScreen = false;
  std::string out;
  if (Term.KittyShown) out += KittyDeleteAll;
  Term.KittyShown = false;
  Put(out, Cap("sgr0"));
  Put(out, Cap("clear"));
  if (Term.Unwrapped) Put(out, Cap("smam"));
  Term.Unwrapped = false;
  WriteOut(out);
  // Put the cursor back as curses believes it to be, so that its next change reaches the terminal.
  int was = curs_set(1);
  if (was == 1 || was == ERR) {
    std::string show;
    Put(show, Cap("cnorm"));
    WriteOut(show);
  } else {
    curs_set(was);
  }
}
