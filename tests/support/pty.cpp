/*
 * Runs a program in a forked child on a pseudo-terminal and collects what it writes by polling
 * Master and appending to Out. Out grows only inside the reading methods, so Type and Wait drain
 * as they go to keep the program from blocking on a full terminal. Pid is positive only while
 * there is a child to reap; Running, Wait and Reap then set it to -1, so that a reused process
 * number is not signalled.
 */
#include "tests/support/pty.h"

#include <poll.h>
#include <pty.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

int MsLeft(std::chrono::steady_clock::time_point end) {
  // Rounds toward zero, so less than a millisecond left counts as none; past the deadline the
  // result goes negative.
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
}

}  // namespace

PtyRun::~PtyRun() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  if (Master >= 0) close(Master);
  if (KeyboardSide >= 0) close(KeyboardSide);
}

bool PtyRun::Start(const std::string& dir) {
  const std::string program = Program.empty() ? VAGA_BIN_DIR "/viewer" : Program;
  int keys = -1;
  if (OwnKeyboard) {
    if (openpty(&KeyboardSide, &keys, nullptr, nullptr, nullptr) != 0) return false;
    termios raw{};
    tcgetattr(keys, &raw);
    cfmakeraw(&raw);  // curses sets up its output terminal; keys must pass this one at once
    tcsetattr(keys, TCSANOW, &raw);
    Keyboard = keys;
  }
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(Rows);
  ws.ws_col = static_cast<unsigned short>(Cols);
  ws.ws_xpixel = static_cast<unsigned short>(XPixels);
  ws.ws_ypixel = static_cast<unsigned short>(YPixels);
  Pid = forkpty(&Master, nullptr, nullptr, &ws);
  if (Pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(98);
    if (Keyboard != -1 && dup2(Keyboard, STDIN_FILENO) < 0) _exit(98);
    const std::string* files[2] = {&OutputFile, &ErrorFile};
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      const std::string& name = *files[fd - STDOUT_FILENO];
      if (name.empty()) continue;
      int f = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (f < 0 || dup2(f, fd) < 0) _exit(98);
    }
    // The standard streams are in place by now, so this drops their originals and the copies
    // inherited from the test. A copy of KeyboardSide left here would keep the keyboard open after
    // CloseKeyboard.
    closefrom(3);
    for (const std::string& e : Env) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (FileLimit != -1) {
      // Set last, so that the opens above are not limited; it holds across execv.
      rlimit lim{static_cast<rlim_t>(FileLimit), static_cast<rlim_t>(FileLimit)};
      setrlimit(RLIMIT_NOFILE, &lim);
    }
    execv(program.c_str(), argv.data());
    _exit(99);
  }
  // The child has its own copy. A Keyboard supplied by the caller leaves keys at -1 and stays open
  // here.
  if (keys >= 0) {
    close(keys);
    Keyboard = -1;
  }
  return Pid > 0;
}

void PtyRun::Drain(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const int left = MsLeft(end);
    if (left <= 0) return;
    pollfd p{Master, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(Master, buf, sizeof buf);
    if (n <= 0) return;
    Out.append(buf, static_cast<size_t>(n));
  }
}

void PtyRun::DrainUntilQuiet(int ms) {
  pollfd p{Master, POLLIN, 0};
  // Each chunk restarts the wait, so a program that writes more often than every ms milliseconds
  // keeps this reading.
  while (poll(&p, 1, ms) > 0) {
    char buf[4096];
    ssize_t n = read(Master, buf, sizeof buf);
    if (n <= 0) break;
    Out.append(buf, static_cast<size_t>(n));
  }
}

bool PtyRun::WaitFor(const std::string& text, size_t from, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Searches before reading, so text already in Out succeeds at once; pass Out.size() as from to
  // wait for new output.
  while (Out.find(text, from) == std::string::npos) {
    const int left = MsLeft(end);
    if (left <= 0) return false;
    pollfd p{Master, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[8192];
    ssize_t n = read(Master, buf, sizeof buf);
    if (n <= 0) return false;
    Out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void PtyRun::Write(const std::string& bytes) { (void)!write(Master, bytes.data(), bytes.size()); }

void PtyRun::Type(const std::string& keys, int ms) {
  // 70 bytes go out as 32, 32 and 6, with 20 ms of reading after each.
  for (size_t at = 0; at < keys.size();) {
    size_t n = std::min<size_t>(keys.size() - at, 32);
    if (write(Master, keys.data() + at, n) != static_cast<ssize_t>(n)) return;
    at += n;
    Drain(20);
  }
  Drain(ms);
}

size_t PtyRun::Count(const std::string& text) const {
  size_t n = 0;
  for (size_t at = Out.find(text); at != std::string::npos; at = Out.find(text, at + 1)) n++;
  return n;
}

bool PtyRun::Running() {
  if (Pid <= 0) return false;
  int status = 0;
  if (waitpid(Pid, &status, WNOHANG) != Pid) return true;
  Pid = -1;
  EndStatus = status;
  return false;
}

int PtyRun::Wait() {
  if (Pid <= 0) return EndStatus != -1 && WIFEXITED(EndStatus) ? WEXITSTATUS(EndStatus) : -1;
  int status = 0;
  // The sleeps alone make 200 times 50 ms, ten seconds; Drain adds up to 50 ms a round while the
  // terminal is open.
  for (int i = 0; i < 200; i++) {
    if (waitpid(Pid, &status, WNOHANG) == Pid) {
      Pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Drain(50);
    usleep(50000);  // the terminal side may already have gone: Drain then returns at once
  }
  kill(Pid, SIGKILL);
  waitpid(Pid, &status, 0);
  Pid = -1;
  return -2;
}

int PtyRun::Reap() {
  // Nothing is read meanwhile, so a program with much output left has to be drained first or it
  // may block.
  int status = 0;
  waitpid(Pid, &status, 0);
  Pid = -1;
  return status;
}

void PtyRun::CloseTerminal() {
  if (Master >= 0) close(Master);
  Master = -1;
}

void PtyRun::CloseKeyboard() {
  if (KeyboardSide >= 0) close(KeyboardSide);
  KeyboardSide = -1;
}
