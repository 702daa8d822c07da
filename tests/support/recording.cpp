/*
 * Loads recorded samples, splits them into spans of sound and measures pitch and timing.
 * CheckSiren builds on FrequencyOf: it turns a span into a row of pitches, one per window, and
 * follows their rise and fall. Positions are sample indices, converted to time by RecordingRate.
 */
#include "tests/support/recording.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

std::vector<int16_t> ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The division drops an odd last byte: 7 bytes give 3 samples.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}

std::vector<SoundSpan> SoundSpans(const std::vector<int16_t>& s) {
  std::vector<SoundSpan> spans;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    // Samples 0, 5, 5, 0, 7 give the spans [1, 3) and [4, 5).
    SoundSpan sp{i, i};
    while (sp.End < s.size() && s[sp.End] != 0) ++sp.End;
    spans.push_back(sp);
    i = sp.End;
  }
  return spans;
}

double FrequencyOf(const std::vector<int16_t>& s, size_t begin, size_t end) {
  size_t first = 0, last = 0, edges = 0;
  end = std::min(end, s.size());
  for (size_t i = std::max<size_t>(begin, 1); i < end; ++i) {
    if (s[i - 1] < 0 && s[i] > 0) {
      if (edges == 0) first = i;
      last = i;
      ++edges;
    }
  }
  // Edges enclose one period fewer than their number: edges at 100, 200 and 300 give 44100 * 2 /
  // 200 = 441 Hz.
  return edges < 2 ? 0.0 : RecordingRate * double(edges - 1) / double(last - first);
}

double GapMs(const SoundSpan& before, const SoundSpan& after) {
  return (double(after.Begin) - double(before.End)) * 1000.0 / RecordingRate;
}

std::string CheckSiren(const std::vector<int16_t>& s, const SoundSpan& span, int& sweeps) {
  // The pitch in 30 ms windows, then the sweeps found as runs up to a peak and down to a trough.
  const size_t window = size_t(RecordingRate * 0.030);
  const double windowMs = 30.0;
  std::vector<double> f;
  // Whole windows only; a shorter rest at the end of the span is left out.
  for (size_t b = span.Begin; b + window <= span.End; b += window) f.push_back(FrequencyOf(s, b, b + window));
  sweeps = 0;
  char why[160];
  if (f.size() < 60) return "too short for a sweep";
  if (f.front() < 480 || f.front() > 560) {
    snprintf(why, sizeof why, "starts at %.0f Hz", f.front());
    return why;
  }
  // The climb puts up with dips under 15 Hz and the fall with rises under 15 Hz, so jitter does
  // not end either. Below 560 Hz a rise of more than 5 Hz does end the fall, as the next sweep
  // starts there: 540 then 546 stops, 900 then 906 goes on.
  size_t i = 0;
  while (i + 1 < f.size()) {
    size_t start = i;
    while (i + 1 < f.size() && f[i + 1] > f[i] - 15) ++i;  // up to the peak
    size_t peak = i;
    while (i + 1 < f.size() && f[i + 1] < f[i] + 15 && !(f[i] < 560 && f[i + 1] > f[i] + 5)) ++i;
    size_t trough = i;
    // Each direction needs at least 40 % of the total: 1500 ms up and 1500 down pass, 2100 up and
    // 900 down do not, since 900 is below 1200.
    double upMs = double(peak - start) * windowMs, downMs = double(trough - peak) * windowMs;
    if (f[peak] < 1960 || f[peak] > 2040) {
      snprintf(why, sizeof why, "sweep %d peaks at %.0f Hz", sweeps + 1, f[peak]);
      return why;
    }
    if (f[trough] < 480 || f[trough] > 560) {
      snprintf(why, sizeof why, "sweep %d falls only to %.0f Hz", sweeps + 1, f[trough]);
      return why;
    }
    // Pauses only ever run long, so a sweep has a floor but no ceiling here; up and down match.
    if (upMs + downMs < 2900 || upMs < 0.4 * (upMs + downMs) || downMs < 0.4 * (upMs + downMs)) {
      snprintf(why, sizeof why, "sweep %d takes %.0f ms up and %.0f ms down", sweeps + 1, upMs, downMs);
      return why;
    }
    // Counted only after passing the checks, so on failure sweeps tells how many were good before
    // the bad one.
    ++sweeps;
    ++i;
  }
  return "";
}
