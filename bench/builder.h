// The builder end to end against SQLite importing the same rows: the real builder binary on a
// generated VAGA.TXT (its wall, user and system time and its read and write calls, pread and pwrite
// included, from /proc/<pid>/io), and SQLite loading the same titles and entry texts into one table
// keyed by title in one transaction. Owns BuilderBench; the runs write only below their folder.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct BuilderRun {
  std::string What;          // "builder", "builder --no-search-index", "sqlite import"
  double Seconds = 0, User = 0, Sys = 0;
  long long Syscalls = -1;   // read and write calls, -1 when not counted
  long PeakKb = -1;          // peak resident memory, from /usr/bin/time; -1 when not measured
  bool Ok = false;
};

struct BuilderBenchState {
  size_t N = 0;
  std::vector<BuilderRun> Runs;
  std::string Note;  // why a run is missing
};
extern BuilderBenchState BuilderBench;

// Builds the N-entry source of gen-source in dir (made when missing) with the builder in binDir,
// with and without its search index when it knows --no-search-index, and without it on the same
// source without its reference lines (the reference check's memory), then imports it into SQLite;
// each run the best of `repeat`.
void RunBuilderBench(const std::string& binDir, const std::string& dir, size_t n, int repeat);
// The table of BuilderBench, with each run's ratio to the SQLite import (goal: 1x at most) and its
// peak memory (goal for the builder without its search index: under 16 MB).
void WriteBuilderBench(std::ostream& out);
