// Where the viewer reads its guide and writes its report: the three rules for the guide's folder
// (the current folder when it holds VAGA.DAT in any case, else $VAGAPEDIA_DIR, else the installed
// guide beside the program's bin folder), entering the folder while the report stays in the
// user's folder, a folder that cannot be entered, the report's fallback folder from
// $XDG_STATE_HOME or $HOME, and the closing line for a table that could not be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/fatal.h"
#include "ground/program.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/places.h"
#include "tests/support/state.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A scratch folder per test, left as the current folder's sibling; the current folder, the
// browser's names and the report's folders come back as they were.
class Places : public ::testing::Test {
 protected:
  void SetUp() override {
    Start = fs::current_path();
    Root = Start / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Root);
    fs::create_directories(Root);
  }
  void TearDown() override {
    fs::current_path(Start);
    Browser.GuideFolder.clear();
    SetArchiveBase(ArchiveBaseName);
    SetReportFolder("");
    SetReportFallback("", "");
    unsetenv("VAGAPEDIA_DIR");
  }
  fs::path Folder(const std::string& name, std::initializer_list<const char*> files = {}) {
    fs::path d = Root / name;
    fs::create_directories(d);
    for (const char* f : files) Touch(d / f);
    return d;
  }
  fs::path Start, Root;
};

TEST_F(Places, GuideFolderRules) {
  struct Case {
    const char* folder;
    std::initializer_list<const char*> files;
    const char* env;  // VAGAPEDIA_DIR, null when unset
    const char* want;
  };
  const Case cases[] = {
      {"author", {"VAGA.DAT"}, nullptr, ""},
      {"lower", {"vaga.dat"}, nullptr, ""},              // matched ignoring case
      {"mixed", {"Vaga.Dat"}, "/srv/guide", ""},         // the author's folder wins over the variable
      {"no_data", {"VAGA.STR", "VAGA.IDX"}, "/srv/guide", "/srv/guide"},
      {"empty_env", {}, "", "/opt/share/vagapedia"},     // an empty value counts as unset
      {"unset", {}, nullptr, "/opt/share/vagapedia"},
      {"similar", {"VAGA.DAT.old", "XVAGA.DAT"}, nullptr, "/opt/share/vagapedia"},
  };
  for (const Case& c : cases) {
    fs::current_path(Folder(c.folder, c.files));
    EXPECT_EQ(ChooseGuideFolder(c.env, "/opt/share/vagapedia"), c.want) << c.folder;
  }
}

// The choice with --guide first and every folder checked: a folder the user named holds a guide
// or stops the viewer (never another guide in its place); with nothing named, the current folder
// and then the installed guide, or the list of where it looked.
TEST_F(Places, FindGuideChecksEveryFolder) {
  const std::string guide = Folder("guide", {"VAGA.DAT"}).string(), other = Folder("other", {"vaga.dat"}).string();
  const std::string empty = Folder("empty", {"VAGA.IDX", "VAGA.STR"}).string(), installed = Folder("inst", {"VAGA.DAT"}).string();
  const std::string author = Folder("author", {"VAGA.DAT"}).string(), plain = Folder("plain").string();
  struct Case {
    std::string Here;     // the current folder
    const char* Option;   // --guide
    const char* Env;      // $VAGAPEDIA_DIR
    std::string Installed;
    bool Found;
    std::string Folder, Why, Refusal;
  };
  const Case cases[] = {
      {author, guide.c_str(), other.c_str(), installed, true, guide, "named by --guide", ""},
      {author, empty.c_str(), nullptr, installed, false, empty, "named by --guide", "no guide in " + empty + ", named by --guide"},
      {author, nullptr, other.c_str(), installed, true, "", "the current folder", ""},
      {plain, nullptr, other.c_str(), installed, true, other, "named by $VAGAPEDIA_DIR", ""},
      {plain, nullptr, empty.c_str(), installed, false, empty, "named by $VAGAPEDIA_DIR",
       "no guide in " + empty + ", named by $VAGAPEDIA_DIR"},
      {plain, nullptr, "", installed, true, installed, "the installed guide", ""},
      {plain, nullptr, nullptr, installed, true, installed, "the installed guide", ""},
      {plain, nullptr, nullptr, empty, false, empty, "the installed guide", "no guide found: looked in " + plain + ", " + empty},
      {plain, nullptr, nullptr, "", false, "", "the installed guide", "no guide found: looked in " + plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Here + " " + (c.Option ? c.Option : "-") + " " + (c.Env ? c.Env : "-"));
    fs::current_path(c.Here);
    GuidePlace place;
    std::string refusal = "?";
    EXPECT_EQ(FindGuide(c.Option, c.Env, c.Installed, place, refusal), c.Found);
    EXPECT_EQ(place.Folder, c.Folder);
    EXPECT_EQ(place.Why, c.Why);
    EXPECT_EQ(refusal, c.Refusal);
  }
}

// The folder chosen is entered, and the line of a guide that cannot be opened says why it was the one.
TEST_F(Places, TheChosenFolderAndWhyInTheClosingLine) {
  fs::path user = Folder("user"), guide = Folder("guide", {"VAGA.DAT"});
  fs::current_path(user);
  EnterGuidePlace({guide.string(), "named by --guide"});
  EXPECT_EQ(fs::current_path(), guide);
  EXPECT_EQ(ReportPath(), (user / "VORBEX.ERR").string());
  EXPECT_EXIT(
      {
        NoteUnopenedGuide(GuideFileName("VAGA.IDX"), 2);
        EndProgram(1);
      },
      ::testing::ExitedWithCode(1),
      "^browser_places_test: cannot open the guide in " + guide.string() + ", named by --guide: VAGA.IDX: No such file or directory\n$");
  Browser.GuideWhy.clear();
}

TEST_F(Places, InstalledGuideIsBesideTheProgramsBinFolder) {
  fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  EXPECT_EQ(InstalledGuideFolder(), (bin.parent_path() / "share" / "vagapedia").string());
}

TEST_F(Places, ReportFallbackFolder) {
  struct Case {
    const char* state;
    const char* home;
    const char* folder;
    const char* shown;
  };
  const Case cases[] = {
      {"/var/state", "/home/ada", "/var/state/vagapedia", "/var/state/vagapedia"},
      {"/home/ada/st", "/home/ada", "/home/ada/st/vagapedia", "~/st/vagapedia"},
      {nullptr, "/home/ada", "/home/ada/.local/state/vagapedia", "~/.local/state/vagapedia"},
      {"", "/home/ada/", "/home/ada/.local/state/vagapedia", "~/.local/state/vagapedia"},
      {"relative/state", "/home/ada", "/home/ada/.local/state/vagapedia", "~/.local/state/vagapedia"},
      {"/home/adam/st", "/home/ada", "/home/adam/st/vagapedia", "/home/adam/st/vagapedia"},
      {nullptr, "/", "/.local/state/vagapedia", "/.local/state/vagapedia"},
      {nullptr, "relative", "", ""},
      {nullptr, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    std::string shown = "?";
    EXPECT_EQ(ReportFallbackFolder(c.state, c.home, shown), c.folder) << (c.state ? c.state : "-");
    EXPECT_EQ(shown, c.shown) << (c.state ? c.state : "-");
  }
}

TEST_F(Places, EnteringTheGuidesFolderKeepsTheReportInTheUsersFolder) {
  fs::path user = Folder("user"), guide = Folder("guide", {"VAGA.DAT"});
  fs::current_path(user);
  setenv("VAGAPEDIA_DIR", guide.c_str(), 1);
  EnterGuideFolder();
  EXPECT_EQ(fs::current_path(), guide);
  EXPECT_EQ(Browser.GuideFolder, guide.string());
  EXPECT_EQ(Browser.ArchiveBase, "VAGA") << "the engine's names stay the plain ones";
  EXPECT_EQ(ReportPath(), (user / "VORBEX.ERR").string());
  EXPECT_EQ(GuideFileName("VAGA.STR"), (guide / "VAGA.STR").string());
}

TEST_F(Places, TheAuthorsFolderIsNotLeft) {
  fs::path author = Folder("author", {"VAGA.DAT"});
  fs::current_path(author);
  setenv("VAGAPEDIA_DIR", "/srv/guide", 1);
  EnterGuideFolder();
  EXPECT_EQ(fs::current_path(), author);
  EXPECT_EQ(Browser.GuideFolder, "");
  EXPECT_EQ(Browser.ArchiveBase, "VAGA");
  EXPECT_EQ(ReportPath(), "VORBEX.ERR");
  EXPECT_EQ(GuideFileName("VAGA.STR"), "VAGA.STR");
}

TEST_F(Places, AFolderThatCannotBeEnteredIsNamedInTheFiles) {
  fs::path user = Folder("user");
  Touch(Root / "plain");
  for (std::string missing : {(Root / "missing").string(), (Root / "plain").string()}) {
    fs::current_path(user);
    setenv("VAGAPEDIA_DIR", missing.c_str(), 1);
    EnterGuideFolder();
    EXPECT_EQ(fs::current_path(), user);
    EXPECT_EQ(Browser.GuideFolder, "");
    EXPECT_EQ(Browser.ArchiveBase, missing + "/VAGA");
    EXPECT_EQ(GuideFileName(Browser.ArchiveBase + ".STR"), missing + "/VAGA.STR");
    SetArchiveBase(ArchiveBaseName);
  }
}

TEST_F(Places, ClosingLineForATableThatCouldNotBeOpened) {
  EXPECT_EXIT(
      {
        SetGuideFolder("/srv/guide");
        NoteUnopenedGuide(GuideFileName("VAGA.DAT"), 2);
        EndProgram(0);
      },
      ::testing::ExitedWithCode(0), "^browser_places_test: cannot open the guide in /srv/guide: VAGA.DAT: No such file or directory\n$");
  // In the user's own folder the line names it in full.
  std::string here = fs::current_path().string();
  EXPECT_EXIT(
      {
        NoteUnopenedGuide("VAGA.IDX", 5);
        FailProgram(1, "something else");
      },
      ::testing::ExitedWithCode(1),
      "^browser_places_test: something else\nbrowser_places_test: cannot open the guide in " + here + ": VAGA.IDX: Permission denied\n$");
  // A later "Collega" that opened the table takes the line back.
  EXPECT_EXIT(
      {
        NoteUnopenedGuide("VAGA.DAT", 2);
        NoteUnopenedGuide("", 0);
        EndProgram(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
