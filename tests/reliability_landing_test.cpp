// A build killed at any point of its landing: the real builder run under strace, which sends it
// SIGKILL at the n-th rename, unlink or fsync, for every n the build makes. After each kill the
// folder holds the old guide whole or the new one whole (the same names, byte for byte, and
// archive-dump check passes), or a landing record that archive-dump refuses, naming it; the next
// build then leaves the new guide whole. Without strace, or where it may not trace, the test says
// so and skips.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using Guide = std::map<std::string, std::string>;  // file name -> bytes

bool IsGuideFile(const std::string& n) {
  return n.size() == 8 && strncasecmp(n.c_str(), "vaga.", 5) == 0 && strcasecmp(n.c_str() + 5, "txt") != 0;
}

// The guide's files in dir, under the names they have there.
Guide GuideIn(const std::string& dir) {
  Guide g;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (IsGuideFile(n)) g[n] = FileBytes(e.path().string());
  }
  return g;
}

// What the folder holds besides the guide.
std::string Others(const std::string& dir) {
  std::string others;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (!IsGuideFile(n)) others += n + " ";
  }
  return others;
}

std::string Names(const Guide& g) {
  std::string s;
  for (const auto& [n, bytes] : g) s += n + " ";
  return s;
}

bool StraceWorks() {
  return std::system("strace -f -qq -o /dev/null true > /dev/null 2>&1") == 0;
}

// The builder in dir under strace, killed at the n-th call of syscall; its exit status as the shell
// gives it (137 when killed). The sanitized build's leak check cannot run under a tracer.
int KilledBuild(const std::string& dir, const std::string& syscall, int n, const std::string& args) {
  std::string cmd = "cd '" + dir + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                    "SDL_AUDIODRIVER=dummy strace -f -qq -o /dev/null -e inject=" + syscall +
                    ":signal=SIGKILL:when=" + std::to_string(n) + " '" VAGA_BIN_DIR "/builder' " + args +
                    " < /dev/null > /dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Scenario {
  const char* Name;
  const char* Args;        // the new build's
  const char* OldRenames;  // old files under other cases: "vaga.str vaga.dat" lowers those two
};

void Arrange(const std::string& dir, const Guide& old, const std::string& source) {
  FreshDirectory(dir);
  for (const auto& [n, bytes] : old) SetFileBytes(dir + "/" + n, bytes);
  SetFileBytes(dir + "/VAGA.TXT", source);
}

TEST(KilledLanding, EveryKillLeavesAWholeGuideOrARecordTheNextBuildFinishes) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here: not run";
  const std::string oldSource = FileBytes(VAGA_ARCHIVE_DIR "/VAGA.TXT");
  ASSERT_FALSE(oldSource.empty());
  const std::string newSource = oldSource + "x\r\n@Nuova voce\r\n\r\n";
  const Scenario scenarios[] = {
      {"plain", "", ""},
      {"old names in lower case", "", "vaga.str vaga.dat"},
      {"new build without the index", "--no-search-index", ""},
  };
  int records = 0, olds = 0, news = 0;
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.Name);
    // The old guide, built from the shipped source, some names in lower case.
    std::string made = FreshDirectory("made");
    SetFileBytes(made + "/VAGA.TXT", oldSource);
    ASSERT_EQ(RunProgramIn(made, "builder").ExitCode, 0);
    Guide old;
    for (const auto& [n, bytes] : GuideIn(made)) {
      std::string name = n;
      std::string lower = "vaga." + n.substr(5);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (std::string(sc.OldRenames).find(lower) != std::string::npos) name = lower;
      old[name] = bytes;
    }
    // The new guide, as an unbroken build lands it over the old.
    Arrange("roomy", old, newSource);
    ASSERT_EQ(RunProgramIn("roomy", "builder", sc.Args).ExitCode, 0);
    const Guide fresh = GuideIn("roomy");
    ASSERT_NE(fresh, old);
    EXPECT_EQ(Others("roomy"), "VAGA.TXT ");
    for (const char* syscall : {"rename", "unlink", "fsync"}) {
      int n = 1;
      for (; n < 200; n++) {
        SCOPED_TRACE(std::string(syscall) + " " + std::to_string(n));
        Arrange("guide", old, newSource);
        int code = KilledBuild("guide", syscall, n, sc.Args);
        if (code == 0) break;  // the build makes fewer calls than n
        ASSERT_EQ(code, 137) << "killed";
        ProgramRun check = RunProgramIn("guide", "archive-dump", "check");
        if (fs::exists("guide/.vaga-landing")) {
          records++;
          EXPECT_EQ(check.ExitCode, 1);
          EXPECT_EQ(check.Errors,
                    "archive-dump: cannot read the guide in this folder: .vaga-landing: the guide is being replaced: a "
                    "build was cut short while it moved its files into place (the next build finishes it)\n");
          EXPECT_EQ(check.Output, "");
          EXPECT_EQ(RunProgramIn("guide", "archive-dump", "search pianeta").ExitCode, 2);
        } else {
          Guide now = GuideIn("guide");
          EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
          if (now == old) {
            olds++;
          } else {
            news++;
            EXPECT_EQ(now, fresh) << "neither the old guide nor the new: " << Names(now);
          }
        }
        // The next build finishes what was cut short and lands its own guide.
        ProgramRun next = RunProgramIn("guide", "builder", sc.Args);
        EXPECT_EQ(next.ExitCode, 0) << next.Errors;
        EXPECT_EQ(GuideIn("guide"), fresh) << Names(GuideIn("guide"));
        EXPECT_EQ(Others("guide"), "VAGA.TXT ");
        EXPECT_EQ(RunProgramIn("guide", "archive-dump", "check").ExitCode, 0);
      }
      EXPECT_GT(n, 1) << syscall << " is never called: the kill points are not where the test thinks";
      std::printf("%s, %s: %d kill points\n", sc.Name, syscall, n - 1);
    }
  }
  std::printf("after the kills: %d landing records, %d old guides, %d new guides\n", records, olds, news);
  EXPECT_GT(records, 0);
  EXPECT_GT(olds, 0);
}

// A landing record that no builder wrote (damaged, naming a path or another file, or a private
// folder that is a link) ends the build with 1 and its reason, and nothing in the folder changes.
TEST(KilledLanding, ARecordNoBuilderWroteIsRefusedAndNothingChanges) {
  const std::string source = FileBytes(VAGA_ARCHIVE_DIR "/VAGA.TXT");
  std::string made = FreshDirectory("made");
  SetFileBytes(made + "/VAGA.TXT", source);
  ASSERT_EQ(RunProgramIn(made, "builder").ExitCode, 0);
  const Guide guide = GuideIn(made);
  const std::string head = "vagapedia landing 1\nfolder .vaga-build-7\n";
  struct Case {
    const char* Name;
    std::string Record;
    bool LinkedFolder;  // .vaga-build-7 a link to a folder elsewhere
  } cases[] = {
      {"cut short", head + "move VAGA.DAT VAGA.DAT\n", false},
      {"a path", head + "move VAGA.DAT ../VAGA.DAT\nend\n", false},
      {"another file", head + "remove VAGA.TXT\nend\n", false},
      {"a folder that is not a builder's", "vagapedia landing 1\nfolder /tmp\nend\n", false},
      {"a private folder that is a link", head + "move VAGA.DAT VAGA.DAT\nend\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string dir = FreshDirectory("planted");
    for (const auto& [n, bytes] : guide) SetFileBytes(dir + "/" + n, bytes);
    SetFileBytes(dir + "/VAGA.TXT", source + "x\r\n@Nuova voce\r\n\r\n");
    SetFileBytes(dir + "/.vaga-landing", c.Record);
    if (c.LinkedFolder) {
      std::string elsewhere = FreshDirectory("elsewhere");
      SetFileBytes(elsewhere + "/VAGA.DAT", "not a table");
      fs::create_directory_symlink(fs::absolute(elsewhere), dir + "/.vaga-build-7");
    }
    ProgramRun run = RunProgramIn(dir, "builder");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Errors,
              "builder: the guide's folder holds a .vaga-landing that no builder wrote; nothing was changed (remove it "
              "to build here)\n");
    EXPECT_EQ(GuideIn(dir), guide);
    EXPECT_EQ(FileBytes(dir + "/.vaga-landing"), c.Record);
  }
}

}  // namespace
