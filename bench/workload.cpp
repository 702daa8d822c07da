// Title generation and small helpers. Lengths are uniform over 1..75 before duplicates are drawn
// again, so short lengths (at most 255 one-byte titles exist) end up slightly rarer.
#include "bench/workload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_set>

TitlePool MakeTitles(size_t present, size_t absent, uint64_t seed) {
  // The seed fixes the engine's output, but the distributions may differ between standard
  // libraries, so equal titles are certain only with the same library.
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, TitleMax);
  std::uniform_int_distribution<int> byte(1, 255);
  std::unordered_set<std::string> seen;
  seen.reserve((present + absent) * 2);
  TitlePool pool;
  pool.Present.reserve(present);
  pool.Absent.reserve(absent);
  std::string t;
  while (pool.Present.size() + pool.Absent.size() < present + absent) {
    t.resize(static_cast<size_t>(length(rng)));
    for (char& c : t) c = static_cast<char>(byte(rng));
    // One set covers both lists, so Absent can share no title with Present. With 3 present and 2
    // absent, the first three distinct titles go to Present and the next two to Absent.
    if (!seen.insert(t).second) continue;
    if (pool.Present.size() < present)
      pool.Present.push_back(t);
    else
      pool.Absent.push_back(t);
  }
  return pool;
}

std::vector<std::string> Ascending(std::vector<std::string> titles) {
  std::sort(titles.begin(), titles.end());  // std::string compares as unsigned bytes, prefix first
  return titles;
}

std::vector<std::string> Shuffled(std::vector<std::string> titles, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::shuffle(titles.begin(), titles.end(), rng);
  return titles;
}

// A title over 75 bytes is cut. The number fills bytes 76 to 79, low byte first: 300 is stored as
// 44, 1, 0, 0.
void MakeRecord(const std::string& title, int32_t i, uint8_t rec[RecordBytes]) {
  std::memset(rec, 0, RecordBytes);
  size_t n = std::min(title.size(), static_cast<size_t>(TitleMax));
  rec[0] = static_cast<uint8_t>(n);
  std::memcpy(rec + 1, title.data(), n);
  // Shifting an unsigned value gives the same bytes for any number, negative ones included.
  uint32_t u = static_cast<uint32_t>(i);
  for (int b = 0; b < 4; b++) rec[76 + b] = static_cast<uint8_t>(u >> (8 * b));
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t FileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

bool MakeDirs(const std::string& path) {
  // For "/a/b" this makes "/a" and then "/a/b". Starting at 1 skips the leading slash, and an
  // empty path makes nothing and returns true.
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The length byte limits a key to 255 bytes. The count is in the machine's own byte order, so the
// reader must run on the same kind of machine.
bool WriteKeys(const std::string& path, const std::vector<std::string>& keys) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint32_t n = static_cast<uint32_t>(keys.size());
  bool ok = std::fwrite(&n, sizeof n, 1, f) == 1;
  for (const std::string& k : keys) {
    uint8_t len = static_cast<uint8_t>(k.size());
    ok = ok && std::fwrite(&len, 1, 1, f) == 1 && std::fwrite(k.data(), 1, k.size(), f) == k.size();
  }
  // The close comes first in the test so that it happens even after a failed write. Its result
  // counts too, since buffered data may be written only then.
  return std::fclose(f) == 0 && ok;
}

// On false, keys may hold a partial list and should not be used.
bool ReadKeys(const std::string& path, std::vector<std::string>& keys) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint32_t n = 0;
  bool ok = std::fread(&n, sizeof n, 1, f) == 1;
  keys.clear();
  keys.reserve(n);
  for (uint32_t i = 0; ok && i < n; i++) {
    uint8_t len = 0;
    ok = std::fread(&len, 1, 1, f) == 1;
    std::string k(len, '\0');
    ok = ok && std::fread(k.data(), 1, len, f) == len;
    keys.push_back(std::move(k));
  }
  std::fclose(f);
  return ok;
}

void ExecChild(const std::vector<std::string>& argv, const std::string& dir, const std::string& outPath,
               const std::string& errPath) {
  // The folder is changed before the files are opened, so relative output paths are resolved
  // inside dir.
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited from
  // the parent, which would otherwise run or be written twice.
  _exit(127);
}
