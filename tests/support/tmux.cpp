/*
 * Runs a program inside a tmux server of its own, so that tests can send keys, read the screen and
 * get the exit code. The constructor starts a detached session whose pane only waits; Start
 * replaces that pane's process with a shell line that runs the program and then writes its code to
 * ExitFile. The waits poll, either by capturing the pane again or by reading ExitFile. The
 * destructor stops the server and then deals with programs that outlive it.
 */
#include "tests/support/command.h"
#include "tests/support/tmux.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Together with the process id this gives each Tmux object its own socket name, also when test
// processes run side by side.
std::atomic<int> Counter{0};


void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The parent of pid, or -1 when it has ended (a zombie counts as ended). Read with read(2): a
// stream's read of a process that goes meanwhile throws.
pid_t ParentOf(pid_t pid) {
  char path[64], buf[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  std::string stat(buf, static_cast<size_t>(n));
  // The command name stands in parentheses and may itself hold spaces or ")", so the last ")" is
  // the fixed point. In "12 (a) b) S 7" the state is two characters after it and the parent, 7,
  // starts four after it.
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 4 > stat.size() || stat[paren + 2] == 'Z') return -1;
  return static_cast<pid_t>(std::atol(stat.c_str() + paren + 4));
}

// The processes below roots, roots included, that have not ended.
std::vector<pid_t> Below(const std::vector<pid_t>& roots) {
  std::vector<pid_t> found;
  for (pid_t r : roots)
    if (r > 0 && ParentOf(r) >= 0) found.push_back(r);
  std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid > 0) all.push_back({pid, ParentOf(pid)});
    }
    closedir(d);
  }
  // found grows while it is walked, so each child added is later searched for children of its own.
  // The index stays valid when push_back moves the storage, and the find keeps a pid from entering
  // twice.
  for (size_t i = 0; i < found.size(); i++)
    for (const auto& [pid, parent] : all)
      if (parent == found[i] && std::find(found.begin(), found.end(), pid) == found.end()) found.push_back(pid);
  return found;
}

}  // namespace

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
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
  // Only the unique name is wanted here; the file comes back when a program's exit code is moved
  // into place.
  std::remove(ExitFile.c_str());
  // A pane that waits: the program is started into it later, after the options are set. Every
  // wait is bounded, so a server left behind by a crashed test goes away by itself.
  std::string cmd = "tmux -L " + Socket + " -f /dev/null new-session -d -s e2e -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) +
                    " 'sleep 300' 2>&1; echo rc=$?";
  Ok = CommandOutput(cmd).find("rc=0") != std::string::npos;
  if (Ok) {
    SocketPath = Command("display -p '#{socket_path}'");
    // The newline tmux prints must go, or the destructor's remove would look for a file of another
    // name.
    while (!SocketPath.empty() && (SocketPath.back() == '\n' || SocketPath.back() == '\r'))
      SocketPath.pop_back();
    // Without this tmux holds an Escape back for a while, to see whether it begins a longer key
    // sequence.
    Command("set -s escape-time 0");
    Command("set -g status off");
    Command("resize-window -t e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
}

// The server goes, and with it every program its panes ran: they are given two seconds to end on
// the hang-up, then killed, so that no test leaves one running.
// Nothing here may throw out of the destructor: a failure to look only leaves the wait out.
Tmux::~Tmux() {
  std::vector<pid_t> programs;
  try {
    std::vector<pid_t> panes;
    std::istringstream list(Command("list-panes -a -F '#{pane_pid}'"));
    for (std::string line; std::getline(list, line);) {
      char* end = nullptr;
      long pid = std::strtol(line.c_str(), &end, 10);
      if (!line.empty() && *end == '\0' && pid > 0) panes.push_back(static_cast<pid_t>(pid));
    }
    // Collected before the server is killed: a process whose parent has ended gets another parent
    // and could no longer be found from its pane.
    programs = Below(panes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tmux: the panes' programs not found (%s)\n", e.what());
    programs.clear();
  }
  CommandOutput("tmux -L " + Socket + " kill-server 2>/dev/null");
  try {
    // 40 naps of 50 ms make the two seconds; the loop ends early once no program is left.
    for (int i = 0; i < 40 && !programs.empty(); i++) {
      programs.erase(std::remove_if(programs.begin(), programs.end(), [](pid_t p) { return ParentOf(p) < 0; }),
                     programs.end());
      if (!programs.empty()) Nap();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tmux: the wait for the panes' programs failed (%s)\n", e.what());
  }
  for (pid_t p : programs) {
    std::fprintf(stderr, "tmux: pid %d outlived its pane: killed\n", static_cast<int>(p));
    kill(p, SIGKILL);
  }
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
  // The code is written to a temporary file and renamed, so WaitExit cannot read it half written.
  // The sleep keeps the pane open, so the program's last screen can still be captured.
  line += "; echo $? > " + ShellQuote(ExitFile + ".tmp") + " && mv " + ShellQuote(ExitFile + ".tmp") +
          " " + ShellQuote(ExitFile) + "; exec sleep 300";
  // Quoted a second time as a whole: this layer is for the shell that runs tmux, the inner one for
  // the shell in the pane.
  std::string out = Command("respawn-pane -k -t e2e " + ShellQuote(line) +
                            "; echo rc=$?");
  return out.find("rc=0") != std::string::npos;
}

void Tmux::Keys(std::initializer_list<std::string> keys) {
  std::string args = "send-keys -t e2e";
  // Without -l tmux looks each item up as a key name, so "Enter" presses the key; Type would send
  // its five letters.
  for (const std::string& k : keys) args += " " + ShellQuote(k);
  Command(args);
}

void Tmux::Type(const std::string& text) { Command("send-keys -t e2e -l " + ShellQuote(text)); }

std::string Tmux::Capture(bool colours) {
  // -N keeps trailing spaces and -e adds the escape sequences for colours. Errors are dropped so
  // that they do not pass for screen text.
  Last = CommandOutput("tmux -L " + Socket + " capture-pane -p -N " + (colours ? "-e " : "") +
                  "-t e2e 2>/dev/null");
  return Last;
}

std::string Tmux::Row(int row) {
  std::istringstream in(Capture());
  std::string line;
  // Rows count from 1; a row outside the captured lines gives "".
  for (int i = 1; std::getline(in, line); i++)
    if (i == row) return line;
  return "";
}

bool Tmux::WaitFor(const std::string& text, int timeoutMs, bool colours) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Looks before it checks the time, so even a timeout of 0 gets one capture. With colours the
    // escape sequences are part of the text searched.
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
    // Fails while the file does not exist yet, which leads to another nap.
    if (f >> code) return true;
    if (std::chrono::steady_clock::now() > end) {
      // Leaves the screen as it stood at the timeout in Last.
      Capture();
      return false;
    }
    Nap();
  }
}

void Tmux::Resize(int cols, int rows) {
  Command("resize-window -t e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}
