// The sound the user chose (VAGAPEDIA_SOUND): "card" plays every tone on the speaker, "bell" has a
// beep rung as the terminal's bell and the longer sounds kept silent, "off" is silent. Unset, the
// choice waits for the first sound, which opens the speaker: the card when a device opens, else the
// bell. A plain value owned by its caller; the speaker it opens closes itself at exit. Never play a
// tone on the speaker past this module, or the choice is bypassed.
#pragma once

enum class SoundKind { FirstSound, Card, Bell, Off };

struct SoundChoice {
  SoundKind Kind = SoundKind::FirstSound;
};

// What VAGAPEDIA_SOUND asks for now; FirstSound when it is unset or none of the three.
SoundKind SoundAsked();
// The choice as the environment makes it, before any sound (nothing is opened).
SoundChoice ChooseSound();
// A tone of hz (0: silence) through the choice: on the speaker for the card, nowhere else. The
// first tone that sounds decides an undecided choice.
void SoundTone(SoundChoice& s, int hz);
// How a beep about to sound is heard: on the speaker (its tone is to play), as the terminal's bell
// (the caller rings it), or not at all. Decides an undecided choice.
enum class BeepWay { Tone, Bell, Silent };
BeepWay SoundBeep(SoundChoice& s);
// True when the user asked for no sound at all: the terminal's bell stays silent too.
bool SoundOff(const SoundChoice& s);
