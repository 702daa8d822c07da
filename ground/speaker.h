// The PC speaker: a square-wave tone generator on the sound card (SDL audio, 44.1 kHz, 16-bit mono).
// A library of its own so that the builder can beep too. The speaker owns its device and closes it
// at exit by itself; with no audio device it is silent and keeps the same timing (the callers pause;
// the speaker never blocks). Nothing it or SDL says reaches the terminal.
#pragma once

#include <cstdint>
#include <vector>

// Opens the device, or SDL's silent dummy driver when none opens, and returns once the device has
// begun to play (a quarter of a second at most). Idempotent, cheap once open.
void SpeakerOpen();
// True when the speaker is open on a device of the configured driver, false when it is closed,
// never opened, or open on the silent stand-in because no device opened.
bool SpeakerHeard();
// A square wave of hz from now on; 0 (or less) for silence. The tone is heard with a constant delay
// of a few tens of milliseconds, for exactly as long as the caller waits before the next call.
// A tone before any SpeakerOpen opens the speaker first; after SpeakerClose tones are dropped.
void SpeakerTone(int hz);
// Plays out what is still queued (at most a few hundred milliseconds), then closes the device.
// Safe to call twice, at exit, and in a forked child (which leaves its parent's device alone).
void SpeakerClose();

// For tests: the tone changes the output took up since the last SpeakerOpen, in order (the first
// few thousand). AtNs is the CLOCK_MONOTONIC stamp of the SpeakerTone call (0 for the latest
// frequency of an overflowed queue); Sample is the output sample the change took effect at, counted
// from the first sample the device asked for; OnTime is false when the device asked for that sample
// too late to place the change where its stamp stands; Anchor counts the moves of the output's time
// base so far (two changes under the same anchor are as many samples apart as their stamps say).
// Read it after SpeakerClose.
struct SpeakerChange {
  int64_t AtNs = 0;
  int Hz = 0;
  int64_t Sample = 0;
  bool OnTime = false;
  int Anchor = 0;
};
std::vector<SpeakerChange> SpeakerChangesPlayed();
// For tests: the samples the tone generator produced since the last SpeakerOpen. A device may play
// silence of its own before it first asks (SDL's, while it starts paused), so a recording of the
// output ends with these samples; sample n of the generator is sample n + (length - this) there.
int64_t SpeakerSamplesProduced();
