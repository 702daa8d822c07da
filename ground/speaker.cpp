// The PC speaker as a square wave on the sound card.
//
// SpeakerTone never blocks and never touches SDL: it stamps each change with the monotonic clock and
// puts it into a single-consumer ring. The audio callback renders the tone as it was a fixed delay
// ago (RenderDelayNs), placing each change at the sample that stands for its time stamp. So a tone
// lasts exactly as long as the caller paused between two SpeakerTone calls, whatever the buffer size
// or the callback's jitter; the price is a constant latency of about two buffers.
//
// Invariants:
// 1. Only the audio callback reads the ring and touches Gen; only producers (under ProducerLock)
//    write the ring's slots and Tail.
// 2. Sample n of the output stands for the time AnchorNs + (n - AnchorSample) / SampleRate. The
//    callback moves the anchor only while silent with nothing queued (no tone is bent), or when the
//    device clock has drifted more than MaxDriftNs from the wall clock (latency stays bounded).
// 3. Every field the callback can touch is trivially destructible, so a callback still running while
//    static objects are torn down at exit finds its state intact.
#include "ground/speaker.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

constexpr int SampleRate = 44100;
constexpr int BufferSamples = SampleRate / 100;  // 10 ms: whole milliseconds keep the disk driver in real time
constexpr int16_t Amplitude = 8192;              // a quarter of full scale: a square wave is loud
constexpr int64_t NsPerSecond = 1000000000;
constexpr int64_t RenderDelayNs = 2 * BufferSamples * NsPerSecond / SampleRate;
constexpr int64_t MaxDriftNs = 250 * 1000000;  // bounds the latency a slow device clock builds up
constexpr int64_t AnchorSpanSamples = int64_t{SampleRate} * 3600;  // keeps the time arithmetic small
constexpr int64_t DrainTimeoutNs = 300 * 1000000;
constexpr int64_t StartWaitNs = 250 * 1000000;  // for the device's first callback after the open
constexpr uint32_t RingSize = 4096;  // a power of two; 4 s of the siren's 1 ms steps
constexpr uint32_t PlayedSize = 8192;  // the changes kept for SpeakerChangesPlayed

enum SpeakerStage { NeverOpened, Open, Closed };
static_assert((RingSize & (RingSize - 1)) == 0, "the ring's indices wrap at 2^32");

struct ToneChange {
  int64_t AtNs;
  int32_t Hz;
};

// Owned by the audio callback alone.
struct Generator {
  int Hz = 0;
  uint32_t Phase = 0;    // fraction of a period, 2^32 a whole one
  uint32_t Step = 0;     // phase step per sample for Hz
  bool Anchored = false;
  int64_t AnchorNs = 0;
  int64_t AnchorSample = 0;
  int64_t Rendered = 0;  // samples produced since the device opened
  int Anchors = 0;       // moves of the anchor
};

struct SpeakerState {
  // Device, guarded by DeviceLock; Stage is read without it.
  std::mutex DeviceLock;
  std::atomic<int> Stage{NeverOpened};
  SDL_AudioDeviceID Device = 0;
  bool Heard = false;       // Device is of the configured driver, not the silent stand-in
  pid_t OwnerPid = 0;       // a forked child must not close its parent's device
  bool AtExitRegistered = false;

  // Change ring: producers append at Tail, the callback consumes at Head.
  std::mutex ProducerLock;
  ToneChange Ring[RingSize];
  std::atomic<uint32_t> Head{0};
  std::atomic<uint32_t> Tail{0};
  // When the ring is full (no callback running), only the latest frequency is kept.
  std::atomic<bool> Overflow{false};
  std::atomic<int32_t> OverflowHz{0};

  // For the drain at close.
  std::atomic<int64_t> LastChangeNs{0};
  std::atomic<int64_t> RenderedUpToNs{0};

  Generator Gen;

  // What the callback took up, for SpeakerChangesPlayed: written by the callback only.
  SpeakerChange Played[PlayedSize];
  std::atomic<uint32_t> PlayedCount{0};
  std::atomic<int64_t> Produced{0};  // Gen.Rendered, for SpeakerSamplesProduced
};

SpeakerState Speaker;

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * NsPerSecond + ts.tv_nsec;
}

void NoLog(void*, int, SDL_LogPriority, const char*) {}

// The wall time that sample n stands for, and the first sample whose time is at or after t.
int64_t TimeOfSample(const Generator& g, int64_t n) {
  return g.AnchorNs + (n - g.AnchorSample) * NsPerSecond / SampleRate;
}
int64_t SampleAtTime(const Generator& g, int64_t t) {
  int64_t d = (t - g.AnchorNs) * SampleRate;
  int64_t q = d / NsPerSecond;
  if (d > 0 && d % NsPerSecond != 0) ++q;
  return g.AnchorSample + q;
}

void SetHz(Generator& g, int hz) {
  if (hz <= 0) {
    g.Hz = 0;
    return;
  }
  if (hz > SampleRate / 2) hz = SampleRate / 2;
  if (g.Hz == 0) g.Phase = 0;  // a tone starts at the top of its period
  g.Hz = hz;
  g.Step = uint32_t((uint64_t(hz) << 32) / SampleRate);
}

void NotePlayed(const Generator& g, int64_t atNs, int64_t sample, bool onTime) {
  uint32_t k = Speaker.PlayedCount.load(std::memory_order_relaxed);
  if (k >= PlayedSize) return;
  Speaker.Played[k] = SpeakerChange{atNs, g.Hz, sample, onTime, g.Anchors};
  Speaker.PlayedCount.store(k + 1, std::memory_order_release);
}

bool PeekChange(ToneChange& c) {
  uint32_t h = Speaker.Head.load(std::memory_order_relaxed);
  if (h == Speaker.Tail.load(std::memory_order_acquire)) return false;
  c = Speaker.Ring[h % RingSize];
  return true;
}
void PopChange() {
  Speaker.Head.store(Speaker.Head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
bool RingEmpty() {
  return Speaker.Head.load(std::memory_order_relaxed) == Speaker.Tail.load(std::memory_order_acquire);
}

void FillAudio(void*, Uint8* stream, int len) {
  Generator& g = Speaker.Gen;
  auto* out = reinterpret_cast<int16_t*>(stream);
  int n = len / int(sizeof(int16_t));
  int64_t now = NowNs();

  int64_t drift = g.Anchored ? TimeOfSample(g, g.Rendered) - (now - RenderDelayNs) : 0;
  bool idle = g.Hz == 0 && RingEmpty() && !Speaker.Overflow.load(std::memory_order_acquire);
  if (!g.Anchored || idle || drift > MaxDriftNs || drift < -MaxDriftNs) {
    g.Anchors += g.Anchored;
    g.Anchored = true;
    g.AnchorNs = now - RenderDelayNs;
    g.AnchorSample = g.Rendered;
  } else if (g.Rendered - g.AnchorSample >= AnchorSpanSamples) {
    g.AnchorNs += AnchorSpanSamples / SampleRate * NsPerSecond;
    g.AnchorSample += AnchorSpanSamples;
  }

  ToneChange next{};
  bool have = PeekChange(next);
  int64_t nextAt = have ? SampleAtTime(g, next.AtNs) : 0;
  for (int i = 0; i < n; ++i) {
    int64_t s = g.Rendered + i;
    while (have && nextAt <= s) {
      SetHz(g, next.Hz);
      NotePlayed(g, next.AtNs, s, nextAt == s);
      PopChange();
      have = PeekChange(next);
      if (have) nextAt = SampleAtTime(g, next.AtNs);
    }
    if (!have && Speaker.Overflow.load(std::memory_order_acquire) &&
        Speaker.Overflow.exchange(false, std::memory_order_acq_rel)) {
      SetHz(g, Speaker.OverflowHz.load(std::memory_order_acquire));
      NotePlayed(g, 0, s, false);
      have = PeekChange(next);
      if (have) nextAt = SampleAtTime(g, next.AtNs);
    }
    if (g.Hz == 0) {
      out[i] = 0;
    } else {
      out[i] = g.Phase < 0x80000000u ? Amplitude : int16_t(-Amplitude);
      g.Phase += g.Step;
    }
  }
  g.Rendered += n;
  Speaker.Produced.store(g.Rendered, std::memory_order_release);
  Speaker.RenderedUpToNs.store(TimeOfSample(g, g.Rendered), std::memory_order_release);
}

// Runs fn with fd 2 on /dev/null and every asynchronous signal blocked, so that whatever SDL and the
// sound libraries print stays off the screen, and the threads they start never take the program's
// signals (they inherit the mask).
template <typename Fn>
void Quietly(Fn fn) {
  sigset_t all, old;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
  fn();
  fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

SDL_AudioDeviceID OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = SampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = BufferSamples;
  want.callback = FillAudio;
  SDL_AudioSpec got{};
  return SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);  // SDL converts to whatever the card takes
}

// Brings up SDL audio on the configured driver (heard true), or on the silent dummy driver when
// that fails. Returns 0 when not even the dummy driver opens.
SDL_AudioDeviceID StartAudio(bool& heard) {
  heard = false;
  SDL_LogSetOutputFunction(NoLog, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the console handles the program's signals
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Vagapedia");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    if (SDL_AudioDeviceID dev = OpenDevice()) {
      heard = true;
      return dev;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_AudioDeviceID dev = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    dev = OpenDevice();
    if (dev == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return dev;
}

void StopAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

// Plays out what is queued, briefly, then closes the device. The caller holds DeviceLock.
void CloseLocked() {
  if (Speaker.Stage.load() != Open) return;
  Speaker.Stage.store(Closed);
  if (Speaker.Device == 0) return;
  SDL_AudioDeviceID dev = Speaker.Device;
  Speaker.Device = 0;
  Speaker.Heard = false;
  if (getpid() != Speaker.OwnerPid) return;  // the audio thread lives in the parent only
  int64_t deadline = NowNs() + DrainTimeoutNs;
  while (NowNs() < deadline &&
         (!RingEmpty() || Speaker.Overflow.load() ||
          Speaker.RenderedUpToNs.load(std::memory_order_acquire) <
              Speaker.LastChangeNs.load(std::memory_order_acquire))) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  Quietly([dev] {
    SDL_CloseAudioDevice(dev);
    StopAudio();
  });
}

// At exit the lock may be held by the code that was interrupted; the process ends anyway then.
void CloseAtExit() {
  if (!Speaker.DeviceLock.try_lock()) return;
  CloseLocked();
  Speaker.DeviceLock.unlock();
}

}  // namespace

void SpeakerOpen() {
  if (Speaker.Stage.load() == Open) return;
  std::lock_guard<std::mutex> lock(Speaker.DeviceLock);
  if (Speaker.Stage.load() == Open) return;
  Speaker.OwnerPid = getpid();
  Speaker.Gen = Generator{};
  Speaker.Head.store(Speaker.Tail.load());
  Speaker.Overflow.store(false);
  Speaker.RenderedUpToNs.store(0);
  Speaker.LastChangeNs.store(0);
  Speaker.PlayedCount.store(0);
  Speaker.Produced.store(0);
  Quietly([] { Speaker.Device = StartAudio(Speaker.Heard); });
  Speaker.Stage.store(Open);
  if (Speaker.Device != 0) {
    SDL_PauseAudioDevice(Speaker.Device, 0);
    if (!Speaker.AtExitRegistered) Speaker.AtExitRegistered = std::atexit(CloseAtExit) == 0;
    // A tone is placed by the time of the callback that takes it up: wait, briefly, until the
    // device has begun asking, so that a tone played right after the open keeps its length.
    for (int64_t end = NowNs() + StartWaitNs;
         Speaker.Produced.load(std::memory_order_acquire) == 0 && NowNs() < end;) {
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
}

bool SpeakerHeard() { return Speaker.Stage.load() == Open && Speaker.Device != 0 && Speaker.Heard; }

void SpeakerTone(int hz) {
  if (hz < 0) hz = 0;
  if (Speaker.Stage.load() == NeverOpened && hz > 0) SpeakerOpen();
  if (Speaker.Stage.load() != Open) return;
  std::lock_guard<std::mutex> lock(Speaker.ProducerLock);
  int64_t now = NowNs();
  Speaker.LastChangeNs.store(now, std::memory_order_release);
  uint32_t t = Speaker.Tail.load(std::memory_order_relaxed);
  bool full = t - Speaker.Head.load(std::memory_order_acquire) >= RingSize;
  if (full || Speaker.Overflow.load(std::memory_order_acquire)) {
    Speaker.OverflowHz.store(hz, std::memory_order_release);
    Speaker.Overflow.store(true, std::memory_order_release);
    return;
  }
  Speaker.Ring[t % RingSize] = ToneChange{now, hz};
  Speaker.Tail.store(t + 1, std::memory_order_release);
}

void SpeakerClose() {
  std::lock_guard<std::mutex> lock(Speaker.DeviceLock);
  CloseLocked();
}

std::vector<SpeakerChange> SpeakerChangesPlayed() {
  uint32_t n = Speaker.PlayedCount.load(std::memory_order_acquire);
  return std::vector<SpeakerChange>(Speaker.Played, Speaker.Played + n);
}

int64_t SpeakerSamplesProduced() { return Speaker.Produced.load(std::memory_order_acquire); }
