// A hostile guide folder: whoever can write into it plants, under each name that a program writes
// there, a link to a file of the user's outside it (or a dangling link, which followed would create
// its target). The real programs never follow one: the victim keeps its bytes, no target appears,
// and each run ends with its documented code and standard error line. The build's own names are
// the lock file, the private folder (an abandoned one's name and its own) and each archive file as
// it lands; the report VORBEX.ERR is the viewer's and the builder's alike (one routine).
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/archive_fixture.h"
#include "tests/support/e2e.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

// Under the three titles the viewer falls back on, so that the build gives no warning.
const std::string Small = "a\r\n@Zorn\r\n\r\nb\r\n@Ondessa\r\n\r\nc\r\n@Spazzolino da denti\r\n\r\n";
const std::string VictimBytes = "the user's own bytes\n";

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder with an archive built from Small, and beside it the victim (a file) and the victim
// folder (holding a file); the dangling target does not exist.
struct HostileFolder {
  std::string Root, Dir, Victim, VictimFolder, Target;
  std::string Str, Dat, Idx;
  explicit HostileFolder(const std::string& name) {
    Root = fs::absolute(FreshDirectory(name)).string();
    Dir = Root + "/guide";
    fs::create_directory(Dir);
    Victim = Root + "/victim";
    VictimFolder = Root + "/victim-folder";
    Target = Root + "/target";
    SetFileBytes(Victim, VictimBytes);
    fs::create_directory(VictimFolder);
    SetFileBytes(VictimFolder + "/kept", VictimBytes);
    SetFileBytes(Dir + "/VAGA.TXT", Small);
    RunProgramIn(Dir, "builder");
    Str = FileBytes(Dir + "/VAGA.STR");
    Dat = FileBytes(Dir + "/VAGA.DAT");
    Idx = FileBytes(Dir + "/VAGA.IDX");
  }
  // The victims as they were, and nothing at the dangling target.
  ::testing::AssertionResult VictimsUnchanged() const {
    if (FileBytes(Victim) != VictimBytes) return ::testing::AssertionFailure() << "the victim changed";
    if (FileBytes(VictimFolder + "/kept") != VictimBytes)
      return ::testing::AssertionFailure() << "the victim folder's file changed";
    if (std::distance(fs::directory_iterator(VictimFolder), fs::directory_iterator()) != 1)
      return ::testing::AssertionFailure() << "the victim folder holds more";
    if (fs::exists(fs::symlink_status(Target))) return ::testing::AssertionFailure() << "the dangling link's target was made";
    return ::testing::AssertionSuccess();
  }
};

const std::regex RuntimeError5("Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\n");

TEST(HostileFolder, TheBuilderNeverFollowsALinkPlantedUnderANameItWrites) {
  struct Case {
    const char* Name;     // planted in the guide's folder
    const char* Points;   // "victim", "folder" or "dangling"
    int Code;
    const char* Error;    // standard error, "" for none
  } cases[] = {
      {".vaga-build.lock", "victim", 5, "builder: cannot create .vaga-build.lock: not a regular file\n"},
      {".vaga-build.lock", "dangling", 5, "builder: cannot create .vaga-build.lock: not a regular file\n"},
      {"VAGA.STR", "victim", 5, "builder: cannot replace VAGA.STR: not a regular file\n"},
      {"VAGA.IDX", "dangling", 5, "builder: cannot replace VAGA.IDX: not a regular file\n"},
      {"vaga.dat", "victim", 5, "builder: cannot replace vaga.dat: not a regular file\n"},
      {"VAGA.DAT", "folder", 5, "builder: cannot replace VAGA.DAT: not a regular file\n"},
      // An abandoned build's folder is removed, but a link of its name is not followed.
      {".vaga-build-999999999", "folder", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " -> " + c.Points);
    HostileFolder h("builder_links");
    std::string planted = h.Dir + "/" + c.Name;
    std::string points = c.Points;
    std::remove(planted.c_str());  // an archive file makes way for the link
    fs::create_symlink(points == "victim" ? h.Victim : points == "folder" ? h.VictimFolder : h.Target, planted);
    ProgramRun run = RunProgramIn(h.Dir, "builder");
    EXPECT_EQ(run.ExitCode, c.Code) << run.Errors;
    EXPECT_EQ(run.Errors, c.Error);
    if (c.Code == 5) {
      EXPECT_TRUE(std::regex_search(run.Output, RuntimeError5)) << run.Output;
    }
    EXPECT_TRUE(h.VictimsUnchanged());
    EXPECT_TRUE(IsLink(planted)) << "the link itself stays";
    // The archive in the folder: the old one where the build was refused.
    if (c.Code != 0) {
      for (auto [name, bytes] : {std::pair{"VAGA.STR", &h.Str}, {"VAGA.DAT", &h.Dat}, {"VAGA.IDX", &h.Idx}}) {
        if (!IsLink(h.Dir + "/" + name) && strcasecmp(name, c.Name) != 0) {
          EXPECT_EQ(FileBytes(h.Dir + "/" + name), *bytes) << name;
        }
      }
    }
    for (const auto& e : fs::directory_iterator(h.Dir)) {
      std::string n = e.path().filename().string();
      EXPECT_TRUE(n.rfind(".vaga-build", 0) != 0 || n == c.Name) << "left " << n;
    }
  }
}

// The builder's own private folder name, taken by a link before it starts (its pid is known once
// forked): the folder cannot be made, the run-time error says so, and nothing goes through it.
TEST(HostileFolder, TheBuildersOwnFolderNameTakenByALink) {
  HostileFolder h("builder_own_folder");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::string out = h.Root + "/out", err = h.Root + "/err";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 1 || chdir(h.Dir.c_str()) != 0) _exit(97);
    if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
      _exit(97);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(VAGA_BIN_DIR "/builder", "builder", static_cast<char*>(nullptr));
    _exit(98);
  }
  close(go[0]);
  std::string name = ".vaga-build-" + std::to_string(pid);
  fs::create_symlink(h.VictimFolder, h.Dir + "/" + name);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_TRUE(std::regex_search(FileBytes(out), RuntimeError5)) << FileBytes(out);
  EXPECT_EQ(FileBytes(err), "builder: cannot create " + name + ": File exists\n");
  EXPECT_TRUE(h.VictimsUnchanged());
  EXPECT_EQ(FileBytes(h.Dir + "/VAGA.STR"), h.Str);
  EXPECT_EQ(FileBytes(h.Dir + "/VAGA.DAT"), h.Dat);
  EXPECT_EQ(FileBytes(h.Dir + "/VAGA.IDX"), h.Idx);
  EXPECT_FALSE(fs::exists(fs::symlink_status(h.Dir + "/.vaga-build.lock")));
}

// The report, by the viewer on a damaged index (the builder writes it through the same routine):
// a link under its name, in either case, is neither followed nor replaced. The report goes to the
// fallback folder when that takes it; when neither does, the box gives its words for a report not
// written and standard error says why for each place, naming no file that holds no report.
TEST(HostileFolder, TheReportNeverGoesThroughALink) {
  struct Case {
    const char* Name;
    const char* Points;
    bool FallbackTakesIt;
  } cases[] = {
      {"VORBEX.ERR", "victim", true},
      {"vorbex.err", "dangling", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " -> " + c.Points);
    HostileFolder h("viewer_links");
    std::string idx = h.Idx;
    idx[3197] = '\x7F';  // page 1's item count far past the 38 a page holds
    SetFileBytes(h.Dir + "/VAGA.IDX", idx);
    std::string planted = h.Dir + "/" + c.Name;
    fs::create_symlink(std::string(c.Points) == "victim" ? h.Victim : h.Target, planted);
    SetFileBytes(h.Root + "/plain", "a file, no folder");
    std::string state = c.FallbackTakesIt ? h.Root + "/state" : h.Root + "/plain";
    Tmux t(80, 25);
    ASSERT_TRUE(StartPastSplash(t, "sh", h.Dir, {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>../errors"},
                                {"XDG_STATE_HOME=" + state, "SDL_AUDIODRIVER=dummy"}));
    t.Type("a");
    ASSERT_TRUE(t.WaitFor("Collega")) << t.Screen();
    t.Type("c");
    ASSERT_TRUE(t.WaitFor("Vorbex Error")) << t.Screen();
    EXPECT_TRUE(t.WaitFor(c.FallbackTakesIt ? std::string("VORBEX.ERR for more information")
                                            : "Could not create error file VORBEX.ERR",
                          2000))
        << t.Screen();
    t.Keys({"Space"});
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
    EXPECT_EQ(code, 1);
    std::string fatal = "viewer: fatal engine error 100: Disk read error (VAGA.IDX, record 1); ";
    std::string fallback = state + "/vagapedia/VORBEX.ERR";
    std::string damage = "; damage: index page 1 holds 127 items";  // the check that found it
    if (c.FallbackTakesIt) {
      EXPECT_EQ(FileBytes(h.Root + "/errors"), fatal + "the report is in " + fallback + damage + "\n");
      EXPECT_NE(FileBytes(fallback).find("\r\nError 100: Disk read error\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(FileBytes(h.Root + "/errors"), "viewer: cannot write VORBEX.ERR: not a regular file\n"
                                               "viewer: cannot write " + fallback + ": Not a directory\n" +
                                                   fatal + "VORBEX.ERR could not be written, nor " + fallback + damage + "\n");
    }
    EXPECT_TRUE(h.VictimsUnchanged());
    EXPECT_TRUE(IsLink(planted));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(h.Dir)) entries += e.path().filename().string().find("ERR") != std::string::npos ||
                                                              e.path().filename().string().find("err") != std::string::npos;
    EXPECT_EQ(entries, 1) << "nothing left beside the link";
  }
}

}  // namespace
