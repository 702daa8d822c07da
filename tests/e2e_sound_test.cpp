// The viewer's sound as a user without a sound card meets it, end to end in tmux: with
// VAGAPEDIA_SOUND=bell a refused key rings the terminal's bell (tmux's bell flag rises), with off
// nothing does; and a run that makes no sound, traced by strace, opens no sound device, reaches no
// sound server and creates nothing in its home folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/e2e.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

bool BellFlag(Tmux& t) { return t.Command("display -p -t e2e '#{window_bell_flag}'") == "1\n"; }

// Polls the bell flag for up to ms; true as soon as it is up.
bool BellWithin(Tmux& t, int ms) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
       std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (BellFlag(t)) return true;
  return BellFlag(t);
}

void Quit(Tmux& t) {
  int code = -1;
  ASSERT_TRUE(ArchivioEsci(t, code, 15000));
  EXPECT_EQ(code, 0);
}

// "Opzioni schermo", "4" on 80x25: refused with a beep.
TEST(SoundE2E, BellModeRingsTheTerminalsBellForARefusedKey) {
  for (const char* mode : {"bell", "off"}) {
    SCOPED_TRACE(mode);
    Tmux t(80, 25);
    ASSERT_TRUE(StartViewerPastSplash(t, CurrentDir(), "tmux-256color",
                                      {std::string("VAGAPEDIA_SOUND=") + mode}));
    EXPECT_FALSE(BellFlag(t));
    t.Keys({"o", "o"});
    ASSERT_TRUE(t.WaitFor("50 Righe (solo VGA)")) << t.Screen();
    EXPECT_FALSE(BellFlag(t));
    t.Keys({"4"});
    ASSERT_TRUE(t.WaitGone("50 Righe (solo VGA)")) << t.Screen();
    EXPECT_EQ(BellWithin(t, std::string(mode) == "bell" ? 3000 : 300), std::string(mode) == "bell");
    Quit(t);
  }
}

TEST(SoundE2E, SilentRunOpensNoSoundDeviceAndWritesNothingInHome) {
  const fs::path home = fs::current_path() / "silent-home";
  fs::remove_all(home);
  fs::create_directories(home);
  const std::string trace = (fs::current_path() / "silent.strace").string();
  std::remove(trace.c_str());
  Tmux t(80, 25);
  // strace keeps the viewer's exit code; every file call and every socket connect is logged. (A
  // sanitized build's leak check cannot run under ptrace: it is off for this run.)
  ASSERT_TRUE(StartPastSplash(t, "strace",
                              CurrentDir(), {"-f", "-qq", "-o", trace, "-e", "trace=%file,connect",
                                             VAGA_BIN_DIR "/viewer"},
                              {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
                               "ASAN_OPTIONS=detect_leaks=0"}));
  t.Keys({"s"});  // "Sistema", "Informazioni su...": a box, no sound
  ASSERT_TRUE(t.WaitFor("Informazioni su")) << t.Screen();
  t.Keys({"i"});
  ASSERT_TRUE(t.WaitFor("Vagapedia 1.0")) << t.Screen();
  t.Keys({"Space"});
  ASSERT_TRUE(t.WaitGone("Vagapedia 1.0")) << t.Screen();
  Quit(t);
  std::ifstream in(trace);
  std::stringstream log;
  log << in.rdbuf();
  ASSERT_NE(log.str().find("execve("), std::string::npos) << "strace wrote no trace";
  // (The sound libraries themselves are loaded with the program: they are linked to it.)
  for (const char* sound : {"/dev/snd", "/dev/dsp", "pulse/", "pipewire", "asound.conf", "alsa/"})
    EXPECT_EQ(log.str().find(sound), std::string::npos) << sound << " in\n" << log.str();
  EXPECT_TRUE(fs::is_empty(home)) << "the home folder was written";
}

}  // namespace
