// Key timings of the real viewer on a guide of a million titles: the viewer runs on a
// pseudo-terminal of 80x25 that this module holds, each key is written to it and timed until the
// last byte the viewer writes in answer (the screen settled: nothing more for a quiet spell).
// Also the time from the start to the splash, "Collega" and the resident size after it.
#pragma once
#include <string>
#include <vector>

struct KeyFigure {
  std::string Name;
  std::vector<double> Ms;  // one sample per key sent, key to settled screen
};

struct KeyRun {
  bool Ok = false;
  std::string Error;  // what went wrong when not Ok
  double StartToSplashMs = 0, CollegaMs = 0;
  long RssBeforeKb = 0, RssAfterKb = 0;  // before and after "Collega"
  std::vector<KeyFigure> Keys;
};

// Runs viewer in guideDir (which holds VAGA.DAT, VAGA.IDX, VAGA.STR with "Zorn", an entry of many
// pages, among titles that all begin with a capital letter) with SDL_AUDIODRIVER, VAGAPEDIA_SOUND
// and ESCDELAY unset; samples keys of each kind.
KeyRun TimeViewerKeys(const std::string& viewer, const std::string& guideDir, int samples);
// The markdown table of the figures of after beside those of before (a run not made: Ok false and
// an empty Error), with each figure's limit.
std::string KeyTable(const KeyRun& before, const std::string& beforeName, const KeyRun& after,
                     const std::string& afterName);
