// The search's figures, on a copy of the bench's largest generated guide with two rare words put
// into a few of its lines: the builder with and without VAGA.FTS, the index's size beside
// VAGA.STR, a two-word query of rare words and a one-word query of a common word timed in-process
// to their first results page, and rg -i -c over the same text in UTF-8 timed beside them; the
// builder's peak memory, and archive-dump search for an absent word (time and peak memory).
#pragma once
#include <string>
#include <vector>

// Runs argv (argv[0] an absolute path) in dir and returns its wall time in seconds, -1 on failure.
using TimedProgram = double (*)(const std::vector<std::string>& argv, const std::string& dir);
// Runs argv in dir under /usr/bin/time: its wall time in seconds, its peak memory in kB (-1 when
// not known) and its exit code (-1 when it did not exit).
struct MeasuredRun {
  double Seconds = -1;
  long PeakKb = -1;
  int Exit = -1;
};
using MeasuredProgram = MeasuredRun (*)(const std::vector<std::string>& argv, const std::string& dir);

// The figures as a Markdown section; sourceDir holds the generated VAGA.TXT of n entries, work is
// the bench's scratch folder, bin the folder of the builder.
std::string SearchFigures(const std::string& sourceDir, size_t n, const std::string& work, const std::string& bin,
                          TimedProgram run, MeasuredProgram measured);
