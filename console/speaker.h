// The PC speaker: a square-wave tone generator on the sound card. A library of its own so that the
// builder can beep too. SpeakerOpen is idempotent; with no audio device the speaker is silent and
// keeps the same timing (the callers pause; the speaker never blocks).
#pragma once

void SpeakerOpen();
// A square wave of hz from now on; 0 for silence.
void SpeakerTone(int hz);
void SpeakerClose();
