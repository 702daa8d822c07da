// The speaker heard through SDL's disk driver: the real samples are recorded to a file and measured
// (tests/support/recording.h). Without any device it must keep the callers' timing and stay quiet.
#include "console/speaker.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void PauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Records the speaker through the disk driver while fn runs; the file is complete once closed.
template <typename Fn>
std::vector<int16_t> Record(const std::string& file, Fn fn) {
  std::remove(file.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SpeakerOpen();
  fn();
  SpeakerClose();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  return ReadRecording(file);
}

// Plays hz for ms and returns the time that really passed between the two calls.
double Tone(int hz, int ms) {
  auto t = Clock::now();
  SpeakerTone(hz);
  PauseMs(ms);
  SpeakerTone(0);
  return MsSince(t);
}

// Sweeps up and down as the boss siren does; returns the wall time from the first tone to the off.
double Siren() {
  auto t = Clock::now();
  for (int f = 500; f <= 2000; ++f) {
    PauseMs(1);
    SpeakerTone(f);
  }
  for (int f = 2000; f >= 500; --f) {
    PauseMs(1);
    SpeakerTone(f);
  }
  SpeakerTone(0);
  return MsSince(t);
}

// Beep (440 Hz, 10 ms), the fatal beep (220 Hz, 200 ms), and a length that is no whole number of
// audio buffers: each tone lasts as long as the caller paused, and so does the silence between them.
TEST(Speaker, TonesHaveTheirPitchAndLength) {
  struct Case {
    int Hz, Ms;
  };
  const std::vector<Case> cases = {{440, 10}, {220, 200}, {880, 25}};
  constexpr int SilenceMs = 50;
  std::vector<double> wall, gapWall;
  std::vector<int16_t> s = Record("tones.raw", [&] {
    for (const Case& c : cases) {
      auto g = Clock::now();
      PauseMs(SilenceMs);
      gapWall.push_back(MsSince(g));
      wall.push_back(Tone(c.Hz, c.Ms));
    }
  });
  std::vector<SoundSpan> spans = SoundSpans(s);
  ASSERT_EQ(spans.size(), cases.size()) << s.size() << " samples recorded";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Hz);
    EXPECT_NEAR(FrequencyOf(s, spans[i].Begin, spans[i].End), cases[i].Hz, cases[i].Hz * 0.01);
    EXPECT_NEAR(spans[i].Ms(), cases[i].Ms, 5.0);
    EXPECT_NEAR(spans[i].Ms(), wall[i], 1.5);
    // In a silence the speaker catches up with the disk driver's clock, which runs a little slow:
    // a gap may shrink by a few percent of the tone before it.
    if (i > 0) {
      EXPECT_NEAR(GapMs(spans[i - 1], spans[i]), gapWall[i], 1.5 + 0.05 * wall[i - 1]);
    }
  }
}

TEST(Speaker, SirenSweepsUpAndDownInAboutThreeSeconds) {
  double wall = 0;
  std::vector<int16_t> s = Record("siren.raw", [&] { wall = Siren(); });
  std::vector<SoundSpan> spans = SoundSpans(s);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_GT(spans[0].Ms(), 2900.0);
  EXPECT_LT(spans[0].Ms(), 3900.0);
  EXPECT_NEAR(spans[0].Ms(), wall, 5.0);
  int sweeps = 0;
  EXPECT_EQ(CheckSiren(s, spans[0], sweeps), "");
  EXPECT_EQ(sweeps, 1);
}

// Restores fd 2 and returns what was written to it meanwhile.
struct StderrCapture {
  int Saved = -1;
  std::string Path = "stderr.txt";
  StderrCapture() {
    fflush(stderr);
    Saved = dup(2);
    int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  std::string Finish() {
    fflush(stderr);
    dup2(Saved, 2);
    close(Saved);
    std::ifstream in(Path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// No device: a driver that does not exist, and ALSA on a card that does not exist (ALSA then
// prints its complaints on stderr). The speaker falls back to silence; the callers keep their time.
TEST(Speaker, WithoutAnyDeviceRunsSilentlyWithTheSameTiming) {
  struct Case {
    const char* Driver;
    const char* Device;  // AUDIODEV, or nullptr
    bool Siren;          // the long timing run, once is enough
  };
  const Case cases[] = {{"nonexistent", nullptr, true}, {"alsa", "hw:CARD=NoSuchCard", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Driver);
    setenv("SDL_AUDIODRIVER", c.Driver, 1);
    if (c.Device) setenv("AUDIODEV", c.Device, 1);
    StderrCapture err;
    auto t = Clock::now();
    SpeakerOpen();
    double openMs = MsSince(t);
    t = Clock::now();
    SpeakerOpen();
    double reopenMs = MsSince(t);
    SDL_Log("this must not reach the screen");
    double beepMs = Tone(440, 10);
    double sirenMs = c.Siren ? Siren() : 3000.0;
    t = Clock::now();
    for (int i = 0; i < 100000; ++i) SpeakerTone(500 + i % 1500);  // far more than the queue holds
    SpeakerTone(0);
    double burstMs = MsSince(t);
    t = Clock::now();
    SpeakerClose();
    SpeakerClose();
    double closeMs = MsSince(t);
    SpeakerTone(440);  // after close: dropped, does not reopen
    SpeakerTone(0);
    std::string printed = err.Finish();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("AUDIODEV");

    EXPECT_EQ(printed, "");
    EXPECT_LT(openMs, 1000.0);
    EXPECT_LT(reopenMs, 1.0);
    EXPECT_NEAR(beepMs, 10.0, 5.0);
    EXPECT_GT(sirenMs, 2900.0);
    EXPECT_LT(sirenMs, 3900.0);
    EXPECT_LT(burstMs, 500.0);
    EXPECT_LT(closeMs, 1000.0);
  }
}

TEST(SpeakerDeathTest, ExitWhileSoundingEndsCleanly) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "exit.raw", 1);
  // A program that opens the speaker and exits in the middle of a tone.
  EXPECT_EXIT(
      {
        SpeakerOpen();
        SpeakerTone(440);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // A forked child of a program whose speaker is open: it must leave the parent's device alone.
  SpeakerOpen();
  SpeakerTone(440);
  EXPECT_EXIT(
      {
        SpeakerTone(880);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  SpeakerTone(0);
  SpeakerClose();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
