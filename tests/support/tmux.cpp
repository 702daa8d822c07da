#include "tests/support/command.h"
#include "tests/support/tmux.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::atomic<int> Counter{0};


void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string CurrentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

Tmux::Tmux(int cols, int rows) {
  Socket = "vaga-e2e-" + std::to_string(getpid()) + "-" + std::to_string(Counter++);
  char tmpl[] = "/tmp/vaga-e2e-exit-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  ExitFile = tmpl;
  std::remove(ExitFile.c_str());
  // A pane that waits: the program is started into it later, after the options are set. Every
  // wait is bounded, so a server left behind by a crashed test goes away by itself.
  std::string cmd = "tmux -L " + Socket + " -f /dev/null new-session -d -s e2e -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) +
                    " 'sleep 300' 2>&1; echo rc=$?";
  Ok = CommandOutput(cmd).find("rc=0") != std::string::npos;
  if (Ok) {
    SocketPath = Command("display -p '#{socket_path}'");
    while (!SocketPath.empty() && (SocketPath.back() == '\n' || SocketPath.back() == '\r'))
      SocketPath.pop_back();
    Command("set -s escape-time 0");
    Command("set -g status off");
    Command("resize-window -t e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
}

Tmux::~Tmux() {
  CommandOutput("tmux -L " + Socket + " kill-server 2>/dev/null");
  if (!SocketPath.empty()) std::remove(SocketPath.c_str());
  std::remove(ExitFile.c_str());
}

std::string Tmux::Command(const std::string& args) {
  return CommandOutput("tmux -L " + Socket + " " + args + " 2>&1");
}

bool Tmux::Start(const std::string& program, const std::string& dir, const std::string& term,
                 const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  if (!Ok) return false;
  std::string line = "cd " + ShellQuote(dir) + " && env TERM=" + ShellQuote(term);
  for (const std::string& e : extraEnv) line += " " + ShellQuote(e);
  line += " " + ShellQuote(program);
  for (const std::string& a : args) line += " " + ShellQuote(a);
  line += "; echo $? > " + ShellQuote(ExitFile + ".tmp") + " && mv " + ShellQuote(ExitFile + ".tmp") +
          " " + ShellQuote(ExitFile) + "; exec sleep 300";
  std::string out = Command("respawn-pane -k -t e2e " + ShellQuote(line) +
                            "; echo rc=$?");
  return out.find("rc=0") != std::string::npos;
}

void Tmux::Keys(std::initializer_list<std::string> keys) {
  std::string args = "send-keys -t e2e";
  for (const std::string& k : keys) args += " " + ShellQuote(k);
  Command(args);
}

void Tmux::Type(const std::string& text) { Command("send-keys -t e2e -l " + ShellQuote(text)); }

std::string Tmux::Capture(bool colours) {
  Last = CommandOutput("tmux -L " + Socket + " capture-pane -p -N " + (colours ? "-e " : "") +
                  "-t e2e 2>/dev/null");
  return Last;
}

std::string Tmux::Row(int row) {
  std::istringstream in(Capture());
  std::string line;
  for (int i = 1; std::getline(in, line); i++)
    if (i == row) return line;
  return "";
}

bool Tmux::WaitFor(const std::string& text, int timeoutMs, bool colours) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (Capture(colours).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Nap();
  }
}

bool Tmux::WaitGone(const std::string& text, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (Capture().find(text) == std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Nap();
  }
}

bool Tmux::WaitExit(int& code, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::ifstream f(ExitFile);
    if (f >> code) return true;
    if (std::chrono::steady_clock::now() > end) {
      Capture();
      return false;
    }
    Nap();
  }
}

void Tmux::Resize(int cols, int rows) {
  Command("resize-window -t e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}
