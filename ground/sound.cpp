// The sound's choice, decided once: the speaker's library is slow to probe and writes in the home
// folder, so it is opened at the first sound, never at start.
#include "ground/sound.h"

#include <cstdlib>
#include <cstring>

#include "ground/speaker.h"

namespace {

// The first sound opens the speaker: the card when a device opened, else the bell.
void Decide(SoundChoice& s) {
  if (s.Kind != SoundKind::FirstSound) return;
  SpeakerOpen();
  s.Kind = SpeakerHeard() ? SoundKind::Card : SoundKind::Bell;
  if (s.Kind == SoundKind::Bell) SpeakerClose();
}

}  // namespace

SoundKind SoundAsked() {
  const char* env = std::getenv("VAGAPEDIA_SOUND");
  if (env == nullptr) return SoundKind::FirstSound;
  if (std::strcmp(env, "card") == 0) return SoundKind::Card;
  if (std::strcmp(env, "bell") == 0) return SoundKind::Bell;
  if (std::strcmp(env, "off") == 0) return SoundKind::Off;
  return SoundKind::FirstSound;
}

SoundChoice ChooseSound() { return SoundChoice{SoundAsked()}; }

void SoundTone(SoundChoice& s, int hz) {
  if (s.Kind == SoundKind::FirstSound && hz > 0) Decide(s);
  if (s.Kind == SoundKind::Card) SpeakerTone(hz);
}

BeepWay SoundBeep(SoundChoice& s) {
  Decide(s);
  if (s.Kind == SoundKind::Card) return BeepWay::Tone;
  return s.Kind == SoundKind::Bell ? BeepWay::Bell : BeepWay::Silent;
}

bool SoundOff(const SoundChoice& s) { return s.Kind == SoundKind::Off; }
