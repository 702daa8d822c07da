// The sound's choice: VAGAPEDIA_SOUND read as card, bell or off (anything else waits for the first
// sound); how a beep and a tone go for each; and, undecided, the first sound opens the speaker: the
// card when a device opens, the bell when none does.
#include "ground/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ground/speaker.h"

namespace {

struct SoundEnv {
  explicit SoundEnv(const char* value) {
    if (value)
      setenv("VAGAPEDIA_SOUND", value, 1);
    else
      unsetenv("VAGAPEDIA_SOUND");
  }
  ~SoundEnv() { unsetenv("VAGAPEDIA_SOUND"); }
};

TEST(Sound, TheEnvironmentAsks) {
  struct Case {
    const char* Value;
    SoundKind Kind;
  };
  const Case cases[] = {{nullptr, SoundKind::FirstSound}, {"card", SoundKind::Card}, {"bell", SoundKind::Bell},
                        {"off", SoundKind::Off},          {"", SoundKind::FirstSound}, {"Bell", SoundKind::FirstSound},
                        {"loud", SoundKind::FirstSound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    SoundEnv env(c.Value);
    EXPECT_EQ(SoundAsked(), c.Kind);
    EXPECT_EQ(ChooseSound().Kind, c.Kind);
  }
}

// A decided choice never opens the speaker for a beep: the card's beep is a tone, the bell's the
// terminal's bell, off is silent, and only off silences the terminal's bell too.
TEST(Sound, BeepsOfADecidedChoice) {
  struct Case {
    SoundKind Kind;
    BeepWay Way;
    bool Off;
  };
  const Case cases[] = {{SoundKind::Card, BeepWay::Tone, false},
                        {SoundKind::Bell, BeepWay::Bell, false},
                        {SoundKind::Off, BeepWay::Silent, true}};
  for (const Case& c : cases) {
    SoundChoice s{c.Kind};
    EXPECT_EQ(SoundBeep(s), c.Way);
    EXPECT_EQ(s.Kind, c.Kind);
    EXPECT_EQ(SoundOff(s), c.Off);
  }
  EXPECT_FALSE(SoundOff(SoundChoice{}));
  EXPECT_FALSE(SpeakerHeard());
}

// Silence decides nothing; the first tone or beep does. Each run in a child of its own, so that the
// speaker opens afresh.
int FirstSoundIn(const char* driver, bool byBeep) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  SoundChoice s{SoundKind::FirstSound};
  SoundTone(s, 0);
  if (s.Kind != SoundKind::FirstSound) return 9;
  if (byBeep)
    SoundBeep(s);
  else
    SoundTone(s, 440);
  SoundTone(s, 0);
  SpeakerClose();
  return static_cast<int>(s.Kind);
}

TEST(Sound, TheFirstSoundOpensTheSpeakerAndFallsBackToTheBell) {
  EXPECT_EXIT(std::_Exit(FirstSoundIn("dummy", false)), testing::ExitedWithCode(static_cast<int>(SoundKind::Card)), "");
  EXPECT_EXIT(std::_Exit(FirstSoundIn("dummy", true)), testing::ExitedWithCode(static_cast<int>(SoundKind::Card)), "");
  EXPECT_EXIT(std::_Exit(FirstSoundIn("no-such-driver", false)), testing::ExitedWithCode(static_cast<int>(SoundKind::Bell)),
              "");
  EXPECT_EXIT(std::_Exit(FirstSoundIn("no-such-driver", true)), testing::ExitedWithCode(static_cast<int>(SoundKind::Bell)),
              "");
}

}  // namespace
