// A guide whose chosen folder (named by VAGAPEDIA_DIR) has a VAGA.DAT that "Collega" then cannot
// open with its index: the index missing, or either file not a regular file (a pipe, a folder).
// A folder that holds a landing record left by a killed build is refused alike, naming it.
// The viewer runs on with an empty guide as ever, and at its end standard error names the folder,
// why it was the one, the file and the reason, and the exit code is 1: the run did not do what it
// was asked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/e2e.h"
#include "tests/support/files.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

TEST(UnopenedGuideE2E, ChosenFolderWhoseTableCannotBeOpenedEndsWithOne) {
  struct Case {
    const char* Name;  // the file put out of reach
    const char* Kind;  // "missing", "pipe", "folder"
    const char* Reason;
  } cases[] = {
      {"VAGA.IDX", "missing", "No such file or directory"},
      {"VAGA.DAT", "pipe", "not a regular file"},
      {"VAGA.DAT", "folder", "not a regular file"},
      {"VAGA.IDX", "pipe", "not a regular file"},
      {"VAGA.IDX", "folder", "not a regular file"},
      // A build killed while it moved its files into place: the guide is neither old nor new.
      {".vaga-landing", "record",
       "the guide is being replaced: a build was cut short while it moved its files into place (the next build "
       "finishes it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.Kind);
    std::string dir = CopyOfShippedArchive("guide");
    ASSERT_FALSE(dir.empty()) << "the shipped archive is missing";
    std::string start = CopyOfShippedArchive("start", {});
    std::string file = dir + "/" + c.Name;
    fs::remove(file);
    std::string kind = c.Kind;
    if (kind == "record") SetFileBytes(file, "vagapedia landing 1\nfolder .vaga-build-1\nend\n");
    if (kind == "pipe") {
      ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    }
    if (kind == "folder") fs::create_directory(file);
    Tmux t(80, 25);
    ASSERT_TRUE(StartPastSplash(t, "sh", start, {"-c", "exec " + ShellQuote(VAGA_BIN_DIR "/viewer") + " 2>errors"},
                                {"VAGAPEDIA_DIR=" + dir, "SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(Collega(t));
    t.Keys({"a"});
    ASSERT_TRUE(t.WaitFor("Esci")) << t.Screen();
    t.Keys({"e"});
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(FileBytes(start + "/errors"),
              "viewer: cannot open the guide in " + dir + ", named by $VAGAPEDIA_DIR: " + c.Name + ": " + c.Reason + "\n");
    EXPECT_FALSE(fs::exists(start + "/VORBEX.ERR"));
  }
}

}  // namespace
