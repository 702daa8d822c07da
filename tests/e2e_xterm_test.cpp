// The splash in a real terminal that draws sixel graphics: xterm as a VT340 on a virtual X server
// (Xvfb), the viewer inside it, the window photographed (xwd, read through netpbm's xwdtopnm).
// The graphics screen must cover the window and the motto span at least half its width, drawn
// in fine strokes (pixels, not cells). Skipped only where Xvfb cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/tmux.h"

namespace {

const std::string ViewerBin = VAGA_BIN_DIR "/viewer";
const std::string ArchiveDir = VAGA_ARCHIVE_DIR;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A child process of the test, killed and reaped when the object goes.
struct Child {
  pid_t Pid = -1;
  ~Child() { Stop(); }
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(Pid, nullptr, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(Pid, nullptr, WNOHANG) == 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    Pid = -1;
  }
};

// Starts Xvfb on a display number of its own choosing; false (with the reason) when it cannot.
bool StartXvfb(Child& server, std::string& display, std::string& why) {
  if (!OnPath("Xvfb")) {
    why = "Xvfb is not installed (make deps installs xvfb)";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    why = "no pipe";
    return false;
  }
  server.Pid = fork();
  if (server.Pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    why = "Xvfb did not come up within 10 s";
    server.Stop();
    return false;
  }
  display = ":" + number.substr(0, number.find('\n'));
  return true;
}

// The output of a shell command (its standard error dropped).
std::string Output(const std::string& command) { return CommandOutput(command + " 2>/dev/null"); }

struct Shot {
  int Width = 0, Height = 0;
  std::vector<unsigned char> Rgb;
  const unsigned char* At(int x, int y) const {
    return &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
  }
};

// A binary PPM (P6, maxval 255) as xwdtopnm writes it for a 24-bit window.
bool ParsePpm(const std::string& data, Shot& shot) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> shot.Width >> shot.Height >> maxval;
  if (magic != "P6" || maxval != 255 || shot.Width <= 0 || shot.Height <= 0) return false;
  in.get();
  shot.Rgb.resize(static_cast<size_t>(shot.Width) * shot.Height * 3);
  in.read(reinterpret_cast<char*>(shot.Rgb.data()), static_cast<std::streamsize>(shot.Rgb.size()));
  return in.gcount() == static_cast<std::streamsize>(shot.Rgb.size());
}

// The terminal's own background, set on its command line, and the splash's ink (white on a
// CGA-sized window, green on a VGA-sized one).
bool IsBackground(const unsigned char* p) { return p[0] == 0x80 && p[1] == 0x80 && p[2] == 0x80; }
bool IsInk(const unsigned char* p) {
  return (p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0) || (p[1] > 0x90 && p[0] < 0x40 && p[2] < 0x40);
}

TEST(XtermE2E, SixelSplashCoversTheWindowWithTheMottoAcrossHalfOfIt) {
  for (const char* tool : {"xterm", "xwd", "xwdtopnm"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is missing: make deps installs it";
  Child server;
  std::string display, why;
  if (!StartXvfb(server, display, why)) GTEST_SKIP() << "Xvfb cannot start here: " << why;

  const std::string idFile = CurrentDir() + "/windowid";
  std::remove(idFile.c_str());
  Child terminal;
  terminal.Pid = fork();
  if (terminal.Pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // 100x37 cells of the default 6x13 font: 600x481 pixels, near the screen's 4:3.
    const std::string inside = "echo $WINDOWID > " + ShellQuote(idFile) + "; cd " +
                               ShellQuote(ArchiveDir) + " && exec " + ShellQuote(ViewerBin);
    execlp("xterm", "xterm", "-ti", "vt340", "-geometry", "100x37", "-bg", "rgb:80/80/80", "-fg",
           "white", "-e", "sh", "-c", inside.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // Photograph the window until the motto is on it.
  Shot shot;
  std::string window;
  long ink = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (window.empty()) {
      std::ifstream f(idFile);
      std::getline(f, window);
      continue;
    }
    const std::string ppm =
        Output("xwd -silent -display " + display + " -id " + window + " | xwdtopnm");
    if (!ParsePpm(ppm, shot)) continue;
    ink = 0;
    for (int y = 0; y < shot.Height; y++)
      for (int x = 0; x < shot.Width; x++) ink += IsInk(shot.At(x, y));
    if (ink > 500) break;
  }
  ASSERT_FALSE(window.empty()) << "xterm did not start";
  ASSERT_GT(shot.Width, 400);
  ASSERT_GT(ink, 500) << "no motto in the window";

  long covered = 0;
  int left = shot.Width, right = -1, top = shot.Height, bottom = -1;
  for (int y = 0; y < shot.Height; y++)
    for (int x = 0; x < shot.Width; x++) {
      const unsigned char* p = shot.At(x, y);
      covered += !IsBackground(p);
      if (IsInk(p)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  const double area = static_cast<double>(shot.Width) * shot.Height;
  EXPECT_GE(covered / area, 0.90) << covered << " of " << area << " pixels";
  EXPECT_GE(right - left + 1, shot.Width / 2) << left << ".." << right << " of " << shot.Width;
  EXPECT_NEAR((left + right + 1) / 2.0, shot.Width / 2.0, shot.Width * 0.03);
  // Fine strokes, not cell blocks: the first line is about 31 pixels of the 480 high (capital top
  // to descender), so its ink is under a tenth of the window high; in 13-pixel cells block letters
  // would stand eight rows, 104 pixels.
  int firstLineBottom = top;
  for (int y = top; y <= bottom; y++) {
    bool any = false;
    for (int x = left; x <= right && !any; x++) any = IsInk(shot.At(x, y));
    if (!any) break;
    firstLineBottom = y;
  }
  EXPECT_LT(firstLineBottom - top + 1, shot.Height / 10) << top << ".." << firstLineBottom;
  terminal.Stop();
}

}  // namespace
