// Key timings of the real viewer on a guide of a million titles: the viewer runs on a
// pseudo-terminal of 80x25 that this module holds, each key is written to it and timed until the
// last byte the viewer writes in answer (the screen settled: nothing more for a quiet spell).
// Also the time from the start to the splash, "Collega" and the resident size after it.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

struct KeyFigure {
  std::string Name;
  std::vector<double> Ms;  // one sample per key sent, key to settled screen
};

struct KeyRun {
  bool Ok = false;
  std::string Error;  // what went wrong when not Ok
  std::vector<double> StartToSplashMs, CollegaMs;
  long RssBeforeKb = 0, RssAfterKb = 0;  // before and after the first "Collega"
  double BreakSirenMs = 0, BreakCountdownMs = 0;  // Ctrl-C to the end, in the siren and the countdown
  std::vector<KeyFigure> Keys;
};

// Runs viewer in guideDir (which holds VAGA.DAT, VAGA.IDX, VAGA.STR with "Zorn", an entry of many
// pages, among titles that all begin with a capital letter) with SDL_AUDIODRIVER, VAGAPEDIA_SOUND
// and ESCDELAY unset; samples keys of each kind.
KeyRun TimeViewerKeys(const std::string& viewer, const std::string& guideDir, int samples);
// One column of the table: a run's figures, each key as its median and worst sample.
struct KeyColumn {
  std::string Name;
  bool Ok = false;
  std::string Error;
  std::pair<double, double> StartToSplashMs, CollegaMs;  // median, worst
  double StartToSplashMeanMs = 0;
  double BreakSirenMs = 0, BreakCountdownMs = 0;
  long RssBeforeKb = 0, RssAfterKb = 0;
  std::map<std::string, std::pair<double, double>> Keys;  // name -> median, worst
};
KeyColumn Summarise(const KeyRun& run, const std::string& name);
// The figures of the viewer before the packed index, the letter table and the lazy speaker (main at
// 5709b50), taken with this module on the machine of bench/RESULTS.md.
KeyColumn RecordedBefore();
// The markdown table of the columns side by side, with each figure's limit.
std::string KeyTable(const std::vector<KeyColumn>& columns);

// The shell's completion of titles: `viewer --complete PREFIX` started `runs` times in guideDir over
// a round of prefixes (empty, letters, the start of a title, a whole title, one no title has), its
// standard output a pipe read to the end; each sample from the start to the exit. Ok when every
// run ended with 0 and printed what the prefix must give (at most 200 titles, each starting so).
struct CompletionRun {
  bool Ok = false;
  std::string Error;
  std::vector<double> Ms;
};
CompletionRun TimeCompletion(const std::string& viewer, const std::string& guideDir, int runs);
// Its lines for the summary: median, 95th percentile and worst, against the 50 ms limit.
std::string CompletionTable(const CompletionRun& run);

// The whole key bench for engine-bench: generates the guide of a million capitalised titles in
// work (once), builds it with binDir's builder, times binDir's viewer and, when given, another
// viewer (the one before a change); the table and the completion's figures, or a line saying what
// failed. completionOnly: the completion's figures alone.
std::string RunKeyBench(const std::string& work, const std::string& binDir, const std::string& sourceDir,
                        const std::string& beforeViewer, bool completionOnly = false);
