// Measuring the speaker's real output as SDL's disk driver records it (raw signed 16-bit mono samples
// at 44.1 kHz). Frequency comes from the spacing of rising edges, length from runs of non-silent
// samples, so the silence around a tone (start-up, latency, the driver's chunks) does not matter.
// Plain values only; nothing here touches the speaker or SDL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr double RecordingRate = 44100.0;

struct SoundSpan {
  size_t Begin = 0, End = 0;  // samples [Begin, End)
  double Ms() const { return double(End - Begin) * 1000.0 / RecordingRate; }
};

// The samples of a recording; empty when the file is missing.
std::vector<int16_t> ReadRecording(const std::string& path);
// Runs of non-zero samples, in order (a sounding square wave never passes through zero).
std::vector<SoundSpan> SoundSpans(const std::vector<int16_t>& s);
// Mean frequency over [begin, end) from the first to the last rising edge; 0 with fewer than two.
double FrequencyOf(const std::vector<int16_t>& s, size_t begin, size_t end);
// Milliseconds between the end of one span and the start of the next.
double GapMs(const SoundSpan& before, const SoundSpan& after);

// Checks that a span is the boss siren: one or more sweeps from about 500 Hz up to about 2000 Hz
// and back, rising as long as falling, each at least 2.9 s (a loaded machine pauses longer, so the
// caller bounds the length). Returns "" when it is, else what is wrong; sweeps gets the count.
std::string CheckSiren(const std::vector<int16_t>& s, const SoundSpan& span, int& sweeps);
