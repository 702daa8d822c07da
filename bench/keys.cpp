// Key timings of the real viewer through a pseudo-terminal. The viewer is started on a pty of 80x25
// whose master side this module reads; the device attributes query the viewer sends at start is
// answered as a VT100 answers it (so the splash is drawn in cells). A key's time runs from the write
// of its bytes to the last byte the viewer writes in answer, once nothing more has come for a quiet
// spell: the screen has settled. The pty's own round trip is a few microseconds.
#include "bench/keys.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

constexpr int QuietMs = 100;         // nothing for this long after a key's last byte: settled
constexpr int FirstByteMs = 5000;    // a key that gets no answer at all within this is a failure
constexpr int EscapeDelayMs = 25;    // the viewer's default, as ESCDELAY is unset
constexpr int SplashRuns = 7;        // starts timed to the splash (the median is the figure)
constexpr int CollegaRuns = 5;
constexpr int Samples = 15;          // keys timed of each kind
constexpr int EntryPageTurns = 10;
constexpr int CompletionRuns = 200;  // --complete runs timed   // "Zorn" has 300 lines: 15 pages of 21 rows
// Ctrl-C before the change, measured once: the siren noticed it at the end of its sweep, the
// countdown at its end, when a key was next read (each depends on when the key came).
constexpr double BeforeSirenBreakMs = 2817.5, BeforeCountdownBreakMs = 8350.9;
constexpr const char* SearchBoxKey = "F7 on the page (the search box opens)";
constexpr const char* HistoryBackKey = "Left on the page (back in the history)";
constexpr const char* HistoryForwardKey = "Right on the page (forward in the history)";
constexpr const char* DeviceAttributesQuery = "\033[c";
constexpr const char* Vt100Answer = "\033[?1;2c";

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct Pty {
  int Fd = -1;
  pid_t Pid = -1;
  bool Gone = false;     // the viewer closed its side (it ended)
  std::string Seen;      // what the viewer wrote since the last Send
  size_t Answered = 0;   // Seen up to here has had its queries answered
};

bool Spawn(Pty& p, const std::string& viewer, const std::string& dir) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&p.Fd, nullptr, nullptr, &ws);
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    for (const char* v : {"SDL_AUDIODRIVER", "VAGAPEDIA_SOUND", "ESCDELAY", "TMUX", "VAGAPEDIA_DIR"}) unsetenv(v);
    execl(viewer.c_str(), viewer.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  p.Pid = pid;
  fcntl(p.Fd, F_SETFL, fcntl(p.Fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// Reads what the viewer wrote within timeoutMs, stamping lastNs at each read; answers its queries.
void Pump(Pty& p, int timeoutMs, int64_t& lastNs) {
  pollfd f{p.Fd, POLLIN, 0};
  if (poll(&f, 1, std::max(timeoutMs, 0)) <= 0) return;
  char buf[1 << 16];
  ssize_t n = read(p.Fd, buf, sizeof buf);
  if (n <= 0) {
    p.Gone = true;
    return;
  }
  lastNs = NowNs();
  p.Seen.append(buf, static_cast<size_t>(n));
  for (size_t at; (at = p.Seen.find(DeviceAttributesQuery, p.Answered)) != std::string::npos;) {
    if (write(p.Fd, Vt100Answer, std::strlen(Vt100Answer)) < 0) p.Gone = true;
    p.Answered = at + std::strlen(DeviceAttributesQuery);
  }
}

// Milliseconds from sentNs to the last byte of the answer, once quietMs have passed without more;
// -1 when nothing came within firstMs or the viewer ended.
double Settle(Pty& p, int64_t sentNs, int quietMs = QuietMs, int firstMs = FirstByteMs) {
  int64_t last = 0;
  while (last == 0) {
    const int64_t left = sentNs + int64_t{firstMs} * 1000000 - NowNs();
    if (left <= 0 || p.Gone) return -1;
    Pump(p, static_cast<int>(left / 1000000) + 1, last);
  }
  while (!p.Gone) {
    const int64_t left = last + int64_t{quietMs} * 1000000 - NowNs();
    if (left <= 0) break;
    Pump(p, static_cast<int>(left / 1000000) + 1, last);
  }
  return static_cast<double>(last - sentNs) / 1e6;
}

int64_t Send(Pty& p, const std::string& keys) {
  p.Seen.clear();
  p.Answered = 0;
  const int64_t at = NowNs();
  if (write(p.Fd, keys.data(), keys.size()) < 0) p.Gone = true;
  return at;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void AddSample(KeyRun& run, const std::string& name, double ms) {
  auto f = std::find_if(run.Keys.begin(), run.Keys.end(), [&](const KeyFigure& k) { return k.Name == name; });
  if (f == run.Keys.end()) f = run.Keys.insert(run.Keys.end(), KeyFigure{name, {}});
  f->Ms.push_back(ms);
}

// One timed key of a figure; false (with run.Error) when the viewer gave no answer.
bool TimeKey(Pty& p, KeyRun& run, const std::string& name, const std::string& keys) {
  const double ms = Settle(p, Send(p, keys));
  if (ms < 0) {
    run.Error = "no answer to " + name;
    return false;
  }
  AddSample(run, name, ms);
  return true;
}

// A step on the way (not timed): false when it got no answer.
bool Step(Pty& p, KeyRun& run, const std::string& keys, const char* what, int quietMs = 300) {
  if (Settle(p, Send(p, keys), quietMs) >= 0) return true;
  run.Error = std::string("no answer to ") + what;
  return false;
}

// A lookup may show the network message and its ten-second countdown: waits until it has gone.
void OutwaitNetworkMessage(Pty& p) {
  if (p.Seen.find("Messaggio Iperonda") == std::string::npos) return;
  while (!p.Gone && Settle(p, NowNs(), 1500, 1500) >= 0) {
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Ctrl-C: the milliseconds until the viewer has ended (its output read meanwhile, so that it never
// waits to write), or -1 when it did not end within 15 s or ended with another code than 130.
double TimeBreak(Pty& p) {
  const int64_t sent = Send(p, "\x03");
  int64_t last = 0;
  while (NowNs() - sent < int64_t{15000} * 1000000) {
    int status = 0;
    if (waitpid(p.Pid, &status, WNOHANG) == p.Pid) {
      const double ms = static_cast<double>(NowNs() - sent) / 1e6;
      p.Pid = -1;
      return WIFEXITED(status) && WEXITSTATUS(status) == 130 ? ms : -1;
    }
    Pump(p, 0, last);
    usleep(100);
  }
  return -1;
}

// From the entry page: titles read from the index until a lookup shows the network message (one
// in twenty), then Ctrl-C in its countdown.
bool BreakTheCountdown(Pty& p, KeyRun& run) {
  for (int i = 0; i < 400; ++i) {
    if (!Step(p, run, "\r", "the index", 200)) return false;
    if (Settle(p, Send(p, "\r"), 200) < 0) {
      run.Error = "no answer to a lookup";
      return false;
    }
    if (p.Seen.find("Messaggio Iperonda") == std::string::npos) continue;
    usleep(1500 * 1000);  // inside the countdown
    run.BreakCountdownMs = TimeBreak(p);
    if (run.BreakCountdownMs < 0) run.Error = "Ctrl-C in the countdown: no end with 130 within 15 s";
    return run.BreakCountdownMs >= 0;
  }
  run.Error = "the network message never came";
  return false;
}

// From the menu bar: the boss notice, its siren sweeping, then Ctrl-C.
bool BreakTheSiren(Pty& p, KeyRun& run) {
  if (!Step(p, run, "o", "Opzioni") || !Step(p, run, "h", "the boss notice")) return false;
  usleep(300 * 1000);
  run.BreakSirenMs = TimeBreak(p);
  if (run.BreakSirenMs < 0) run.Error = "Ctrl-C in the siren: no end with 130 within 15 s";
  return run.BreakSirenMs >= 0;
}

bool Drive(Pty& p, KeyRun& run, int samples) {
  const std::string down = "\033OB", pgdn = "\033[6~", pgup = "\033[5~", esc = "\033", f7 = "\033[18~";
  const std::string left = "\033OD", right = "\033OC";
  if (!Step(p, run, " ", "the first splash screen") || !Step(p, run, " ", "the second splash screen"))
    return false;
  run.RssBeforeKb = ResidentKb(p.Pid);
  for (int i = 0; i < CollegaRuns; ++i) {  // a repeated "Collega" frees the list and reads it again
    if (!Step(p, run, "a", "Archivio")) return false;
    run.CollegaMs.push_back(Settle(p, Send(p, "c"), 200, 20000));
    if (run.CollegaMs.back() < 0) {
      run.Error = "no answer to Collega";
      return false;
    }
    if (i == 0) run.RssAfterKb = ResidentKb(p.Pid);
  }
  if (!Step(p, run, "c", "Consulta") || !Step(p, run, "c", "Consulta Vagapedia") ||
      !Step(p, run, "Zorn\r", "the title Zorn", 500))
    return false;
  OutwaitNetworkMessage(p);
  const int pages = std::min(samples, EntryPageTurns);  // the last page's PgDn would beep
  for (int i = 0; i < pages; ++i)
    if (!TimeKey(p, run, "entry PgDn", pgdn)) return false;
  for (int i = 0; i < pages; ++i)
    if (!TimeKey(p, run, "entry PgUp", pgup)) return false;
  if (!Step(p, run, "\r", "the index")) return false;
  for (int i = 0; i < samples; ++i)
    if (!TimeKey(p, run, "index Down", down)) return false;
  for (int i = 0; i < samples; ++i)
    if (!TimeKey(p, run, "index PgDn", pgdn)) return false;
  for (int i = 0; i < samples; ++i)
    if (!TimeKey(p, run, "index PgUp", pgup)) return false;
  for (int i = 0; i < samples; ++i)
    for (const char* letter : {"Z", "A", "M"})
      if (!TimeKey(p, run, std::string("index letter ") + letter, letter)) return false;
  for (int i = 0; i < samples; ++i) {
    if (!TimeKey(p, run, "Esc (index to page)", esc)) return false;
    if (i + 1 < samples && !Step(p, run, "\r", "the index")) return false;
  }
  // F7 on the page opens the search box, which Esc closes; a viewer without it does nothing.
  for (int i = 0; i < samples; ++i) {
    const double ms = Settle(p, Send(p, f7));
    if (ms < 0) break;
    AddSample(run, SearchBoxKey, ms);
    if (!Step(p, run, esc, "the search box")) return false;
  }
  // The reading history: two more titles read from the index, then Left and Right between the
  // last two places (each a lookup again: a sample that drew the network message is left out). A
  // viewer without a history does nothing.
  for (int i = 0; i < 2; ++i)
    if (!Step(p, run, "\r", "the index", 200) || !Step(p, run, "\r", "a title of the index", 200)) return false;
  OutwaitNetworkMessage(p);
  for (int i = 0; i < samples; ++i) {
    bool answered = true;
    for (const char* name : {HistoryBackKey, HistoryForwardKey}) {
      const double ms = Settle(p, Send(p, name == HistoryBackKey ? left : right));
      if (ms < 0) {
        answered = false;
        break;
      }
      if (p.Seen.find("Messaggio Iperonda") != std::string::npos)
        OutwaitNetworkMessage(p);
      else
        AddSample(run, name, ms);
    }
    if (!answered) break;
  }
  return BreakTheCountdown(p, run);
}

std::pair<double, double> MedianAndWorst(const std::vector<double>& v) {
  return {Median(v), v.empty() ? 0 : *std::max_element(v.begin(), v.end())};
}

std::string Ms(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.2f ms" : "%.1f ms", v);
  return buf;
}

std::string Ms(const std::pair<double, double>& v) { return Ms(v.first) + " / " + Ms(v.second); }

// Starts the viewer; the milliseconds to its settled splash, or -1. The viewer stays running.
double StartToSplash(Pty& p, const std::string& viewer, const std::string& guideDir) {
  const int64_t start = NowNs();
  if (!Spawn(p, viewer, guideDir)) return -1;
  return Settle(p, start, 500, 10000);
}

void Stop(Pty& p) {
  if (p.Pid > 0) {
    kill(p.Pid, SIGTERM);
    int status = 0;
    waitpid(p.Pid, &status, 0);
  }
  if (p.Fd >= 0) close(p.Fd);
  p = Pty{};
}

const char* const TimedKeys[] = {"index Down",     "index PgDn",     "index PgUp", "index letter A",
                                 "index letter M", "index letter Z", "entry PgDn", "entry PgUp"};
const char* const EscKey = "Esc (index to page)";

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

KeyRun TimeViewerKeys(const std::string& viewer, const std::string& guideDir, int samples) {
  KeyRun run;
  for (int i = 0; i < SplashRuns; ++i) {
    Pty p;
    run.StartToSplashMs.push_back(StartToSplash(p, viewer, guideDir));
    Stop(p);
    if (run.StartToSplashMs.back() < 0) {
      run.Error = "no splash from " + viewer;
      return run;
    }
  }
  Pty p;
  if (StartToSplash(p, viewer, guideDir) < 0)
    run.Error = "no splash from " + viewer;
  else
    run.Ok = Drive(p, run, samples);
  Stop(p);
  if (!run.Ok) return run;
  if (StartToSplash(p, viewer, guideDir) < 0 || !Step(p, run, " ", "the first splash screen") ||
      !Step(p, run, " ", "the second splash screen") || !BreakTheSiren(p, run))
    run.Ok = false;
  Stop(p);
  return run;
}

KeyColumn Summarise(const KeyRun& run, const std::string& name) {
  KeyColumn c;
  c.Name = name;
  c.Ok = run.Ok;
  c.Error = run.Error;
  c.StartToSplashMs = MedianAndWorst(run.StartToSplashMs);
  for (double v : run.StartToSplashMs) c.StartToSplashMeanMs += v / static_cast<double>(run.StartToSplashMs.size());
  c.CollegaMs = MedianAndWorst(run.CollegaMs);
  c.RssBeforeKb = run.RssBeforeKb;
  c.RssAfterKb = run.RssAfterKb;
  c.BreakSirenMs = run.BreakSirenMs;
  c.BreakCountdownMs = run.BreakCountdownMs;
  for (const KeyFigure& f : run.Keys)
    if (!f.Ms.empty()) c.Keys[f.Name] = MedianAndWorst(f.Ms);
  return c;
}

KeyColumn RecordedBefore() {
  KeyColumn c;
  c.Name = "before (main 5709b50)";
  c.Ok = true;
  c.StartToSplashMs = {18.6, 116.1};  // 13-19 ms, or 112-122 ms in two or three starts of seven
  c.StartToSplashMeanMs = 57.1;
  c.CollegaMs = {258.6, 321.0};
  c.RssBeforeKb = 11.8 * 1024;
  c.RssAfterKb = 120.3 * 1024;
  c.Keys = {{"index Down", {0.56, 0.65}},     {"index PgDn", {0.62, 0.83}},     {"index PgUp", {0.73, 0.79}},
            {"index letter A", {0.71, 0.92}}, {"index letter M", {9.37, 11.1}}, {"index letter Z", {18.8, 19.7}},
            {"entry PgDn", {0.30, 3.93}},     {"entry PgUp", {0.72, 0.84}},     {EscKey, {25.9, 26.0}}};
  c.BreakSirenMs = BeforeSirenBreakMs;
  c.BreakCountdownMs = BeforeCountdownBreakMs;
  return c;
}

std::string KeyTable(const std::vector<KeyColumn>& columns) {
  std::ostringstream out;
  out << "| figure (1,000,000 titles, 80x25 pty; median / worst) |";
  for (const KeyColumn& c : columns) out << " " << c.Name << " |";
  out << " limit |\n|---|";
  for (size_t i = 0; i < columns.size(); ++i) out << "---|";
  out << "---|\n";
  auto row = [&](const std::string& label, const std::string& limit, auto cell) {
    out << "| " << label << " |";
    for (const KeyColumn& c : columns) out << " " << (c.Ok ? cell(c) : std::string("failed")) << " |";
    out << " " << limit << " |\n";
  };
  auto mb = [](long kb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", kb / 1024.0);
    return std::string(buf);
  };
  row("start to splash (7 starts; mean, then median / worst)", "shorter by the sound probe",
      [](const KeyColumn& c) { return Ms(c.StartToSplashMeanMs) + "; " + Ms(c.StartToSplashMs); });
  row("Collega (5 times)", "150 ms", [](const KeyColumn& c) { return Ms(c.CollegaMs); });
  row("resident after Collega (before it)", "70 MB",
      [&](const KeyColumn& c) { return mb(c.RssAfterKb) + " (" + mb(c.RssBeforeKb) + ")"; });
  auto key = [](const char* name) {
    return [name](const KeyColumn& c) {
      auto it = c.Keys.find(name);
      return it == c.Keys.end() ? std::string("-") : Ms(it->second);
    };
  };
  for (const char* name : TimedKeys) row(name, "16 ms", key(name));
  row(SearchBoxKey, "16 ms", key(SearchBoxKey));
  row(HistoryBackKey, "16 ms", key(HistoryBackKey));
  row(HistoryForwardKey, "16 ms", key(HistoryForwardKey));
  row(EscKey, std::to_string(EscapeDelayMs + 5) + " ms (escape delay + 5)", key(EscKey));
  row("Ctrl-C during the siren, to the end (130)", "100 ms", [](const KeyColumn& c) { return Ms(c.BreakSirenMs); });
  row("Ctrl-C during the network countdown, to the end (130)", "100 ms",
      [](const KeyColumn& c) { return Ms(c.BreakCountdownMs); });
  for (const KeyColumn& c : columns)
    if (!c.Error.empty()) out << "\n" << c.Name << ": " << c.Error << "\n";
  return out.str();
}

CompletionRun TimeCompletion(const std::string& viewer, const std::string& guideDir, int runs) {
  // The prefixes a reader types: nothing yet, a letter, two, a title's start, a whole title, none.
  const std::vector<std::string> prefixes = {"", "A", "M", "Z", "Sp", "Spaz", "Spazzolino d", "Zorn", "qqq", "Mo"};
  CompletionRun run;
  for (int i = 0; i < runs; ++i) {
    const std::string& prefix = prefixes[static_cast<size_t>(i) % prefixes.size()];
    int out[2];
    if (pipe(out) != 0) {
      run.Error = "no pipe";
      return run;
    }
    int64_t t0 = NowNs();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 2);
      if (chdir(guideDir.c_str()) != 0) _exit(127);
      execl(viewer.c_str(), viewer.c_str(), "--complete", prefix.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.Ms.push_back(static_cast<double>(NowNs() - t0) / 1e6);
    size_t lines = 0;
    bool starts = true;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++lines)
      starts = starts && text.compare(at, prefix.size(), prefix) == 0;
    const bool none = prefix == "qqq";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines > 200 || !starts || (none ? lines != 0 : lines == 0)) {
      run.Error = "--complete '" + prefix + "' gave " + std::to_string(lines) + " lines, status " + std::to_string(status);
      return run;
    }
  }
  run.Ok = true;
  return run;
}

std::string CompletionTable(const CompletionRun& run) {
  if (!run.Ok) return "completion: " + run.Error + "\n";
  std::vector<double> v = run.Ms;
  std::sort(v.begin(), v.end());
  const double p95 = v[std::min(v.size() - 1, (v.size() * 95 + 99) / 100 - 1)];
  char line[512];
  std::snprintf(line, sizeof line,
                "| figure (1,000,000 titles) | median | 95th percentile | worst | limit |\n|---|---|---|---|---|\n"
                "| `vagapedia --complete PREFIX`, start to exit (%zu runs) | %.2f ms | %.2f ms | %.2f ms | 50 ms (95th) |\n",
                v.size(), Median(v), p95, v.back());
  return line;
}

std::string RunKeyBench(const std::string& work, const std::string& binDir, const std::string& sourceDir,
                        const std::string& beforeViewer, bool completionOnly) {
  const std::string dir = work + "/keys-1000000";
  const std::string mkdir = "mkdir -p '" + dir + "'";
  if (std::system(mkdir.c_str()) != 0) return "cannot create " + dir + "\n";
  if (!FileExists(dir + "/VAGA.DAT")) {
    const std::string cmd = "cd '" + dir + "' && python3 '" + sourceDir + "/bench/gen-source' --capitals 1000000 1 > VAGA.TXT && '" +
                            binDir + "/builder' > builder.out 2> builder.err";
    if (std::system(cmd.c_str()) != 0) return "the key bench's guide could not be built in " + dir + "\n";
  }
  const std::string completion = "\n" + CompletionTable(TimeCompletion(binDir + "/viewer", dir, CompletionRuns));
  if (completionOnly) return completion;
  std::vector<KeyColumn> columns = {RecordedBefore()};
  if (!beforeViewer.empty()) columns.push_back(Summarise(TimeViewerKeys(beforeViewer, dir, Samples), "before, timed now"));
  columns.push_back(Summarise(TimeViewerKeys(binDir + "/viewer", dir, Samples), "this build"));
  return KeyTable(columns) + completion;
}
