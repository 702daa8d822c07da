// The PC speaker: a square-wave tone generator on the sound card (SDL audio, 44.1 kHz, 16-bit mono).
// A library of its own so that the builder can beep too. The speaker owns its device and closes it
// at exit by itself; with no audio device it is silent and keeps the same timing (the callers pause;
// the speaker never blocks). Nothing it or SDL says reaches the terminal.
#pragma once

// Opens the device, or SDL's silent dummy driver when none opens. Idempotent, cheap once open.
void SpeakerOpen();
// A square wave of hz from now on; 0 (or less) for silence. The tone is heard with a constant delay
// of a few tens of milliseconds, for exactly as long as the caller waits before the next call.
// A tone before any SpeakerOpen opens the speaker first; after SpeakerClose tones are dropped.
void SpeakerTone(int hz);
// Plays out what is still queued (at most a few hundred milliseconds), then closes the device.
// Safe to call twice, at exit, and in a forked child (which leaves its parent's device alone).
void SpeakerClose();
