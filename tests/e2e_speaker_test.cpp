// The real viewer's speaker, end to end in tmux: its output recorded through SDL's disk driver while
// a user opens the configuration notice (one Beep) and the boss notice (the siren), or connects to a
// damaged archive (the fatal beep); and, with no sound card at all, a viewer that runs as always
// with nothing of the sound libraries on its stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/indexfile.h"
#include "tests/support/e2e.h"
#include "tests/support/mini_archive.h"
#include "tests/support/recording.h"
#include "tests/support/tmux.h"

namespace {

TEST(SpeakerE2E, ViewerBeepsAndSoundsTheSiren) {
  const std::string file = CurrentDir() + "/viewer.raw";
  unlink(file.c_str());
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", CurrentDir(), "tmux-256color", {},
                      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file}));
  ASSERT_TRUE(PassSplash(t));

  t.Type("o");
  ASSERT_TRUE(t.WaitFor("Configurazione")) << t.Screen();
  t.Type("c");
  ASSERT_TRUE(t.WaitFor("autoconfigurazione")) << t.Screen();
  t.Keys({"Space"});
  ASSERT_TRUE(t.WaitGone("autoconfigurazione")) << t.Screen();

  t.Type("o");
  ASSERT_TRUE(t.WaitFor("Hide, the Boss")) << t.Screen();
  t.Type("h");
  ASSERT_TRUE(t.WaitFor("licenziamento")) << t.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  t.Keys({"Space"});  // noticed at the end of the sweep, which also closes the box
  ASSERT_TRUE(t.WaitGone("licenziamento", 15000)) << t.Screen();
  int code = -1;
  ASSERT_TRUE(ArchivioEsci(t, code, 15000));
  EXPECT_EQ(code, 0);

  std::vector<int16_t> s = ReadRecording(file);
  std::vector<SoundSpan> spans = SoundSpans(s);
  ASSERT_EQ(spans.size(), 2u) << s.size() << " samples recorded";
  EXPECT_NEAR(FrequencyOf(s, spans[0].Begin, spans[0].End), 440, 4.4);
  // The beep lasts its 10 ms delay; a loaded machine can only lengthen the delay, and a beep that
  // outlived its delay by far would be one left sounding.
  EXPECT_GE(spans[0].Ms(), 8);
  EXPECT_LT(spans[0].Ms(), 250);
  int sweeps = 0;
  EXPECT_EQ(CheckSiren(s, spans[1], sweeps), "");
  EXPECT_EQ(sweeps, 1);  // the key came during the first sweep
  EXPECT_GT(spans[1].Ms(), 2900);
  EXPECT_LT(spans[1].Ms(), 4500);  // about three seconds; a loaded machine's 1 ms pauses run long
}

TEST(SpeakerE2E, ViewerFatalBeepOnADamagedArchive) {
  const std::string file = CurrentDir() + "/fatal.raw";
  unlink(file.c_str());
  RemoveArchiveFiles();
  InitEngine();
  WriteMiniArchive({{{"Alfa"}, {"riga"}}});
  // The index's root page (header offset 8, 32 bits) far beyond the file: a read error on Collega.
  FILE* idx = std::fopen("VAGA.IDX", "r+b");
  ASSERT_NE(idx, nullptr);
  std::fseek(idx, 8, SEEK_SET);
  std::fwrite("\xFF\xFF\x00\x00", 1, 4, idx);
  std::fclose(idx);

  Tmux t(80, 25);
  ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", CurrentDir(), "tmux-256color", {},
                      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file}));
  ASSERT_TRUE(PassSplash(t));
  ASSERT_TRUE(CollegaUntilFatalBox(t));
  t.Keys({"Space"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(t.WaitFor("fatal engine error")) << t.Screen();  // said on standard error once restored
  RemoveArchiveFiles();

  std::vector<int16_t> s = ReadRecording(file);
  std::vector<SoundSpan> spans = SoundSpans(s);
  ASSERT_EQ(spans.size(), 1u) << s.size() << " samples recorded";
  EXPECT_NEAR(FrequencyOf(s, spans[0].Begin, spans[0].End), 220, 2.2);
  EXPECT_GE(spans[0].Ms(), 190);  // its 200 ms delay, lengthened only by a loaded machine
  EXPECT_LT(spans[0].Ms(), 1000);
}

// ALSA without its card complains on stderr while it starts; none of it may reach the terminal. The
// viewer's stderr goes to a file here, so that even what the next screen update would hide is seen.
TEST(SpeakerE2E, WithoutASoundCardNothingIsPrinted) {
  const std::string errors = CurrentDir() + "/viewer-stderr.txt";
  unlink(errors.c_str());
  Tmux t(80, 25);
  ASSERT_TRUE(t.Start("/bin/sh", CurrentDir(), "tmux-256color",
                      {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>" + ShellQuote(errors)},
                      {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:CARD=NoSuchCard"}));
  ASSERT_TRUE(PassSplash(t));
  t.Type("o");
  ASSERT_TRUE(t.WaitFor("Configurazione")) << t.Screen();
  auto before = std::chrono::steady_clock::now();
  t.Type("c");
  ASSERT_TRUE(t.WaitFor("autoconfigurazione")) << t.Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));  // the beep does not stall
  t.Keys({"Space"});
  ASSERT_TRUE(t.WaitGone("autoconfigurazione")) << t.Screen();
  int code = -1;
  ASSERT_TRUE(ArchivioEsci(t, code, 15000));
  EXPECT_EQ(code, 0);
  std::ifstream in(errors);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "");
}

}  // namespace
