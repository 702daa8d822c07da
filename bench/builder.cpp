/*
 * Measures child processes that run the builder on a generated source and others that load that
 * source into SQLite, and writes the results as a table. Each child is forked and handed to Reap,
 * which collects its times, calls and exit status; Best then keeps one result out of the repeats.
 * RunBuilderBench fills the global BuilderBench and WriteBuilderBench only reads it, so the runs
 * must come first.
 */
#include "bench/builder.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "bench/workload.h"

BuilderBenchState BuilderBench;

namespace {

// A file that cannot be opened reads as an empty string, which callers treat like an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The read and write calls of a child that has ended but is not yet reaped.
long long CallsOf(pid_t pid) {
  std::istringstream in(ReadAll("/proc/" + std::to_string(pid) + "/io"));
  std::string name;
  long long value = 0, calls = 0;
  int found = 0;
  // The file is a list of name and value pairs, so reading two at a time keeps them aligned.
  while (in >> name >> value)
    if (name == "syscr:" || name == "syscw:") {
      calls += value;
      found++;
    }
  // Both counters must have been seen; an unreadable file gives -1 instead of a count that looks
  // like zero calls.
  return found == 2 ? calls : -1;
}

// Waits for the child started at t0 to end, counts its calls before reaping it, and times it.
BuilderRun Reap(pid_t pid, int64_t t0) {
  BuilderRun r;
  // After a failed fork pid is -1, which wait4 would take as any child at all.
  if (pid < 0) return r;
  siginfo_t info{};
  // WNOWAIT leaves the ended child as a zombie, whose /proc entry is still there to read; wait4
  // below removes it.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) r.Syscalls = CallsOf(pid);
  int status = 0;
  rusage usage{};
  // The usage also covers descendants the child has waited for, so a program run under
  // /usr/bin/time is included in the times.
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.Seconds = static_cast<double>(NowNs() - t0) / 1e9;
  r.User = Seconds(usage.ru_utime);
  r.Sys = Seconds(usage.ru_stime);
  // A child ended by a signal has no exit status and counts as failed.
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Runs argv in dir, its output to files there; under /usr/bin/time when it is there, for the peak
// memory of the program itself (a forked child keeps the parent's high-water mark).
BuilderRun RunChild(std::vector<std::string> argv, const std::string& dir) {
  const std::string timeFile = dir + "/builder.time";
  bool timed = access("/usr/bin/time", X_OK) == 0;
  // The figure goes to a file of its own, so the program's output and error files stay free of it.
  if (timed) argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", timeFile});
  int64_t t0 = NowNs();
  pid_t pid = fork();
  if (pid == 0) ExecChild(argv, dir, dir + "/builder.out", dir + "/builder.err");
  BuilderRun r = Reap(pid, t0);
  if (timed) {
    std::istringstream in(ReadAll(timeFile));
    std::string line, last;
    while (std::getline(in, line))  // a failing program's status line comes first
      if (!line.empty()) last = line;
    r.PeakKb = std::strtol(last.c_str(), nullptr, 10);
  }
  return r;
}

// The source's entries as an importer reads them: text lines up to the titles, then the titles,
// each title a row with the entry's text (comments dropped, lines joined by line feeds).
bool ImportIntoSqlite(const std::string& source, const std::string& dbPath, long long& rows) {
  // The CREATE TABLE below would fail on a database left by an earlier run.
  std::remove(dbPath.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return false;
  // As the engine's own comparison drives it: no journal, no syncs, one transaction.
  bool ok = sqlite3_exec(db,
                         "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                         "CREATE TABLE entry (title TEXT PRIMARY KEY, body TEXT) WITHOUT ROWID; BEGIN;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  // With OR IGNORE a repeated title keeps its first row and the step still succeeds; rows counts
  // it all the same.
  ok = ok && sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO entry VALUES (?1, ?2)", -1, &insert, nullptr) == SQLITE_OK;
  std::FILE* f = std::fopen(source.c_str(), "rb");
  ok = ok && f;
  std::string body, line;
  bool titles = false;
  rows = 0;
  char buf[1 << 16];
  // Handles one source line; titles tells whether the latest entry has reached its titles. For
  // "text", "@A", "@B", an empty line and "more", A and B are both stored with the body "text" and
  // a line feed, the empty line clears the body, and "more" begins the next entry.
  auto take = [&](const std::string& l) {
    if (l.size() >= 2 && l[0] == '@') {
      sqlite3_bind_text(insert, 1, l.data() + 1, static_cast<int>(l.size() - 1), SQLITE_TRANSIENT);
      // SQLITE_TRANSIENT makes SQLite take its own copy, since the line and the body change while
      // the statement lives on.
      sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
      ok = ok && sqlite3_step(insert) == SQLITE_DONE;
      // The statement must be reset before new values can be bound for the next title.
      sqlite3_reset(insert);
      rows++;
      titles = true;
    } else if (titles && l.empty()) {
      body.clear();
    } else if (!(l.size() >= 2 && l[0] == '{')) {
      // Text right after a title starts a new entry even without an empty line between them. An
      // empty line before any title is kept as part of the body.
      if (titles) body.clear();
      titles = false;
      body += l;
      body += '\n';
    }
  };
  while (ok && f) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    for (size_t i = 0; i < n; i++) {
      char c = buf[i];
      if (c == '\n') {
        // Lines ending in CR LF lose the CR too, so it gets into neither titles nor bodies, and an
        // empty line is recognised as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        take(line);
        line.clear();
      } else {
        line += c;
      }
    }
  }
  if (f) std::fclose(f);
  // The statement has to go before the connection: sqlite3_close refuses while one is still open.
  // Finalizing a null statement does nothing, so a failed prepare can pass here.
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The import in a child of its own, so that its calls are its own too.
BuilderRun RunSqliteImport(const std::string& dir) {
  int64_t t0 = NowNs();
  pid_t pid = fork();
  if (pid == 0) {
    long long rows = 0;
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(ImportIntoSqlite(dir + "/VAGA.TXT", dir + "/import.sqlite", rows) ? 0 : 1);
  }
  return Reap(pid, t0);
}

// Keeps the fastest successful run. A failed one is kept only while none has succeeded, so a
// single success among the repeats makes the row Ok, and a repeat of 0 gives a row that is not.
BuilderRun Best(const std::string& what, int repeat, const std::function<BuilderRun()>& run) {
  BuilderRun best;
  for (int i = 0; i < repeat; i++) {
    BuilderRun r = run();
    if (r.Ok && (!best.Ok || r.Seconds < best.Seconds)) best = r;
    if (!r.Ok && !best.Ok) best = r;
  }
  best.What = what;
  return best;
}

}  // namespace

void RunBuilderBench(const std::string& binDir, const std::string& dir, size_t n, int repeat) {
  // Starting from an empty state keeps the rows of an earlier call out of the table.
  BuilderBench = BuilderBenchState{};
  BuilderBench.N = n;
  if (!MakeDirs(dir)) return;
  const std::string plain = dir + "/no-references";
  if (!MakeDirs(plain)) return;
  for (const std::string& d : {dir, plain}) {
    // The stamp holds the N its source was generated for. When it equals n the source is reused; a
    // missing stamp reads as empty and so leads to generating.
    std::string stamp = d + "/VAGA.TXT.n";
    if (ReadAll(stamp) == std::to_string(n)) continue;
    std::string cmd = "python3 '" VAGA_SOURCE_DIR "/bench/gen-source' " +
                      std::string(d == plain ? "--no-references " : "") + std::to_string(n) + " 1 > '" + d +
                      "/VAGA.TXT'";
    if (std::system(cmd.c_str()) != 0) {
      BuilderBench.Note = "gen-source failed";
      return;
    }
    std::ofstream(stamp) << n;
  }
  std::string builder = binDir + "/builder";
  // Whether this builder writes a search index that it can leave out.
  BuilderRun help = RunChild({builder, "--help"}, dir);
  bool searchIndex = help.Ok && ReadAll(dir + "/builder.out").find("--no-search-index") != std::string::npos;
  auto build = [&](std::vector<std::string> argv, const std::string& dir) {
    // The closure copies argv and dir, because it runs in Best after build has returned and its
    // parameters are gone.
    return [=] {
      // Each repeat starts without the previous one's files, so it never has an old archive to
      // replace.
      for (const char* f : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"}) std::remove((dir + "/" + f).c_str());
      BuilderRun r = RunChild(argv, dir);
      std::string out = ReadAll(dir + "/builder.out");
      // The leading line feed makes the count a whole line: for n = 1000 an output ending in 21000
      // does not pass.
      std::string count = "\n" + std::to_string(n) + "\n";  // the entry count, the last line
      // Exit status 0 alone is not enough; the builder must also report as many entries as the
      // source was generated with.
      r.Ok = r.Ok && out.size() >= count.size() && out.compare(out.size() - count.size(), count.size(), count) == 0;
      return r;
    };
  };
  BuilderBench.Runs.push_back(Best("builder", repeat, build({builder}, dir)));
  if (searchIndex) {
    BuilderBench.Runs.push_back(Best("builder --no-search-index", repeat, build({builder, "--no-search-index"}, dir)));
    // This run works in the other folder, on the source generated without references.
    BuilderBench.Runs.push_back(Best("builder --no-search-index, no reference lines", repeat,
                                     build({builder, "--no-search-index"}, plain)));
  } else
    BuilderBench.Note = "this builder writes no search index: its archive alone is the first row";
  BuilderBench.Runs.push_back(Best("sqlite import", repeat, [&] { return RunSqliteImport(dir); }));
  for (const BuilderRun& r : BuilderBench.Runs)
    std::fprintf(stderr, "%-26s %6.2f s wall %6.2f s user %6.2f s sys %10lld read/write calls %8.1f MB peak%s\n",
                 r.What.c_str(), r.Seconds, r.User, r.Sys, r.Syscalls, r.PeakKb < 0 ? 0.0 : static_cast<double>(r.PeakKb) / 1024.0,
                 r.Ok ? "" : " (failed)");
}

void WriteBuilderBench(std::ostream& out) {
  if (BuilderBench.Runs.empty()) return;
  const BuilderRun* sqlite = nullptr;
  // Only a successful import can serve as the yardstick; without one the ratio and goal columns
  // stay "-". The pointer holds because Runs is not changed while the table is written.
  for (const BuilderRun& r : BuilderBench.Runs)
    if (r.What == "sqlite import" && r.Ok) sqlite = &r;
  out << "### The builder against SQLite importing the same rows (N = " << BuilderBench.N << ")\n\n"
      << "| run | wall | user | sys | read + write calls | peak memory | wall / sqlite import | goal |\n"
         "|---|---|---|---|---|---|---|---|\n";
  for (const BuilderRun& r : BuilderBench.Runs) {
    char buf[512];
    std::string ratio = "-", goal = "-";
    // The import's own row keeps its "-", as it would only be compared with itself.
    if (sqlite && r.Ok && &r != sqlite) {
      double x = r.Seconds / sqlite->Seconds;
      char rb[32];
      std::snprintf(rb, sizeof rb, "%.2fx", x);
      ratio = rb;
      // The goal is judged on the unrounded ratio: 3 s against 4 s is 0.75x and met, while 1.004
      // prints as 1.00x and is not met. A call count of -1, not counted, is not met either.
      goal = std::string(x <= 1.0 ? "met" : "NOT met") + " (<= 1x; calls " +
             (r.Syscalls >= 0 && r.Syscalls <= 5000000 ? "met" : "NOT met") + ", <= 5 million";
      // The memory goal applies only to runs without the search index. PeakKb is in KB, so the
      // limit is 16384, and exactly that much is already too much.
      if (r.What.find("--no-search-index") != std::string::npos)
        goal += std::string("; memory ") + (r.PeakKb >= 0 && r.PeakKb < 16 * 1024 ? "met" : "NOT met") + ", < 16 MB";
      goal += ")";
    }
    char peak[32] = "-";
    if (r.PeakKb >= 0) std::snprintf(peak, sizeof peak, "%.1f MB", static_cast<double>(r.PeakKb) / 1024.0);
    // A failed run still gets its row with the measured times, but "failed" in place of the ratio.
    std::snprintf(buf, sizeof buf, "| %s | %.2f s | %.2f s | %.2f s | %lld | %s | %s | %s |\n", r.What.c_str(),
                  r.Seconds, r.User, r.Sys, r.Syscalls, peak, r.Ok ? ratio.c_str() : "failed", goal.c_str());
    out << buf;
  }
  if (!BuilderBench.Note.empty()) out << "\n" << BuilderBench.Note << ".\n";
  out << "\n";
}
