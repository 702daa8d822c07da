// The speaker heard through SDL's disk driver: the real samples are recorded to a file and measured
// (tests/support/recording.h). Without any device it must keep the callers' timing and stay quiet.
#include "ground/speaker.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording.h"
#include "tests/support/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

void PauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string MsText(double ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f ms", ms);
  return b;
}

// What the disk driver wrote while fn ran, and the speaker's own account of the tone changes it
// took up (each with the stamp of its call and the sample it took effect at). The file is complete
// once the speaker is closed. The driver's clock is its thread's sleep, so under load it asks for
// samples late; the speaker then places a change at the first sample it still can, or moves its time
// base, and says so in its account. The tests measure the output against that account, in samples.
struct Recording {
  std::vector<int16_t> Samples;
  std::vector<SpeakerChange> Changes;
};

template <typename Fn>
Recording Record(const std::string& file, Fn fn) {
  std::remove(file.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SpeakerOpen();
  fn();
  SpeakerClose();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  Recording r{ReadRecording(file), SpeakerChangesPlayed()};
  // The device's own silence before the generator's first sample.
  int64_t lead = int64_t(r.Samples.size()) - SpeakerSamplesProduced();
  EXPECT_GE(lead, 0);
  for (SpeakerChange& c : r.Changes) c.Sample += lead;
  return r;
}

// The samples between two stamped calls: as long as the caller paused between them.
double SamplesBetween(const SpeakerChange& a, const SpeakerChange& b) {
  return double(b.AtNs - a.AtNs) * RecordingRate / 1e9;
}
double StampMs(const SpeakerChange& a, const SpeakerChange& b) { return double(b.AtNs - a.AtNs) / 1e6; }

// The sound in a recording is where the speaker says it put it: each span starts at the sample of a
// change to a tone and ends at the sample of the next change to silence. Also true for a change the
// device asked for late: the output never disagrees with the speaker's account.
void ExpectSpansWhereThePlayedChangesAre(const Recording& r, const std::vector<SoundSpan>& spans) {
  std::vector<SoundSpan> played;
  for (size_t i = 0; i < r.Changes.size(); ++i) {
    if (r.Changes[i].Hz == 0 || (i > 0 && r.Changes[i - 1].Hz != 0)) continue;
    size_t end = i + 1;
    while (end < r.Changes.size() && r.Changes[end].Hz != 0) ++end;
    ASSERT_LT(end, r.Changes.size()) << "a tone without its end";
    played.push_back(SoundSpan{size_t(r.Changes[i].Sample), size_t(r.Changes[end].Sample)});
  }
  ASSERT_EQ(spans.size(), played.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].Begin, played[i].Begin) << "span " << i;
    EXPECT_EQ(spans[i].End, played[i].End) << "span " << i;
  }
}

// True when the output between changes a and b is as long as the time between their calls: both
// placed where their stamps stand, under one time base. Else says in the output why it cannot be
// judged on this run, and the caller checks the placement alone.
bool Placeable(const char* what, const SpeakerChange& a, const SpeakerChange& b) {
  if (a.OnTime && b.OnTime && a.Anchor == b.Anchor) return true;
  std::printf("%s: the device asked for samples late (%s), so its length is checked against where "
              "the speaker put it, not against its calls\n",
              what, !a.OnTime || !b.OnTime ? "a change placed late" : "the time base moved");
  return false;
}

// The changes to a tone (from silence) and the changes back to silence, in order.
std::vector<size_t> Starts(const std::vector<SpeakerChange>& c) {
  std::vector<size_t> v;
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i].Hz != 0 && (i == 0 || c[i - 1].Hz == 0)) v.push_back(i);
  return v;
}
std::vector<size_t> Ends(const std::vector<SpeakerChange>& c) {
  std::vector<size_t> v;
  for (size_t i = 1; i < c.size(); ++i)
    if (c[i].Hz == 0 && c[i - 1].Hz != 0) v.push_back(i);
  return v;
}

// Plays hz for ms.
void Tone(int hz, int ms) {
  SpeakerTone(hz);
  PauseMs(ms);
  SpeakerTone(0);
}

// Sweeps up and down as the boss siren does. inCalls gets the time spent inside SpeakerTone and
// the voluntary context switches made there (the speaker never waits), the pauses left out.
struct InCalls {
  double Ms = 0;
  long Waits = 0;
};
long VoluntarySwitches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}
void Siren(InCalls* inCalls = nullptr) {
  InCalls calls;
  auto tone = [&](int hz) {
    long w = VoluntarySwitches();
    auto c = Clock::now();
    SpeakerTone(hz);
    calls.Ms += MsSince(c);
    calls.Waits += VoluntarySwitches() - w;
  };
  for (int f = 500; f <= 2000; ++f) {
    PauseMs(1);
    tone(f);
  }
  for (int f = 2000; f >= 500; --f) {
    PauseMs(1);
    tone(f);
  }
  tone(0);
  if (inCalls) *inCalls = calls;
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
// audio buffers. In the samples the disk driver wrote: each tone is where the speaker says it put
// it, has its pitch, and lasts as long as the caller paused between its two calls (to a sample);
// a silence lasts as long, or shorter where the speaker caught up with a late device. On a run
// whose pauses the machine kept (the calls' own stamps), that is also the nominal length.
TEST(Speaker, TonesHaveTheirPitchAndLength) {
  struct Case {
    int Hz, Ms;
  };
  const std::vector<Case> cases = {{440, 10}, {220, 200}, {880, 25}};
  constexpr int SilenceMs = 50;
  constexpr double KeptMs = 3.0;  // a pause that ran longer than this was delayed by the machine
  std::vector<SoundSpan> spans;
  bool nominal = RunUndelayed("tones", [&]() -> std::string {
    Recording r = Record("tones.raw", [&] {
      for (const Case& c : cases) {
        PauseMs(SilenceMs);
        Tone(c.Hz, c.Ms);
      }
    });
    spans = SoundSpans(r.Samples);
    EXPECT_EQ(spans.size(), cases.size()) << r.Samples.size() << " samples recorded";
    std::vector<size_t> on = Starts(r.Changes), off = Ends(r.Changes);
    EXPECT_EQ(on.size(), cases.size());
    EXPECT_EQ(off.size(), cases.size());
    if (spans.size() != cases.size() || on.size() != cases.size() || off.size() != cases.size()) return "";
    ExpectSpansWhereThePlayedChangesAre(r, spans);
    std::string delayed;
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].Hz);
      const SpeakerChange &a = r.Changes[on[i]], &b = r.Changes[off[i]];
      EXPECT_NEAR(FrequencyOf(r.Samples, spans[i].Begin, spans[i].End), cases[i].Hz, cases[i].Hz * 0.01);
      if (Placeable("tone", a, b)) {
        EXPECT_NEAR(double(spans[i].End - spans[i].Begin), SamplesBetween(a, b), 1.0);
      }
      double pausedMs = StampMs(a, b);
      if (pausedMs > cases[i].Ms + KeptMs)
        delayed += "a pause of " + MsText(cases[i].Ms) + " took " + MsText(pausedMs) + "; ";
      if (i > 0) {
        const SpeakerChange& before = r.Changes[off[i - 1]];
        double gap = double(spans[i].Begin - spans[i - 1].End);
        // The time base moves in a silence (that is how the speaker catches up), so only the
        // bound holds every time; under one time base the silence is exact.
        EXPECT_LT(gap, SamplesBetween(before, a) + 1.0);
        if (before.OnTime && a.OnTime && before.Anchor == a.Anchor) {
          EXPECT_NEAR(gap, SamplesBetween(before, a), 1.0);
        }
      }
    }
    return delayed;
  });
  if (nominal && spans.size() == cases.size()) {
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_NEAR(spans[i].Ms(), cases[i].Ms, 5.0) << cases[i].Hz << " Hz";
  }
}

// The output's pitch against the speaker's account, in 30 ms windows of the span: the rising edges
// in each window are as many as the periods of the frequencies the account put there, each for its
// samples, give or take two (the phase at the window's ends). "" when they are, else the first
// window where they are not.
std::string PitchFollowsTheAccount(const Recording& r, const SoundSpan& span) {
  const size_t window = size_t(RecordingRate * 0.030);
  for (size_t b = span.Begin; b + window <= span.End; b += window) {
    size_t e = b + window;
    double periods = 0;
    for (size_t i = 0; i < r.Changes.size(); ++i) {
      size_t from = size_t(r.Changes[i].Sample);
      size_t to = i + 1 < r.Changes.size() ? size_t(r.Changes[i + 1].Sample) : span.End;
      from = std::max(from, b);
      to = std::min(to, e);
      if (to > from) periods += double(r.Changes[i].Hz) * double(to - from) / RecordingRate;
    }
    int edges = 0;
    for (size_t i = b + 1; i < e; ++i) edges += r.Samples[i - 1] < 0 && r.Samples[i] > 0;
    if (std::abs(edges - periods) > 2.0) {
      char why[120];
      std::snprintf(why, sizeof why, "%d periods at samples %zu-%zu, the account says %.1f", edges, b, e,
                    periods);
      return why;
    }
  }
  return "";
}

// The siren: the speaker takes up every change of the sweep in order, the output is where it says
// it put them and has their pitch throughout, and the sweep is as long as the pauses between its
// first call and its last (to a sample). On a run that the machine did not delay (pauses of about
// a millisecond each, as long up as down, every change placed at its stamp) it is also the nominal
// siren: one sweep from 500 Hz to 2000 Hz and back, under 3.9 s.
TEST(Speaker, SirenSweepsUpAndDownInAboutThreeSeconds) {
  constexpr double UndelayedMs = 3800;
  std::vector<int> schedule;
  for (int f = 500; f <= 2000; ++f) schedule.push_back(f);
  for (int f = 2000; f >= 500; --f) schedule.push_back(f);
  schedule.push_back(0);
  Recording last;
  SoundSpan sweep;
  bool nominal = RunUndelayed("siren", [&]() -> std::string {
    Recording r = Record("siren.raw", [&] { Siren(); });
    std::vector<int> played;
    for (const SpeakerChange& c : r.Changes) played.push_back(c.Hz);
    EXPECT_EQ(played, schedule);
    std::vector<SoundSpan> spans = SoundSpans(r.Samples);
    EXPECT_EQ(spans.size(), 1u);
    if (spans.size() != 1 || played != schedule) return "";
    ExpectSpansWhereThePlayedChangesAre(r, spans);
    sweep = spans[0];
    last = r;
    EXPECT_EQ(PitchFollowsTheAccount(r, sweep), "");
    const SpeakerChange &a = r.Changes.front(), &b = r.Changes.back();
    if (Placeable("siren", a, b)) {
      EXPECT_NEAR(double(sweep.End - sweep.Begin), SamplesBetween(a, b), 1.0);
      EXPECT_GT(sweep.Ms(), 2900.0);  // 3000 pauses of at least a millisecond
    }
    std::string delayed;
    double pausedMs = StampMs(a, b), upMs = StampMs(a, r.Changes[1500]);
    if (pausedMs >= UndelayedMs) delayed += "its pauses took " + MsText(pausedMs) + "; ";
    if (std::abs(2 * upMs - pausedMs) > 0.1 * pausedMs)
      delayed += "up took " + MsText(upMs) + " of " + MsText(pausedMs) + "; ";
    for (const SpeakerChange& c : r.Changes) {
      if (!c.OnTime || c.Anchor != a.Anchor) {
        delayed += "the device asked for samples late; ";
        break;
      }
    }
    return delayed;
  });
  if (nominal) {
    int sweeps = 0;
    EXPECT_EQ(CheckSiren(last.Samples, sweep, sweeps), "");
    EXPECT_EQ(sweeps, 1);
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

// Whether a device of the configured driver opened, or only the silent stand-in: what the viewer
// decides the sound by (a beep is the terminal's bell without a device). Never heard before the
// open nor after the close.
TEST(Speaker, HeardOnlyOnADeviceOfTheConfiguredDriver) {
  struct Case {
    const char* Driver;
    bool Heard;
  } cases[] = {{"disk", true}, {"nonexistent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Driver);
    setenv("SDL_AUDIODRIVER", c.Driver, 1);
    setenv("SDL_DISKAUDIOFILE", "heard.raw", 1);
    StderrCapture err;
    EXPECT_FALSE(SpeakerHeard());
    SpeakerOpen();
    EXPECT_EQ(SpeakerHeard(), c.Heard);
    SpeakerClose();
    EXPECT_FALSE(SpeakerHeard());
    err.Finish();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
}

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
    long w = VoluntarySwitches();
    t = Clock::now();
    for (int i = 0; i < 1000; ++i) SpeakerOpen();  // opening again costs nothing
    double reopenMs = MsSince(t);
    long reopenWaits = VoluntarySwitches() - w;
    SDL_Log("this must not reach the screen");
    InCalls siren;
    if (c.Siren) Siren(&siren);
    w = VoluntarySwitches();
    t = Clock::now();
    for (int i = 0; i < 100000; ++i) SpeakerTone(500 + i % 1500);  // far more than the queue holds
    SpeakerTone(0);
    double burstMs = MsSince(t);
    long burstWaits = VoluntarySwitches() - w;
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
    // The calls never wait: far fewer voluntary switches inside them than calls (a page fault or a
    // sanitizer's runtime may take one). The wall-clock bounds only catch a call that hangs, and
    // hold on a loaded machine.
    EXPECT_LT(reopenWaits, 10);
    EXPECT_LT(siren.Waits, 30);
    EXPECT_LT(burstWaits, 100);
    EXPECT_LT(openMs, 30000.0);  // ALSA giving up on a missing card: 9 s under TSan on two busy cores
    EXPECT_LT(reopenMs, 1000.0);
    EXPECT_LT(siren.Ms, 1000.0);  // the siren's time is its pauses alone
    EXPECT_LT(burstMs, 10000.0);
    EXPECT_LT(closeMs, 30000.0);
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
