// The speaker heard through SDL's disk driver: the real samples are recorded to a file and measured
// (tests/support/recording.h). Without any device it must keep the callers' timing and stay quiet.
#include "ground/speaker.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

std::string MsText(double ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f ms", ms);
  return b;
}

// Records the speaker through the disk driver while fn runs; the file is complete once closed.
// The driver's clock is its thread's sleep, so under load it falls behind the wall clock; lagMs gets
// by how much over the whole recording. The speaker catches up in silences (a gap then shrinks) and,
// past a bound, also during a tone; tests allow for what the device really lost.
template <typename Fn>
std::vector<int16_t> Record(const std::string& file, double& lagMs, Fn fn) {
  std::remove(file.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SpeakerOpen();
  auto t = Clock::now();
  fn();
  SpeakerClose();
  double wallMs = MsSince(t);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  std::vector<int16_t> s = ReadRecording(file);
  lagMs = std::max(0.0, wallMs - double(s.size()) * 1000.0 / RecordingRate);
  return s;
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
// inCallsMs gets the time spent inside SpeakerTone, the pauses left out.
double Siren(double* inCallsMs = nullptr) {
  double calls = 0;
  auto tone = [&](int hz) {
    auto c = Clock::now();
    SpeakerTone(hz);
    calls += MsSince(c);
  };
  auto t = Clock::now();
  for (int f = 500; f <= 2000; ++f) {
    PauseMs(1);
    tone(f);
  }
  for (int f = 2000; f >= 500; --f) {
    PauseMs(1);
    tone(f);
  }
  tone(0);
  if (inCallsMs) *inCallsMs = calls;
  return MsSince(t);
}

// Runs attempt up to three times, until it makes a run that the machine did not delay; attempt
// returns "" for such a run, else what was delayed. Each delayed run is said in the output, so is
// a check that could not be made for want of an undelayed run. True when one was made.
template <typename Fn>
bool RunUndelayed(const char* what, Fn attempt) {
  constexpr int Attempts = 3;
  for (int i = 1; i <= Attempts; ++i) {
    std::string delay = attempt();
    if (delay.empty()) return true;
    std::printf("%s: the machine delayed run %d of %d (%s)\n", what, i, Attempts, delay.c_str());
  }
  std::printf("%s: NOT CHECKED against the nominal lengths: every run was delayed\n", what);
  return false;
}

// Beep (440 Hz, 10 ms), the fatal beep (220 Hz, 200 ms), and a length that is no whole number of
// audio buffers: each tone lasts as long as the caller really paused, and so does the silence
// between them, measured in the samples the disk driver wrote. On a run whose pauses the machine
// kept, that is also the nominal length.
TEST(Speaker, TonesHaveTheirPitchAndLength) {
  struct Case {
    int Hz, Ms;
  };
  const std::vector<Case> cases = {{440, 10}, {220, 200}, {880, 25}};
  constexpr int SilenceMs = 50;
  constexpr double KeptMs = 3.0;  // a pause that ran longer than this was delayed by the machine
  std::vector<SoundSpan> spans;
  bool nominal = RunUndelayed("tones", [&]() -> std::string {
    std::vector<double> wall, gapWall;
    double lagMs = 0;
    std::vector<int16_t> s = Record("tones.raw", lagMs, [&] {
      for (const Case& c : cases) {
        auto g = Clock::now();
        PauseMs(SilenceMs);
        gapWall.push_back(MsSince(g));
        wall.push_back(Tone(c.Hz, c.Ms));
      }
    });
    spans = SoundSpans(s);
    EXPECT_EQ(spans.size(), cases.size()) << s.size() << " samples recorded";
    if (spans.size() != cases.size()) return "";
    std::string delayed;
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].Hz);
      EXPECT_NEAR(FrequencyOf(s, spans[i].Begin, spans[i].End), cases[i].Hz, cases[i].Hz * 0.01);
      EXPECT_NEAR(spans[i].Ms(), wall[i], 1.5);
      if (wall[i] > cases[i].Ms + KeptMs)
        delayed += "a pause of " + MsText(cases[i].Ms) + " took " + MsText(wall[i]) + "; ";
      if (i > 0) {
        double gap = GapMs(spans[i - 1], spans[i]);
        EXPECT_LT(gap, gapWall[i] + 1.5);
        EXPECT_GT(gap, gapWall[i] - 1.5 - lagMs);
      }
    }
    return delayed;
  });
  if (nominal && spans.size() == cases.size()) {
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_NEAR(spans[i].Ms(), cases[i].Ms, 5.0) << cases[i].Hz << " Hz";
  }
}

// The siren: one sweep up and down, as long as the pauses really taken (in the samples the disk
// driver wrote), and on a run that the machine did not delay, under 3.9 s.
TEST(Speaker, SirenSweepsUpAndDownInAboutThreeSeconds) {
  constexpr double UndelayedWallMs = 3800, DriverLagMs = 200;
  SoundSpan sweep;
  bool nominal = RunUndelayed("siren", [&]() -> std::string {
    double wall = 0, lagMs = 0;
    std::vector<int16_t> s = Record("siren.raw", lagMs, [&] { wall = Siren(); });
    std::vector<SoundSpan> spans = SoundSpans(s);
    EXPECT_EQ(spans.size(), 1u);
    if (spans.size() != 1) return "";
    sweep = spans[0];
    EXPECT_GT(sweep.Ms(), 2900.0);
    // Exact unless the device fell so far behind that the speaker had to catch up during the sweep.
    EXPECT_LT(sweep.Ms(), wall + 5.0);
    EXPECT_GT(sweep.Ms(), wall - 5.0 - (lagMs < DriverLagMs ? 0.0 : lagMs));
    int sweeps = 0;
    EXPECT_EQ(CheckSiren(s, sweep, sweeps), "");
    EXPECT_EQ(sweeps, 1);
    std::string delayed;
    if (wall >= UndelayedWallMs) delayed += "its pauses took " + MsText(wall) + "; ";
    if (lagMs >= DriverLagMs) delayed += "the disk driver fell " + MsText(lagMs) + " behind; ";
    return delayed;
  });
  if (nominal) {
    EXPECT_LT(sweep.Ms(), 3900.0);
  }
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
    for (int i = 0; i < 1000; ++i) SpeakerOpen();  // opening again costs nothing
    double reopenMs = MsSince(t);
    SDL_Log("this must not reach the screen");
    double sirenCallsMs = 0;
    if (c.Siren) Siren(&sirenCallsMs);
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
    EXPECT_LT(reopenMs, 20.0);
    EXPECT_LT(sirenCallsMs, 30.0);  // the siren's time is its pauses alone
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
