// engine-bench: our table calls against SQLite and LMDB on the same generated titles, the pread
// floor, instructions per lookup under callgrind, the end-to-end builder and viewer connect, and the
// static site's export of the largest end-to-end guide.
//
//   engine-bench [--sizes=10000,100000,1000000] [--e2e-sizes=100000,1000000] [--no-callgrind]
//                [--no-e2e] [--no-keys] [--keys-only] [--keys-before=VIEWER] [--work=DIR]
//                [--builder-only] [--search-only] [--summary=FILE] [Google Benchmark flags]
//
// --builder-only: the builder's table alone (with and without its search index and its source's
// reference lines, peak memory beside each), at the largest --e2e-sizes; --search-only: the search
// rows alone, at the same size.
// The Google Benchmark runs print as usual; after them comes a summary of every figure with our
// ratio to each peer (also written to --summary, markdown). Two modes are for its own children:
// --lookups-only=STORE,BASE,KEYFILE (run under callgrind) and --connect=DIR (the viewer's connect).
// --letters=DIR: the letter jump of the search's results alone, on the guide in DIR.
// The viewer's keys on a million titles are timed first (bench/keys.h); --keys-before times a second
// viewer (one built before a change) beside this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/builder.h"
#include "bench/html.h"
#include "bench/keys.h"
#include "bench/letters.h"
#include "bench/search.h"
#include "bench/stores.h"
#include "bench/workload.h"
#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "engine/indexfile.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/linelist.h"

namespace {

constexpr size_t LookupBatch = 100000;  // keys looked up per timed iteration (fewer for small N)
constexpr size_t AbsentPool = 100000;
// RunCallgrind takes its keys from the workload of exactly this size, so the size has to be among
// --sizes or the instruction counts are skipped.
constexpr size_t CallgrindTitles = 100000;
// A fixed seed makes runs comparable. MakeWorkload adds N to it for the lookup order, so each size
// is shuffled with a seed of its own.
constexpr uint64_t TitleSeed = 20261222;

// ParseOptions overwrites these defaults. Both size lists must stay in ascending order, because
// the rest of the program takes back() as the largest size.
struct Options {
  std::vector<size_t> Sizes = {10000, 100000, 1000000};
  std::vector<size_t> E2eSizes = {100000, 1000000};
  bool Callgrind = true;
  bool EndToEnd = true;
  bool Keys = true, KeysOnly = false;
  bool BuilderOnly = false;  // the builder's table alone, at the largest end-to-end size
  bool SearchOnly = false;   // the search rows alone, at the largest end-to-end size
  std::string KeysBefore;
  std::string Work = VAGA_BENCH_WORK;
  std::string Summary = VAGA_BENCH_WORK "/summary.md";
  std::string LookupsOnly;  // child mode
  std::string Connect;      // child mode
  std::string Letters;      // the letter jump alone, on the guide in this folder
  std::string HtmlOnly;     // N:DIR,...: the web export's figures alone, on guides built before
};

// Everything one run measures: figures in nanoseconds per operation (the best timed iteration),
// file sizes, callgrind counts and the end-to-end runs.
struct BenchState {
  Options Opt;
  TitlePool Pool;
  // All three are keyed by N and filled by MakeWorkload. Random holds the titles in the order
  // generated, Sorted the same titles in ascending order, and LookPresent a shuffled sample of
  // them, at most LookupBatch long.
  std::map<size_t, std::vector<std::string>> Random, Sorted, LookPresent;
  std::vector<std::string> LookAbsent;
  std::set<std::string> Built;        // "store/order/n" built in this run
  std::map<std::string, double> Ns;   // "what/store/order/n" -> ns per operation
  std::map<std::string, int64_t> Bytes;
  std::map<std::string, double> Instr;  // "present|absent/store" -> instructions per lookup
  std::map<std::string, double> Transfers;  // "what/order/n" -> our reads and writes per operation
  // A run whose builder failed is still recorded with Ok false, so its row appears in the summary.
  // Ok becomes true only when the connect child also exits with 0 and reports N titles.
  struct EndToEnd {
    size_t N = 0;
    double BuildSeconds = 0, BuildUser = 0, BuildSys = 0, ConnectSeconds = 0;
    long BuildPeakKb = 0, ConnectPeakKb = 0;
    int64_t Titles = 0, StrBytes = 0, DatBytes = 0, IdxBytes = 0;
    bool Ok = false;
  };
  std::vector<EndToEnd> Runs;
};
BenchState Bench;

const char* OrderName(bool ascending) { return ascending ? "ascending" : "random"; }

// The one spelling of a figure's name: benchmarks store under it and WriteSummary looks it up
// again, so both sides must pass the same word. For "build", random order and 10000 titles it
// gives "build/", the store's name, then "/random/10000".
std::string Key(const char* what, Store s, bool ascending, size_t n) {
  return std::string(what) + "/" + StoreName(s) + "/" + OrderName(ascending) + "/" + std::to_string(n);
}

// Gives for example R10000 or A10000 in the work folder. The store is not part of the base, so the
// stores' files can lie side by side only where their own endings differ.
std::string BaseOf(bool ascending, size_t n) {
  return Bench.Opt.Work + "/" + (ascending ? "A" : "R") + std::to_string(n);
}

// Returns a reference into the workload. An N that MakeWorkload did not prepare would create an
// empty list here, so callers pass sizes taken from --sizes.
std::vector<std::string>& TitlesOf(bool ascending, size_t n) {
  return ascending ? Bench.Sorted[n] : Bench.Random[n];
}

// Lets lookups, listings, preads and callgrind run when a benchmark filter has left the build out.
// Only builds of this run count, so files left by an earlier run are built again. A failed build
// is not noted, and the next caller tries once more.
bool EnsureBuilt(Store s, bool ascending, size_t n) {
  std::string k = std::string(StoreName(s)) + "/" + OrderName(ascending) + "/" + std::to_string(n);
  if (Bench.Built.count(k)) return true;
  if (!BuildStore(s, BaseOf(ascending, n), TitlesOf(ascending, n))) return false;
  Bench.Built.insert(k);
  Bench.Bytes[Key("bytes", s, ascending, n)] = StoreBytes(s, BaseOf(ascending, n));
  return true;
}

// Keeps the smallest value seen, since interruptions by the rest of the system only add time:
// samples of 120, 95 and 110 leave 95.
void Keep(const std::string& key, double ns) {
  auto it = Bench.Ns.find(key);
  if (it == Bench.Ns.end() || ns < it->second) Bench.Ns[key] = ns;
}

// Our record transfers (each one pread or pwrite) per operation since the counts were taken.
void KeepTransfers(const char* what, bool ascending, size_t n, long reads, long writes, uint64_t ops) {
  // With no finished iteration there is nothing to divide by, and the summary then leaves the
  // figure out.
  if (ops == 0) return;
  std::string k = std::string(what) + "/" + OrderName(ascending) + "/" + std::to_string(n);
  // reads and writes are the counter values taken before the loop, so the difference belongs to
  // this benchmark. For example 250000 more reads over 100000 operations give 2.5.
  Bench.Transfers[k + "/reads"] = static_cast<double>(FileOpsDone(FileOp::Read) - reads) / static_cast<double>(ops);
  Bench.Transfers[k + "/writes"] = static_cast<double>(FileOpsDone(FileOp::Write) - writes) / static_cast<double>(ops);
}

// Times whole builds of n titles and keeps the best time per title. The files of the last
// iteration stay in place for the lookup and listing benchmarks.
void BuildBench(benchmark::State& st, Store s, bool ascending, size_t n) {
  std::vector<std::string>& titles = TitlesOf(ascending, n);
  std::string base = BaseOf(ascending, n);
  long reads = FileOpsDone(FileOp::Read), writes = FileOpsDone(FileOp::Write);
  for (auto _ : st) {
    int64_t t0 = NowNs();
    if (!BuildStore(s, base, titles)) {
      // Leaving here skips the note in Built, so a later benchmark does not take the failed files
      // for a finished store.
      st.SkipWithError("build failed");
      return;
    }
    Keep(Key("build", s, ascending, n), static_cast<double>(NowNs() - t0) / static_cast<double>(n));
  }
  if (s == Store::Ours) KeepTransfers("build", ascending, n, reads, writes, st.iterations() * n);
  // Must be spelled as in EnsureBuilt, or the lookups would build the same store a second time.
  Bench.Built.insert(std::string(StoreName(s)) + "/" + OrderName(ascending) + "/" + std::to_string(n));
  Bench.Bytes[Key("bytes", s, ascending, n)] = StoreBytes(s, base);
  // The rate is titles per second over all iterations, and kInvert turns it into seconds per
  // title.
  st.counters["per_title"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.counters["bytes"] = static_cast<double>(StoreBytes(s, base));
}

// Times batches of exact lookups on a store opened once before the loop. The number found is
// checked after each batch, so a store that gives wrong answers yields an error and not a fast
// figure.
void LookupBench(benchmark::State& st, Store s, bool ascending, size_t n, bool present) {
  if (!EnsureBuilt(s, ascending, n) || !OpenReader(s, BaseOf(ascending, n))) {
    st.SkipWithError("no store");
    return;
  }
  std::vector<std::string>& keys = present ? Bench.LookPresent[n] : Bench.LookAbsent;
  // With N = 10,000 a batch is 10,000 keys even for the absent ones, whose pool is larger; with a
  // million titles it is LookupBatch.
  size_t batch = std::min(keys.size(), std::min(n, LookupBatch));
  int64_t expected = present ? static_cast<int64_t>(batch) : 0;
  // Read after the store is opened, so the transfers made by opening do not count as lookups.
  long reads = FileOpsDone(FileOp::Read), writes = FileOpsDone(FileOp::Write);
  for (auto _ : st) {
    int64_t t0 = NowNs();
    int64_t found = LookUpKeys(s, keys, 0, batch);
    int64_t t1 = NowNs();
    if (found != expected) {
      st.SkipWithError("wrong lookup results");
      // Unlike a failed build this only leaves the loop, because the reader is open and still has
      // to be closed below.
      break;
    }
    Keep(Key(present ? "present" : "absent", s, ascending, n), static_cast<double>(t1 - t0) / static_cast<double>(batch));
  }
  if (s == Store::Ours)
    KeepTransfers(present ? "present" : "absent", ascending, n, reads, writes, st.iterations() * batch);
  CloseReader(s);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * batch));
}

// Times a full ordered walk of the store, per title. As in LookupBench the reader is opened before
// the counters are read, and a count other than n ends the benchmark with an error.
void ListBench(benchmark::State& st, Store s, bool ascending, size_t n) {
  if (!EnsureBuilt(s, ascending, n) || !OpenReader(s, BaseOf(ascending, n))) {
    st.SkipWithError("no store");
    return;
  }
  long reads = FileOpsDone(FileOp::Read), writes = FileOpsDone(FileOp::Write);
  for (auto _ : st) {
    int64_t t0 = NowNs();
    int64_t listed = ListKeys(s);
    int64_t t1 = NowNs();
    if (listed != static_cast<int64_t>(n)) {
      st.SkipWithError("wrong listing");
      break;
    }
    Keep(Key("listing", s, ascending, n), static_cast<double>(t1 - t0) / static_cast<double>(n));
  }
  if (s == Store::Ours) KeepTransfers("listing", ascending, n, reads, writes, st.iterations() * n);
  CloseReader(s);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * n));
}

// One pread of `bytes` at a random record of a page-cached file of our largest store.
void PreadBench(benchmark::State& st, int bytes) {
  size_t n = Bench.Opt.Sizes.back();
  if (!EnsureBuilt(Store::Ours, false, n)) {
    st.SkipWithError("no store");
    return;
  }
  // The record size also chooses the file: 80-byte records are in .DAT, and the other size asked
  // for is that of an index record in .IDX.
  std::string path = BaseOf(false, n) + (bytes == RecordBytes ? ".DAT" : ".IDX");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int64_t records = FileBytes(path) / bytes;
  // Two records are the least that will do: with one, the modulus below would be zero.
  if (fd < 0 || records < 2) {
    st.SkipWithError("cannot open the store");
    return;
  }
  std::vector<off_t> offsets(LookupBatch);
  std::mt19937_64 rng(7);
  // Leaves out record 0 and stays on record boundaries: with 5 records the indexes run from 1 to
  // 4, each multiplied by the record size. The constant seed gives the same offsets in every run.
  for (off_t& o : offsets) o = static_cast<off_t>(1 + rng() % static_cast<uint64_t>(records - 1)) * bytes;
  std::vector<uint8_t> buf(static_cast<size_t>(bytes));
  for (auto _ : st) {
    int64_t t0 = NowNs();
    for (off_t o : offsets)
      if (pread(fd, buf.data(), buf.size(), o) != bytes) st.SkipWithError("short read");
    Keep("pread/" + std::to_string(bytes), static_cast<double>(NowNs() - t0) / static_cast<double>(offsets.size()));
  }
  close(fd);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * offsets.size()));
}

// For each size the builds are registered before the lookups and listings, so in an unfiltered run
// the stores are already there when these start and EnsureBuilt has nothing to do.
void RegisterAll() {
  const Options& o = Bench.Opt;
  for (size_t n : o.Sizes) {
    // Each iteration rebuilds the whole store, so the count is fixed and falls as N grows: 10 for
    // 10,000 titles, 3 for 100,000 and 2 for a million.
    int64_t iterations = n <= 10000 ? 10 : n <= 100000 ? 3 : 2;
    for (bool asc : {false, true})
      for (Store s : AllStores)
        benchmark::RegisterBenchmark(Key("build", s, asc, n).c_str(), BuildBench, s, asc, n)
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (bool asc : {false, true})
      for (Store s : AllStores) {
        benchmark::RegisterBenchmark(Key("present", s, asc, n).c_str(), LookupBench, s, asc, n, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(Key("absent", s, asc, n).c_str(), LookupBench, s, asc, n, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(Key("listing", s, asc, n).c_str(), ListBench, s, asc, n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
  }
  // PreadBench stores its figure under the record size it was given, while the summary asks for
  // pread/80 and pread/3197 by name. If either record size changes, the names in the summary must
  // change with it.
  benchmark::RegisterBenchmark("pread/80", PreadBench, RecordBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("pread/3197", PreadBench, static_cast<int>(IndexRecordSize(TitleMax)))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// The path is used to start this same program again in its child modes. readlink writes no
// terminator, so one byte of the buffer is held back for it. Without /proc the plain program name
// is returned.
std::string SelfPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "engine-bench";
  buf[n] = '\0';
  return buf;
}

// The builder and the viewer are expected beside this program: /x/bin/engine-bench gives /x/bin,
// and a path without a slash gives the current folder.
std::string BinDir() {
  std::string self = SelfPath();
  size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

struct ChildRun {
  // The raw status from wait4, to be read with the WIFEXITED family, or -1 when the fork or the
  // wait failed.
  int Status = -1;
  double Seconds = 0;
  rusage Usage{};
  long PeakKb = -1;  // from /usr/bin/time, when it ran the program
  double User = 0, Sys = 0;
};

constexpr const char* TimeProgram = "/usr/bin/time";

// Runs argv in dir with standard output to outPath and standard error to errPath.
ChildRun Spawn(const std::vector<std::string>& argv, const std::string& dir, const std::string& outPath,
               const std::string& errPath);

// Runs the program under /usr/bin/time, so that its peak memory is its own: a forked child keeps
// the parent's high-water mark through exec, which is what wait4 would report.
ChildRun SpawnMeasured(std::vector<std::string> argv, const std::string& dir, const std::string& outPath,
                       const std::string& errPath) {
  std::string timeFile = outPath + ".time";
  bool timed = access(TimeProgram, X_OK) == 0;
  // The three fields are peak resident size in kilobytes, user seconds and system seconds, in the
  // order they are read back below. Putting them in front turns the real command into the argument
  // of the time program.
  if (timed) argv.insert(argv.begin(), {TimeProgram, "-f", "%M %U %S", "-o", timeFile});
  ChildRun run = Spawn(argv, dir, outPath, errPath);
  // These times from wait4 stand when the time program is not there. Otherwise the values from its
  // file replace them, and PeakKb has no such substitute and stays at -1.
  run.User = static_cast<double>(run.Usage.ru_utime.tv_sec) + static_cast<double>(run.Usage.ru_utime.tv_usec) / 1e6;
  run.Sys = static_cast<double>(run.Usage.ru_stime.tv_sec) + static_cast<double>(run.Usage.ru_stime.tv_usec) / 1e6;
  if (timed) {
    std::ifstream in(timeFile);
    std::string line, last;
    while (std::getline(in, line))  // a failing program's status line comes first
      if (!line.empty()) last = line;
    // A last line of "51234 1.25 0.30" gives a peak of 51234 kB, 1.25 s user and 0.30 s system.
    std::istringstream fields(last);
    fields >> run.PeakKb >> run.User >> run.Sys;
  }
  return run;
}

ChildRun Spawn(const std::vector<std::string>& argv, const std::string& dir, const std::string& outPath,
               const std::string& errPath) {
  ChildRun run;
  int64_t t0 = NowNs();
  pid_t pid = fork();
  // The child has no return of its own on this branch, so ExecChild must not come back, or a
  // second copy of the bench would carry on from here.
  if (pid == 0) ExecChild(argv, dir, outPath, errPath);
  if (pid < 0) return run;
  int status = 0;
  // Waits for this child alone, so Usage holds its figures and not the sum over earlier children.
  // Seconds runs from before the fork until the child is collected.
  if (wait4(pid, &status, 0, &run.Usage) == pid) run.Status = status;
  run.Seconds = static_cast<double>(NowNs() - t0) / 1e9;
  return run;
}

// The test for -1 comes first, because the macros are meaningful only for a status that wait4
// delivered. A child ended by a signal counts as failed.
bool Succeeded(const ChildRun& r) { return r.Status >= 0 && WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0; }

// Handed to SearchFigures as its way to run a command. A failed run gives -1, the value that Fmt
// shows as a dash, and each run writes over the output files of the one before.
double TimedRun(const std::vector<std::string>& argv, const std::string& dir) {
  ChildRun r = Spawn(argv, dir, dir + "/run.out", dir + "/run.err");
  return Succeeded(r) ? r.Seconds : -1;
}

// The second runner for SearchFigures, with peak memory. Exit keeps the default of MeasuredRun
// when the child did not start or was ended by a signal, so the time alone does not tell whether
// the run worked.
MeasuredRun Measured(const std::vector<std::string>& argv, const std::string& dir) {
  ChildRun r = SpawnMeasured(argv, dir, dir + "/run.out", dir + "/run.err");
  MeasuredRun m;
  m.Seconds = r.Seconds;
  m.PeakKb = r.PeakKb;
  if (r.Status >= 0 && WIFEXITED(r.Status)) m.Exit = WEXITSTATUS(r.Status);
  return m;
}

// A file that cannot be opened reads as an empty string. GeneratedSource and RunEndToEnd rely on
// that: a missing stamp matches no count, and a missing output fails the comparison with N.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The total of a callgrind output file ("totals:" or "summary:" line), -1 when there is none.
double CallgrindTotal(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::string line;
  double total = -1;
  while (std::getline(in, line)) {
    // A totals line wins wherever it stands, and a summary line is used only while no total is
    // known. The offsets 7 and 8 are the lengths of the two labels, and strtod stops after the
    // first number, so only the first event type is read.
    if (line.rfind("totals:", 0) == 0) total = std::strtod(line.c_str() + 7, nullptr);
    if (total < 0 && line.rfind("summary:", 0) == 0) total = std::strtod(line.c_str() + 8, nullptr);
  }
  return total;
}

// Starts this program under callgrind once for each store and kind of key, in its --lookups-only
// mode, and divides the instructions by the number of keys. Failures are reported on standard
// error and leave that cell of the table empty; the benchmark run goes on.
void RunCallgrind() {
  const char* valgrind = "/usr/bin/valgrind";
  if (access(valgrind, X_OK) != 0) {
    std::fprintf(stderr, "valgrind not found: callgrind figures skipped (make deps-bench)\n");
    return;
  }
  size_t n = CallgrindTitles;
  // Without this size TitlesOf and LookPresent would hold nothing for it, and count() looks
  // without creating an entry.
  if (!Bench.Random.count(n)) {
    std::fprintf(stderr, "callgrind needs N = %zu in --sizes: skipped\n", n);
    return;
  }
  std::string dir = Bench.Opt.Work;
  for (bool present : {true, false}) {
    std::vector<std::string> keys = present ? Bench.LookPresent[n] : Bench.LookAbsent;
    keys.resize(std::min(keys.size(), n));
    std::string keyFile = dir + "/callgrind-" + (present ? "present" : "absent") + ".keys";
    // Each store's child reads this same file, so the stores are compared on identical keys in
    // identical order.
    if (!WriteKeys(keyFile, keys)) continue;
    for (Store s : AllStores) {
      if (!EnsureBuilt(s, false, n)) continue;
      std::string tag = std::string(present ? "present" : "absent") + "/" + StoreName(s);
      std::string out = dir + "/callgrind." + (present ? "present." : "absent.") + StoreName(s) + ".out";
      // An output left by an earlier run would otherwise be read as this one's if valgrind failed
      // to write a new file.
      RemoveFile(out);
      std::string spec = std::string(StoreName(s)) + "," + BaseOf(false, n) + "," + keyFile;
      // Collection starts switched off; the child switches it on around the lookups, so loading
      // the keys and opening the store stay out of the count.
      ChildRun r = Spawn({valgrind, "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out,
                          SelfPath(), "--lookups-only=" + spec},
                         "", dir + "/callgrind.log", dir + "/callgrind.err");
      double total = CallgrindTotal(out);
      if (!Succeeded(r) || total < 0) {
        std::fprintf(stderr, "callgrind run %s failed (see %s/callgrind.err)\n", tag.c_str(), dir.c_str());
        continue;
      }
      // A total of 520,000,000 over 100,000 keys gives 5,200 instructions per lookup.
      Bench.Instr[tag] = total / static_cast<double>(keys.size());
      std::fprintf(stderr, "callgrind %-14s %10.0f instructions per lookup\n", tag.c_str(), Bench.Instr[tag]);
    }
  }
}

// The generated source of n entries in dir, made when it is not there yet.
bool GeneratedSource(const std::string& dir, size_t n) {
  // The stamp holds the number of entries and is written only after the generator has succeeded. A
  // generation that failed or was interrupted, or one for another n, is therefore done again.
  std::string source = dir + "/VAGA.TXT";
  std::string stamp = dir + "/VAGA.TXT.n";
  if (ReadFile(stamp) == std::to_string(n)) return true;
  std::string cmd = "python3 '" VAGA_SOURCE_DIR "/bench/gen-source' " + std::to_string(n) + " 1 > '" + source + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "gen-source failed for %zu entries\n", n);
    return false;
  }
  std::ofstream(stamp) << n;
  return true;
}

// For each size it generates the source if needed, runs the builder in that folder and then
// connects to the result in a separate process. A size whose folder or source cannot be made gets
// no row at all, while a failed builder or connect gets a row marked as failed.
void RunEndToEnd() {
  std::string bin = BinDir();
  for (size_t n : Bench.Opt.E2eSizes) {
    BenchState::EndToEnd e;
    e.N = n;
    std::string dir = Bench.Opt.Work + "/e2e-" + std::to_string(n);
    if (!MakeDirs(dir)) continue;
    if (!GeneratedSource(dir, n)) continue;
    // Removed first, so that neither the sizes nor the connect can come from the files of an
    // earlier run.
    for (const char* f : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"}) RemoveFile(dir + "/" + f);
    ChildRun b = SpawnMeasured({bin + "/builder"}, dir, dir + "/builder.out", dir + "/builder.err");
    std::string out = ReadFile(dir + "/builder.out");
    // Finds the last line of the builder's output. The search starts one character before the
    // final newline: for "done\n100000\n" it stops at the newline after "done", and once the
    // trailing newline is cut "100000" remains.
    size_t last = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
    std::string count = out.substr(last == std::string::npos ? 0 : last + 1);
    while (!count.empty() && count.back() == '\n') count.pop_back();
    e.BuildSeconds = b.Seconds;
    e.BuildUser = b.User;
    e.BuildSys = b.Sys;
    e.BuildPeakKb = b.PeakKb;
    e.StrBytes = FileBytes(dir + "/VAGA.STR");
    e.DatBytes = FileBytes(dir + "/VAGA.DAT");
    e.IdxBytes = FileBytes(dir + "/VAGA.IDX");
    // An exit status of 0 is not enough: the count on the builder's last line must also equal n.
    if (!Succeeded(b) || count != std::to_string(n)) {
      std::fprintf(stderr, "builder on %zu entries failed (last line \"%s\")\n", n, count.c_str());
      Bench.Runs.push_back(e);
      continue;
    }
    // A process of its own keeps the titles and stores held by the bench out of the peak. The time
    // is the one the child prints, so starting the process is not part of it.
    ChildRun c = SpawnMeasured({SelfPath(), "--connect=" + dir}, "", dir + "/connect.out", dir + "/connect.err");
    std::istringstream in(ReadFile(dir + "/connect.out"));
    // If the child printed nothing, Titles stays 0 and the check against n fails.
    int64_t ns = 0;
    in >> e.Titles >> ns;
    e.ConnectSeconds = static_cast<double>(ns) / 1e9;
    e.ConnectPeakKb = c.PeakKb;
    e.Ok = Succeeded(c) && e.Titles == static_cast<int64_t>(n);
    if (!e.Ok) std::fprintf(stderr, "connect on %zu entries failed (%lld titles)\n", n, static_cast<long long>(e.Titles));
    Bench.Runs.push_back(e);
  }
}

// Child mode under callgrind: instructions are collected only around the lookups.
int LookupsOnly(const std::string& spec) {
  // Splits at the first two commas, so the base may not contain one, while the key file's name
  // may. With no comma at all, a + 1 wraps round to 0 and the second search is harmless; both
  // results are tested below.
  size_t a = spec.find(','), b = spec.find(',', a + 1);
  if (a == std::string::npos || b == std::string::npos) return 2;
  std::string name = spec.substr(0, a), base = spec.substr(a + 1, b - a - 1), keyFile = spec.substr(b + 1);
  Store s = Store::Ours;
  for (Store t : AllStores)
    if (name == StoreName(t)) s = t;
  std::vector<std::string> keys;
  if (!ReadKeys(keyFile, keys) || !OpenReader(s, base)) return 1;
  // The parent passes --collect-atstart=no, so this first toggle starts the collection and the
  // second ends it. Anything moved between the two is counted as lookup work.
  CALLGRIND_TOGGLE_COLLECT;
  int64_t found = LookUpKeys(s, keys, 0, keys.size());
  CALLGRIND_TOGGLE_COLLECT;
  CloseReader(s);
  std::printf("%lld\n", static_cast<long long>(found));
  return 0;
}

// Child mode: the viewer's connect on the archive in dir; prints the titles loaded and the time.
int ConnectOnly(const std::string& dir) {
  // Entering the folder is what selects the archive, because ConnectArchive is given no path.
  if (chdir(dir.c_str()) != 0) return 1;
  int64_t t0 = NowNs();
  ConnectArchive();
  int64_t t1 = NowNs();
  // RunEndToEnd reads the two numbers in this order. The clock has already stopped, so printing
  // and closing are not timed.
  std::printf("%lld %lld\n", static_cast<long long>(LineCount(Browser.IndexList)), static_cast<long long>(t1 - t0));
  CloseArchive();
  ClearLineList(Browser.IndexList);
  return 0;
}

// The sorted order is what lets callers use back() as the largest: "1000000,,10000" gives 10000
// and 1000000. Empty parts are dropped, so an empty text gives an empty list; repeated sizes stay.
std::vector<size_t> ParseSizes(const std::string& text) {
  std::vector<size_t> v;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) v.push_back(static_cast<size_t>(std::strtoull(part.c_str(), nullptr, 10)));
  std::sort(v.begin(), v.end());
  return v;
}

// Takes our own flags out of argv; Google Benchmark sees the rest.
void ParseOptions(int& argc, char** argv) {
  Options& o = Bench.Opt;
  // Starts at 1 to leave the program's name in place. Unknown arguments are moved down over the
  // ones taken out; kept is at most i, so no argument is overwritten before it is read.
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Gives the text after the flag as a pointer into argv, or null when the argument does not
    // begin with the flag. An empty value is therefore still a match.
    auto value = [&](const char* flag) -> const char* {
      size_t n = std::strlen(flag);
      return a.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--sizes=")) o.Sizes = ParseSizes(v);
    else if (const char* v = value("--e2e-sizes=")) o.E2eSizes = ParseSizes(v);
    else if (const char* v = value("--work=")) o.Work = v;
    else if (const char* v = value("--summary=")) o.Summary = v;
    else if (const char* v = value("--lookups-only=")) o.LookupsOnly = v;
    else if (const char* v = value("--connect=")) o.Connect = v;
    else if (const char* v = value("--letters=")) o.Letters = v;
    else if (const char* v = value("--html-only=")) o.HtmlOnly = v;
    else if (a == "--no-callgrind") o.Callgrind = false;
    else if (a == "--no-e2e") o.EndToEnd = false;
    else if (a == "--builder-only") o.BuilderOnly = true;
    else if (a == "--no-keys") o.Keys = false;
    else if (a == "--keys-only") o.KeysOnly = true;
    else if (a == "--search-only") o.SearchOnly = true;
    else if (const char* v = value("--keys-before=")) o.KeysBefore = v;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  // Restores the null pointer that ends an argument list, now at the shorter length.
  argv[argc] = nullptr;
}

// Must run before the benchmarks, which find their titles and keys in the maps it fills. One pool
// is made for the largest size and each smaller size takes its beginning, so the 10,000 titles are
// also the first 10,000 of the million.
void MakeWorkload() {
  size_t most = Bench.Opt.Sizes.empty() ? 0 : Bench.Opt.Sizes.back();
  Bench.Pool = MakeTitles(most, AbsentPool, TitleSeed);
  for (size_t n : Bench.Opt.Sizes) {
    std::vector<std::string> r(Bench.Pool.Present.begin(), Bench.Pool.Present.begin() + static_cast<long>(n));
    Bench.Sorted[n] = Ascending(r);
    // Lookups go through the titles in an order unrelated to their insertion, so a store gains
    // nothing from asking in the order it was built.
    std::vector<std::string> look = Shuffled(r, TitleSeed + n);
    look.resize(std::min(n, LookupBatch));
    Bench.LookPresent[n] = std::move(look);
    // r is given away here, so the sorted copy and the lookup sample have to be made from it
    // first.
    Bench.Random[n] = std::move(r);
  }
  Bench.LookAbsent = Bench.Pool.Absent;
}

// ---- the summary ----

std::string Machine() {
  std::string model = "unknown CPU";
  std::istringstream cpu(ReadFile("/proc/cpuinfo"));
  std::string line;
  while (std::getline(cpu, line))
    if (line.rfind("model name", 0) == 0) {
      // The value follows a colon and one space, hence the 2. Where /proc/cpuinfo has no such
      // line, the text stays "unknown CPU".
      model = line.substr(line.find(':') + 2);
      break;
    }
  utsname u{};
  uname(&u);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // Pages are turned into MiB in two steps: 4,194,304 pages of 4,096 bytes give 4,096 times 4,
  // which is 16,384 MiB.
  long memMb = sysconf(_SC_PHYS_PAGES) / 1024 * (sysconf(_SC_PAGESIZE) / 1024);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s, %ld CPUs, %ld MiB; %s %s %s", model.c_str(), cpus, memMb, u.sysname, u.release,
                u.machine);
  return buf;
}

// A negative value means that there is no figure and prints as a dash. Otherwise about three
// digits are kept: 123.4 becomes 123, 12.34 becomes 12.3 and 1.234 becomes 1.23.
std::string Fmt(double v, const char* unit = "") {
  char buf[64];
  if (v < 0) return "-";
  if (v >= 100)
    std::snprintf(buf, sizeof buf, "%.0f%s", v, unit);
  else if (v >= 10)
    std::snprintf(buf, sizeof buf, "%.1f%s", v, unit);
  else
    std::snprintf(buf, sizeof buf, "%.2f%s", v, unit);
  return buf;
}

// Gives -1 for a figure that was not measured, for instance because a benchmark filter left it
// out. It does not add an entry to the map.
double Figure(const std::string& key) {
  auto it = Bench.Ns.find(key);
  return it == Bench.Ns.end() ? -1 : it->second;
}

// Below 1 ours is the smaller, so 50 against 100 gives 0.50x. A missing figure on either side, or
// a peer of zero, gives a dash.
std::string Ratio(double ours, double peer) { return ours < 0 || peer <= 0 ? "-" : Fmt(ours / peer, "x"); }

// The three values must come in the order ours, SQLite, LMDB, as in the table headings.
void Row(std::ostream& out, const std::string& label, double o, double q, double l, const char* unit) {
  out << "| " << label << " | " << Fmt(o, unit) << " | " << Fmt(q, unit) << " | " << Fmt(l, unit) << " | "
      << Ratio(o, q) << " | " << Ratio(o, l) << " |\n";
}

// Value is our figure divided by the peer's, and a target is met when it does not exceed Limit.
struct Target {
  std::string What;
  double Value;
  double Limit;
};

// Reads what the earlier stages left in Bench and measures nothing itself, so it has to run after
// the benchmarks, callgrind, the end-to-end runs and the builder bench.
void WriteSummary(std::ostream& out, const std::string& command) {
  out << "Machine: " << Machine() << "\n\nCommand: `" << command << "`\n\n";
  out << "Times are the best timed iteration, per operation. Lookups: " << LookupBatch
      << " exact lookups a batch (all titles for N = 10,000), random order, each record copied out.\n\n";
  for (size_t n : Bench.Opt.Sizes)
    for (bool asc : {false, true}) {
      out << "### N = " << n << ", inserted in " << OrderName(asc) << " order\n\n";
      out << "| figure | ours | sqlite | lmdb | ours/sqlite | ours/lmdb |\n|---|---|---|---|---|---|\n";
      // These words are the first part of the keys under which the benchmarks stored their
      // figures, and labels must stay in the same order.
      const char* names[] = {"build", "present", "absent", "listing"};
      const char* labels[] = {"build, per title", "exact lookup, present", "exact lookup, absent",
                              "ordered listing, per title"};
      for (int i = 0; i < 4; i++)
        Row(out, labels[i], Figure(Key(names[i], Store::Ours, asc, n)), Figure(Key(names[i], Store::Sqlite, asc, n)),
            Figure(Key(names[i], Store::Lmdb, asc, n)), " ns");
      auto mb = [&](Store s) {
        auto it = Bench.Bytes.find(Key("bytes", s, asc, n));
        return it == Bench.Bytes.end() ? -1.0 : static_cast<double>(it->second) / 1e6;
      };
      Row(out, "file size", mb(Store::Ours), mb(Store::Sqlite), mb(Store::Lmdb), " MB");
      out << "\nOur record transfers per operation (preads + pwrites):";
      for (int i = 0; i < 4; i++) {
        std::string k = std::string(names[i]) + "/" + OrderName(asc) + "/" + std::to_string(n);
        auto r = Bench.Transfers.find(k + "/reads");
        auto w = Bench.Transfers.find(k + "/writes");
        // Testing reads is enough, because KeepTransfers stores both counts together.
        if (r == Bench.Transfers.end()) continue;
        out << " " << names[i] << " " << Fmt(r->second) << " + " << Fmt(w->second) << ";";
      }
      out << "\n\n";
    }
  out << "### Floor\n\n| figure | time |\n|---|---|\n";
  out << "| pread of 80 bytes, page-cached | " << Fmt(Figure("pread/80"), " ns") << " |\n";
  out << "| pread of 3197 bytes, page-cached | " << Fmt(Figure("pread/3197"), " ns") << " |\n\n";
  if (!Bench.Instr.empty()) {
    out << "### Instructions per exact lookup (callgrind, user mode, N = " << CallgrindTitles << ")\n\n";
    out << "| lookup | ours | sqlite | lmdb | ours/sqlite | ours/lmdb |\n|---|---|---|---|---|---|\n";
    for (const char* kind : {"present", "absent"}) {
      auto get = [&](Store s) {
        auto it = Bench.Instr.find(std::string(kind) + "/" + StoreName(s));
        return it == Bench.Instr.end() ? -1.0 : it->second;
      };
      Row(out, kind, get(Store::Ours), get(Store::Sqlite), get(Store::Lmdb), "");
    }
    out << "\n";
  }
  if (!Bench.Runs.empty()) {
    out << "### End to end: builder on a generated VAGA.TXT, then the viewer's connect\n\n";
    out << "| entries | builder wall | user | sys | builder peak RSS | STR + DAT + IDX | connect (every title) | "
           "connect peak RSS |\n|---|---|---|---|---|---|---|---|\n";
    for (const BenchState::EndToEnd& e : Bench.Runs) {
      char buf[512];
      std::snprintf(buf, sizeof buf, "| %zu | %.2f s | %.2f s | %.2f s | %.1f MB | %.1f + %.1f + %.1f MB | %s | %.1f MB |\n",
                    e.N, e.BuildSeconds, e.BuildUser, e.BuildSys, e.BuildPeakKb / 1024.0, e.StrBytes / 1e6,
                    e.DatBytes / 1e6, e.IdxBytes / 1e6, e.Ok ? (Fmt(e.ConnectSeconds * 1000, " ms")).c_str() : "failed",
                    e.ConnectPeakKb / 1024.0);
      out << buf;
    }
    out << "\n";
  }
  WriteBuilderBench(out);
  // The targets are judged at the largest size only.
  size_t big = Bench.Opt.Sizes.empty() ? 0 : Bench.Opt.Sizes.back();
  std::vector<Target> targets;
  for (bool asc : {false, true}) {
    std::string o = OrderName(asc);
    targets.push_back({"build " + o + ", ours/sqlite",
                       Figure(Key("build", Store::Ours, asc, big)) / Figure(Key("build", Store::Sqlite, asc, big)), 1.0});
  }
  for (const char* kind : {"present", "absent"})
    for (bool asc : {false, true}) {
      std::string what = std::string("lookup ") + kind + " (" + OrderName(asc) + "-built)";
      double ours = Figure(Key(kind, Store::Ours, asc, big));
      // The limits are ratios: at most half of SQLite's time here, and at most three times LMDB's
      // in the next target.
      targets.push_back({what + ", ours/sqlite", ours / Figure(Key(kind, Store::Sqlite, asc, big)), 0.5});
      targets.push_back({what + ", ours/lmdb", ours / Figure(Key(kind, Store::Lmdb, asc, big)), 3.0});
    }
  // Both counts are checked before the division, since indexing the map would insert a zero for a
  // missing one. The limit just under 1 makes an equal count miss the target, although it prints
  // as 1.00x.
  if (Bench.Instr.count("present/ours") && Bench.Instr.count("present/lmdb"))
    targets.push_back({"callgrind instructions per present lookup, ours/lmdb",
                       Bench.Instr["present/ours"] / Bench.Instr["present/lmdb"], 0.999999});
  for (bool asc : {false, true})
    targets.push_back({std::string("listing (") + OrderName(asc) + "-built), ours/sqlite",
                       Figure(Key("listing", Store::Ours, asc, big)) / Figure(Key("listing", Store::Sqlite, asc, big)),
                       1.0});
  out << "### Targets (N = " << big << ")\n\n| target | ratio | limit | met |\n|---|---|---|---|\n";
  for (const Target& t : targets) {
    bool known = t.Value > 0;
    out << "| " << t.What << " | " << (known ? Fmt(t.Value, "x") : "-") << " | " << Fmt(t.Limit, "x") << " | "
        << (known ? (t.Value <= t.Limit ? "yes" : "NO") : "-") << " |\n";
  }
}

}  // namespace

// The modes are tested in turn and the first that applies ends the program. The child modes and
// the ones that work on a finished guide come before the work folder is created; the full run
// comes last.
int main(int argc, char** argv) {
  std::string command;
  // Put together before ParseOptions takes our flags out of argv, so that the summary shows the
  // command as it was typed.
  for (int i = 0; i < argc; i++) command += (i ? " " : "") + std::string(argv[i]);
  ParseOptions(argc, argv);
  InitEngine();
  if (!Bench.Opt.LookupsOnly.empty()) return LookupsOnly(Bench.Opt.LookupsOnly);
  if (!Bench.Opt.Connect.empty()) return ConnectOnly(Bench.Opt.Connect);
  if (!Bench.Opt.Letters.empty()) {
    std::printf("%s", LetterJumpFigures(Bench.Opt.Letters, "nebulosa").c_str());
    return 0;
  }
  if (!Bench.Opt.HtmlOnly.empty()) {
    std::vector<std::pair<size_t, std::string>> guides;
    std::istringstream list(Bench.Opt.HtmlOnly);
    // Each item is a number, a colon and a folder: "1000000:/guides/big" gives 1000000, where
    // strtoull stops at the colon, and the folder after it. Items without a colon are passed over,
    // and a comma ends an item even inside a path.
    for (std::string item; std::getline(list, item, ',');)
      if (size_t colon = item.find(':'); colon != std::string::npos)
        guides.emplace_back(std::strtoull(item.c_str(), nullptr, 10), item.substr(colon + 1));
    std::string figures = HtmlFigures(guides, BinDir(), Bench.Opt.Work + "/webtools");
    std::printf("%s", figures.c_str());
    return 0;
  }
  if (!MakeDirs(Bench.Opt.Work)) {
    std::fprintf(stderr, "cannot create %s\n", Bench.Opt.Work.c_str());
    return 1;
  }
  if (Bench.Opt.BuilderOnly) {
    if (Bench.Opt.E2eSizes.empty()) return 1;
    size_t n = Bench.Opt.E2eSizes.back();
    RunBuilderBench(BinDir(), Bench.Opt.Work + "/builder-" + std::to_string(n), n, 2);
    std::ostringstream table;
    WriteBuilderBench(table);
    std::printf("%s", table.str().c_str());
    std::ofstream(Bench.Opt.Summary) << table.str();
    return 0;
  }
  std::string keys;
  // --keys-only wins over --no-keys. The text is kept and added at the end of the full summary.
  if (Bench.Opt.KeysOnly || Bench.Opt.Keys)
    keys = "### The viewer's keys, key to settled screen\n\n" +
           RunKeyBench(Bench.Opt.Work, BinDir(), VAGA_SOURCE_DIR, Bench.Opt.KeysBefore) + "\n";
  if (Bench.Opt.SearchOnly && !Bench.Opt.E2eSizes.empty()) {
    size_t n = Bench.Opt.E2eSizes.back();
    std::string dir = Bench.Opt.Work + "/e2e-" + std::to_string(n);
    // The generated source is reused when its stamp matches, so this shares a folder with the
    // end-to-end run of the same size.
    if (!MakeDirs(dir) || !GeneratedSource(dir, n)) return 1;
    std::string search = SearchFigures(dir, n, Bench.Opt.Work, BinDir(), TimedRun, Measured);
    std::printf("%s", search.c_str());
    std::ofstream(Bench.Opt.Summary) << search;
    return 0;
  }
  if (Bench.Opt.KeysOnly) {
    std::printf("%s", keys.c_str());
    std::ofstream(Bench.Opt.Summary) << keys;
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // By now both our flags and Google Benchmark's own are gone from argv, so whatever is left is a
  // mistake and ends the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int64_t t0 = NowNs();
  MakeWorkload();
  std::fprintf(stderr, "generated %zu + %zu titles in %.1f s\n", Bench.Pool.Present.size(), Bench.Pool.Absent.size(),
               static_cast<double>(NowNs() - t0) / 1e9);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  // Comes after the benchmarks, so the stores they built can be used again and the keys are
  // already in memory.
  if (Bench.Opt.Callgrind) RunCallgrind();
  if (Bench.Opt.EndToEnd) RunEndToEnd();
  // Has to come before WriteSummary, which calls WriteBuilderBench for the table of this bench.
  if (Bench.Opt.EndToEnd && !Bench.Opt.E2eSizes.empty())
    RunBuilderBench(BinDir(), Bench.Opt.Work + "/builder-" + std::to_string(Bench.Opt.E2eSizes.back()),
                    Bench.Opt.E2eSizes.back(), 2);
  std::ostringstream summary;
  WriteSummary(summary, command);
  if (Bench.Opt.EndToEnd && !Bench.Opt.E2eSizes.empty()) {
    size_t n = Bench.Opt.E2eSizes.back();
    // Works in the folder where RunEndToEnd has just generated and built the guide of the largest
    // size.
    summary << SearchFigures(Bench.Opt.Work + "/e2e-" + std::to_string(n), n, Bench.Opt.Work, BinDir(), TimedRun, Measured);
    summary << LetterJumpFigures(Bench.Opt.Work + "/search-" + std::to_string(n), "nebulosa");
  }
  // Only guides that were built and connected correctly go on to the web export.
  if (Bench.Opt.EndToEnd && !Bench.Runs.empty()) {
    std::vector<std::pair<size_t, std::string>> guides;
    for (const auto& r : Bench.Runs)
      if (r.Ok) guides.emplace_back(r.N, Bench.Opt.Work + "/e2e-" + std::to_string(r.N));
    summary << HtmlFigures(guides, BinDir(), Bench.Opt.Work + "/webtools");
  }
  // The keys were timed first but are printed last. The finished text goes both to standard output
  // and to the summary file, which is overwritten in each run.
  summary << "\n" << keys;
  std::printf("\n%s", summary.str().c_str());
  std::ofstream(Bench.Opt.Summary) << summary.str();
  std::fprintf(stderr, "summary written to %s (check sum %llu)\n", Bench.Opt.Summary.c_str(),
               static_cast<unsigned long long>(ReaderSum()));
  benchmark::Shutdown();
  return 0;
}
