// The benchmark's workload: one pool of distinct generated titles (random bytes 1 to 255, lengths 1
// to 75), the absent titles beside it, the 80-byte record stored under each title, and the timing and
// file helpers the measurements share. Everything is plain values owned by the caller; the pool is
// generated once and never changed. Never hand these titles to a store with a key length below 75.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int RecordBytes = 80;  // the archive's entry record size
constexpr int TitleMax = 75;     // the archive's key length

struct TitlePool {
  std::vector<std::string> Present;  // distinct titles, in generation (random) order
  std::vector<std::string> Absent;   // distinct titles, none of them in Present
};

// Generates `present` distinct titles and `absent` further distinct ones from a fixed seed.
TitlePool MakeTitles(size_t present, size_t absent, uint64_t seed);
// The titles sorted in unsigned byte order (the order of every store's listing).
std::vector<std::string> Ascending(std::vector<std::string> titles);
// A copy in a fixed random order.
std::vector<std::string> Shuffled(std::vector<std::string> titles, uint64_t seed);
// The record stored for title number i: the title (length byte, 75 bytes, zeros behind) and i.
void MakeRecord(const std::string& title, int32_t i, uint8_t rec[RecordBytes]);

// Monotonic time in nanoseconds.
int64_t NowNs();
// Size of a file in bytes, 0 when it is missing.
int64_t FileBytes(const std::string& path);
// Removes a file if it is there.
void RemoveFile(const std::string& path);
// Creates the directory (and its parents) if missing; false when that fails.
bool MakeDirs(const std::string& path);
// In a forked child: enters dir (unless empty), takes standard input from /dev/null, writes
// standard output and error to the two files, silences the speaker and runs argv. Never returns
// (126 when the set-up fails, 127 when the program cannot be run).
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const std::string& dir, const std::string& outPath,
                            const std::string& errPath);

// Keys written for a child process: a 32-bit count, then per key a length byte and its bytes.
bool WriteKeys(const std::string& path, const std::vector<std::string>& keys);
bool ReadKeys(const std::string& path, std::vector<std::string>& keys);
