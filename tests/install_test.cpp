// The installed tree: `cmake --install` into a DESTDIR lays exactly the expected files, with their
// modes and contents (stripped programs under their installed names, the guide, manual pages
// gzipped without name or time stamp that render without a warning, the documents). The
// installed vagapedia, run in tmux, finds its guide by the three rules (the current folder holding
// VAGA.DAT, then $VAGAPEDIA_DIR, then the guide beside its bin folder), names a guide folder it
// cannot enter, and writes the report of a fatal error to $XDG_STATE_HOME/vagapedia when the
// current folder is not writable. And a read-only guide (files 444, folder 555) read by a plain
// user: titles, index and references.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "tests/support/files.h"
#include "tests/support/plain_user.h"
#include "tests/support/e2e.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included
const std::string Prefix = "/usr/local";


// One install for the whole program, below a DESTDIR that a plain user can reach.
struct InstallTree {
  std::string Dest;     // the DESTDIR
  std::string Log;      // what the install printed
  int Status = -1;
  std::string Root() const { return Dest + Prefix; }
  std::string Viewer() const { return Root() + "/bin/vagapedia"; }
  std::string Guide() const { return Root() + "/share/vagapedia"; }
};
InstallTree* Tree = nullptr;

class Installed : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    unsetenv("VAGAPEDIA_DIR");  // the rules are the test's to set
    Tree = new InstallTree;
    Tree->Dest = PublicTempFolder("vgi");
    Tree->Status = Shell("DESTDIR=" + ShellQuote(Tree->Dest) + " " + ShellQuote(VAGA_CMAKE) + " --install " +
                           ShellQuote(VAGA_BUILD_DIR) + " --prefix " + Prefix + " --strip",
                       &Tree->Log);
  }
  static void TearDownTestSuite() {
    RemoveTree(Tree->Dest);
    delete Tree;
    Tree = nullptr;
  }

 protected:
  void SetUp() override {
    ASSERT_FALSE(Tree->Dest.empty());
    ASSERT_EQ(Tree->Status, 0) << Tree->Log;
  }
  void TearDown() override {
    for (const std::string& f : Folders) RemoveTree(f);
  }
  // A scratch folder in /tmp that the plain user can enter, removed after the test.
  std::string Scratch() {
    std::string f = PublicTempFolder("vg");
    Folders.push_back(f);
    return f;
  }
  std::vector<std::string> Folders;
};

// "Consulta", "Consulta Vagapedia", the title typed, until text of the entry shows.
::testing::AssertionResult ReadEntry(Tmux& t, const std::string& title, const std::string& text) {
  if (auto r = OpenTitleBox(t); !r) return r;
  t.Type(title);
  t.Keys({"Enter"});
  if (!t.WaitFor(text, LookupMs)) return ::testing::AssertionFailure() << "no \"" << text << "\":\n" << t.Screen();
  return ::testing::AssertionSuccess();
}

// Esc out of the entry, "Archivio", "Esci": the exit code.
int LeaveReading(Tmux& t) {
  t.Keys({"Escape"});
  if (!t.WaitFor("Sistema")) return -1;
  int code = -1;
  return ArchivioEsci(t, code) ? code : -1;
}

// A three-entry guide of its own (the three fallback titles), built by the builder in folder.
void BuildSmallGuide(const std::string& folder, const std::string& words) {
  std::ofstream(folder + "/VAGA.TXT") << words << ": Zorn.\n@Zorn\n\n"
                                      << words << ": Ondessa.\n@Ondessa\n\n"
                                      << words << ": spazzolino.\n@Spazzolino da denti\n\n";
  std::string out;
  ASSERT_EQ(Shell("cd " + ShellQuote(folder) + " && " + ShellQuote(VAGA_BIN_DIR "/builder") + " </dev/null", &out), 0)
      << out;
  fs::remove(folder + "/VAGA.TXT");
}

std::string Mode(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return "?";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", st.st_mode & 07777);
  return buf;
}

TEST_F(Installed, EveryFileOnTheListWithItsModeAndContent) {
  // What is there, relative to DESTDIR, with the mode of each entry; "/" ends a folder.
  std::map<std::string, std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(Tree->Dest)) {
    std::string rel = fs::relative(e.path(), Tree->Dest).string();
    found[rel + (e.is_directory() && !e.is_symlink() ? "/" : "")] = Mode(e.path());
  }
  bool sourcePage = fs::exists(VAGA_SOURCE_DIR "/man/vagapedia-source.5");
  std::map<std::string, std::string> want = {
      {"usr/", "0755"},
      {"usr/local/", "0755"},
      {"usr/local/bin/", "0755"},
      {"usr/local/bin/vagapedia", "0755"},
      {"usr/local/bin/vagapedia-builder", "0755"},
      {"usr/local/bin/vagapedia-dump", "0755"},
      {"usr/local/share/", "0755"},
      {"usr/local/share/bash-completion/", "0755"},
      {"usr/local/share/bash-completion/completions/", "0755"},
      {"usr/local/share/bash-completion/completions/vagapedia", "0644"},
      {"usr/local/share/bash-completion/completions/vagapedia-builder", "0644"},
      {"usr/local/share/bash-completion/completions/vagapedia-dump", "0644"},
      {"usr/local/share/zsh/", "0755"},
      {"usr/local/share/zsh/site-functions/", "0755"},
      {"usr/local/share/zsh/site-functions/_vagapedia", "0644"},
      {"usr/local/share/doc/", "0755"},
      {"usr/local/share/doc/vagapedia/", "0755"},
      {"usr/local/share/doc/vagapedia/LICENSE", "0644"},
      {"usr/local/share/doc/vagapedia/README.md", "0644"},
      {"usr/local/share/man/", "0755"},
      {"usr/local/share/man/man1/", "0755"},
      {"usr/local/share/man/man1/vagapedia.1.gz", "0644"},
      {"usr/local/share/man/man1/vagapedia-builder.1.gz", "0644"},
      {"usr/local/share/man/man1/vagapedia-dump.1.gz", "0644"},
      {"usr/local/share/vagapedia/", "0755"},
      {"usr/local/share/vagapedia/VAGA.DAT", "0644"},
      {"usr/local/share/vagapedia/VAGA.FTS", "0644"},
      {"usr/local/share/vagapedia/VAGA.IDX", "0644"},
      {"usr/local/share/vagapedia/VAGA.STR", "0644"},
      {"usr/local/share/vagapedia/VAGA.TXT", "0644"},
  };
  if (sourcePage) {
    want["usr/local/share/man/man5/"] = "0755";
    want["usr/local/share/man/man5/vagapedia-source.5.gz"] = "0644";
  }
  EXPECT_EQ(found, want);

  // The guide as built, its source as kept in the tree, the documents unchanged.
  const std::string r = Tree->Root();
  for (const char* n : {"VAGA.DAT", "VAGA.IDX", "VAGA.STR", "VAGA.FTS"}) {
    EXPECT_EQ(FileBytes(r + "/share/vagapedia/" + n), FileBytes(std::string(VAGA_ARCHIVE_DIR) + "/" + n)) << n;
  }
  EXPECT_EQ(FileBytes(r + "/share/vagapedia/VAGA.TXT"), FileBytes(VAGA_SOURCE_DIR "/data/vaga.txt"));
  EXPECT_EQ(FileBytes(r + "/share/doc/vagapedia/README.md"), FileBytes(VAGA_SOURCE_DIR "/README.md"));
  EXPECT_EQ(FileBytes(r + "/share/doc/vagapedia/LICENSE"), FileBytes(VAGA_SOURCE_DIR "/LICENSE"));
  for (const char* p : {"vagapedia", "vagapedia-builder", "vagapedia-dump"})
    EXPECT_EQ(FileBytes(r + "/share/bash-completion/completions/" + p), FileBytes(VAGA_SOURCE_DIR "/completion/vagapedia.bash"));
  EXPECT_EQ(FileBytes(r + "/share/zsh/site-functions/_vagapedia"), FileBytes(VAGA_SOURCE_DIR "/completion/_vagapedia"));

  // The programs: stripped, and answering under their installed names.
  for (const char* p : {"vagapedia", "vagapedia-builder", "vagapedia-dump"}) {
    std::string path = r + "/bin/" + p, out;
    ASSERT_EQ(Shell("file -b " + ShellQuote(path), &out), 0);
    EXPECT_TRUE(Contains(out, ", stripped")) << p << ": " << out;
    ASSERT_EQ(Shell(ShellQuote(path) + " --version", &out), 0) << p;
    EXPECT_EQ(out.substr(0, std::string(p).size() + 13), std::string(p) + " (Vagapedia) ") << out;
  }

  // The manual pages: gzip -9n (no file name, no time stamp, best compression), the source
  // pages inside, and man renders each one without a warning.
  std::set<std::string> pages = {"man1/vagapedia.1", "man1/vagapedia-builder.1", "man1/vagapedia-dump.1"};
  if (sourcePage) pages.insert("man5/vagapedia-source.5");
  for (const std::string& page : pages) {
    std::string gz = r + "/share/man/" + page + ".gz";
    std::string bytes = FileBytes(gz);
    ASSERT_GE(bytes.size(), 10u) << page;
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << page;
    EXPECT_EQ(bytes[3] & 0x08, 0) << page << ": a file name is stored";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << page << ": a time stamp is stored";
    EXPECT_EQ(bytes[8], 2) << page << ": not compressed with -9";
    std::string out;
    ASSERT_EQ(Shell("gzip -dc " + ShellQuote(gz), &out), 0);
    EXPECT_EQ(out, FileBytes(std::string(VAGA_SOURCE_DIR) + "/man/" + page.substr(5))) << page;
    ASSERT_EQ(Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " + ShellQuote(gz) + " 2>&1 >/dev/null",
                  &out),
              0);
    EXPECT_EQ(out, "") << page;
  }
}

TEST_F(Installed, StartedElsewhereItReadsTheGuideBesideItsBinFolder) {
  std::string empty = Scratch();
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartPastSplash(t, Tree->Viewer(), empty)) << t.Screen();
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(ReadEntry(t, "Zorn", "per ogni umore. Salutano"));
  EXPECT_EQ(LeaveReading(t), 0) << t.Screen();
  EXPECT_TRUE(fs::is_empty(empty)) << "the viewer writes nothing where it is started";
}

TEST_F(Installed, VagapediaDirThenTheAuthorsOwnFolderComeFirst) {
  std::string small = Scratch(), empty = Scratch(), author = Scratch();
  BuildSmallGuide(small, "Guida minima");
  // From an empty folder: the guide that VAGAPEDIA_DIR names, not the installed one.
  {
    Tmux t(80, 25);
    ASSERT_TRUE(t.Ok);
    ASSERT_TRUE(StartPastSplash(t, Tree->Viewer(), empty, {}, {"VAGAPEDIA_DIR=" + small})) << t.Screen();
    ASSERT_TRUE(Collega(t));
    ASSERT_TRUE(ReadEntry(t, "Zorn", "Guida minima: Zorn."));
    EXPECT_EQ(LeaveReading(t), 0) << t.Screen();
  }
  // An author's folder holding the archive under other cases of its names: read there, although
  // VAGAPEDIA_DIR names the shipped guide.
  BuildSmallGuide(author, "Guida d'autore");
  for (const char* n : {"DAT", "IDX", "STR"}) {
    std::string lower = std::string("vaga.") + n;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(author + "/VAGA." + n, author + "/" + lower);
  }
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartPastSplash(t, Tree->Viewer(), author, {}, {"VAGAPEDIA_DIR=" + Tree->Guide()})) << t.Screen();
  ASSERT_TRUE(Collega(t));
  ASSERT_TRUE(ReadEntry(t, "Zorn", "Guida d'autore: Zorn."));
  EXPECT_EQ(LeaveReading(t), 0) << t.Screen();
}

// A folder named by VAGAPEDIA_DIR that does not exist holds no guide: the viewer ends before it
// draws anything, naming the folder and who named it, although the installed guide is there.
TEST_F(Installed, AGuideFolderThatCannotBeEnteredIsNamed) {
  std::string empty = Scratch();
  std::string missing = empty + "/no/such/guide";
  std::string out;
  int code = Shell("cd " + ShellQuote(empty) + " && VAGAPEDIA_DIR=" + ShellQuote(missing) + " " +
                       ShellQuote(Tree->Viewer()) + " </dev/null",
                   &out);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(out, "vagapedia: no guide in " + missing + ", named by $VAGAPEDIA_DIR\n");
}

TEST_F(Installed, ReportInTheStateFolderWhenTheCurrentOneIsNotWritable) {
  std::string base = Scratch();
  std::string start = base + "/start", bad = base + "/bad", state = base + "/st";
  fs::create_directories(start);
  fs::create_directories(bad);
  fs::create_directories(state);
  // The shipped guide whose data file says its records are 81 bytes long: "Collega" stops with
  // the fatal report 1003. The plain user owns the guide and the state folder, not start.
  for (const char* n : {"VAGA.DAT", "VAGA.IDX", "VAGA.STR"}) {
    fs::copy_file(std::string(VAGA_ARCHIVE_DIR) + "/" + n, bad + "/" + n);
    ASSERT_TRUE(GiveToPlainUser(bad + "/" + n));
  }
  {
    std::fstream dat(bad + "/VAGA.DAT", std::ios::in | std::ios::out | std::ios::binary);
    dat.seekp(12);
    dat.put(81);
  }
  ASSERT_TRUE(GiveToPlainUser(bad));
  ASSERT_TRUE(GiveToPlainUser(state));
  fs::permissions(start, fs::perms(0555));

  std::vector<std::string> viewer = AsPlainUser({Tree->Viewer()});
  std::string line = "exec";
  for (const std::string& w : viewer) line += " " + ShellQuote(w);
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartPastSplash(t, "sh", start, {"-c", line + " 2>" + ShellQuote(base + "/errors")},
                                {"VAGAPEDIA_DIR=" + bad, "XDG_STATE_HOME=" + state, "SDL_AUDIODRIVER=dummy"}))
      << t.Screen();
  t.Keys({"a"});
  ASSERT_TRUE(t.WaitFor("Collega")) << t.Screen();
  t.Keys({"c"});
  ASSERT_TRUE(t.WaitFor(" Vorbex Error ")) << t.Screen();
  // The hint names the report's place, centred on box row 22 as the usual hint is.
  std::string hint = "See " + state + "/vagapedia/VORBEX.ERR for more information";
  ASSERT_LE(hint.size(), 67u) << "a scratch path too long for the one-row hint";
  EXPECT_TRUE(Contains(t.Row(22), "║" + std::string(33 - hint.size() / 2, ' ') + hint + " ")) << t.Screen();
  EXPECT_TRUE(Contains(t.Row(20), "1003: Data File created with different record size")) << t.Screen();
  t.Keys({"x"});
  int code = -1;
  ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
  EXPECT_EQ(code, 1);
  std::string report = FileBytes(state + "/vagapedia/VORBEX.ERR");
  EXPECT_TRUE(Contains(report, "\r\nError 1003: Data File created with different record size\r\n")) << report;
  EXPECT_EQ(Mode(state + "/vagapedia"), "0700");
  EXPECT_FALSE(fs::exists(start + "/VORBEX.ERR"));
  EXPECT_TRUE(Contains(FileBytes(base + "/errors"), "; the report is in " + state + "/vagapedia/VORBEX.ERR\n"))
      << FileBytes(base + "/errors");
}

// The viewer reads a guide it may not write: it opens its files for reading only.
TEST_F(Installed, ReadOnlyGuideReadByAPlainUser) {
  std::string base = Scratch();
  std::string guide = base + "/guide", home = base + "/home";
  fs::create_directories(guide);
  fs::create_directories(home);
  for (const char* n : {"VAGA.DAT", "VAGA.IDX", "VAGA.STR"}) {
    fs::copy_file(std::string(VAGA_ARCHIVE_DIR) + "/" + n, guide + "/" + n);
    fs::permissions(guide + "/" + n, fs::perms(0444));
  }
  fs::permissions(guide, fs::perms(0555));
  ASSERT_TRUE(GiveToPlainUser(home));

  std::vector<std::string> viewer = AsPlainUser({Tree->Viewer()});
  std::string line = "exec";
  for (const std::string& w : viewer) line += " " + ShellQuote(w);
  Tmux t(80, 25);
  ASSERT_TRUE(t.Ok);
  ASSERT_TRUE(StartPastSplash(t, "sh", home, {"-c", line + " 2>" + ShellQuote(base + "/errors")},
                                {"VAGAPEDIA_DIR=" + guide, "SDL_AUDIODRIVER=dummy"}))
      << t.Screen();
  ASSERT_TRUE(Collega(t));
  // A title.
  ASSERT_TRUE(ReadEntry(t, "Zorn", "per ogni umore. Salutano"));
  // A reference: the first one of Zorn.
  t.Keys({"Space"});
  ASSERT_TRUE(t.WaitFor(" Riferimenti ")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Dentisti di Zorn")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("Riconoscono una carie a tre metri", LookupMs)) << t.Screen();
  // The index, by an initial.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(" Indice ")) << t.Screen();
  t.Keys({"q"});
  ASSERT_TRUE(t.WaitFor("│ Quarantadue")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("quarantadue come risultato", LookupMs)) << t.Screen();
  EXPECT_EQ(LeaveReading(t), 0) << t.Screen();

  for (const char* n : {"VAGA.DAT", "VAGA.IDX", "VAGA.STR"}) {
    EXPECT_EQ(FileBytes(guide + "/" + n), FileBytes(std::string(VAGA_ARCHIVE_DIR) + "/" + n)) << n;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(guide), fs::directory_iterator()), 3);
  EXPECT_TRUE(fs::is_empty(home));
  EXPECT_EQ(FileBytes(base + "/errors"), "");
}

// The shell's completion of the installed tree, in an interactive bash (bash-completion loading
// the file of the program completed, from the tree's share folder) and in zsh (compinit over the
// tree's site-functions): the viewer's titles from the guide the command line names, its
// options, a folder after -g, the dump's commands and the builder's options.
class Completion : public Installed {
 protected:
  // The line once Tab has done its work: typed after a fresh prompt, read from the prompt's row.
  static std::string Completed(Tmux& t, const std::string& typed, const std::string& prompt) {
    t.Keys({"C-u", "C-l"});
    const std::string bare = prompt.substr(0, prompt.find_last_not_of(' ') + 1);
    bool clear = false;
    for (int i = 0; i < 200 && !clear; i++) {
      std::string screen = t.Capture();
      clear = screen.find_first_not_of(" \n", screen.find(bare) + bare.size()) == std::string::npos &&
              screen.rfind(bare, 0) == 0;
      if (!clear) usleep(20 * 1000);
    }
    if (!clear) return "(the screen did not clear) " + t.Screen();
    t.Type(typed);
    t.Keys({"Tab"});
    // Tab answers at once or not at all: wait for the line to change, else take it as it is.
    std::string line;
    for (int i = 0; i < 40; i++) {
      line = t.Row(1);
      if (line.size() > prompt.size() + typed.size()) break;
      usleep(50 * 1000);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line.substr(0, prompt.size()) == prompt ? line.substr(prompt.size()) : "(no prompt) " + line;
  }
  void Check(Tmux& t, const std::string& prompt) {
    std::string other = Scratch();  // a guide of its own, named by -g
    BuildSmallGuide(other, "Altro");
    fs::create_directory(other + "/sotto cartella");
    struct Case {
      std::string Typed, Line;
    } cases[] = {
        {"vagapedia Spazzolino\\ d", "vagapedia Spazzolino\\ da\\ denti"},
        {"vagapedia Spaz", "vagapedia Spazzolino"},  // the common start of two titles
        {"vagapedia --gu", "vagapedia --guide"},
        {"vagapedia --pr", "vagapedia --print"},
        {"vagapedia Istruzioni\\ per\\ l\\'", "vagapedia Istruzioni\\ per\\ l\\'uso"},
        {"vagapedia 'Spazzolino d", "vagapedia 'Spazzolino da denti'"},
        {"vagapedia 'Istruzioni per l", "vagapedia 'Istruzioni per l'\\''uso'"},
        {"vagapedia \"Istruzioni per l", "vagapedia \"Istruzioni per l'uso\""},
        {"vagapedia Citt", "vagapedia Città\\ di\\ Pluvia"},
        {"vagapedia -g " + other + " Spa", "vagapedia -g " + other + " Spazzolino\\ da\\ denti"},
        {"vagapedia -g " + other + "/sot", "vagapedia -g " + other + "/sotto\\ cartella/"},
        {"vagapedia --search Spaz", "vagapedia --search Spaz"},  // a search's words: nothing
        {"vagapedia-dump ch", "vagapedia-dump check"},
        {"vagapedia-dump --st", "vagapedia-dump --strict"},
        {"vagapedia-builder --enc", "vagapedia-builder --encoding"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Typed);
      EXPECT_EQ(Completed(t, c.Typed, prompt), c.Line) << t.Screen();
    }
  }
  std::string Environment() const {
    return "env -i HOME=" + ShellQuote(Tree->Dest) + " PATH=" + ShellQuote(Tree->Root() + "/bin:/usr/bin:/bin") +
           " TERM=tmux-256color LANG=C.UTF-8 XDG_DATA_DIRS=" + ShellQuote(Tree->Root() + "/share:/usr/share");
  }
};

TEST_F(Completion, InBash) {
  if (!fs::exists("/usr/share/bash-completion/bash_completion")) GTEST_SKIP() << "bash-completion is missing: make deps-test";
  std::string rc = Scratch() + "/rc";
  std::ofstream(rc) << "PS1='bash$ '\nsource /usr/share/bash-completion/bash_completion\n";
  Tmux t(160, 10);
  ASSERT_TRUE(t.Start("bash", Scratch(), "tmux-256color",
                      {"-c", Environment() + " bash --noprofile --rcfile " + ShellQuote(rc) + " -i"}));
  ASSERT_TRUE(t.WaitFor("bash$ ")) << t.Screen();
  Check(t, "bash$ ");
}

TEST_F(Completion, InZsh) {
  if (!fs::exists("/usr/bin/zsh")) GTEST_SKIP() << "zsh is missing: make deps-test";
  std::string home = Scratch();
  std::ofstream(home + "/.zshrc") << "PS1='zsh%% '\nfpath=(" << ShellQuote(Tree->Root() + "/share/zsh/site-functions")
                                  << " $fpath)\nautoload -Uz compinit && compinit -u -d " << ShellQuote(home + "/.zcd") << "\n";
  Tmux t(160, 10);
  ASSERT_TRUE(t.Start("bash", home, "tmux-256color", {"-c", Environment() + " ZDOTDIR=" + ShellQuote(home) + " zsh -i"}));
  ASSERT_TRUE(t.WaitFor("zsh% ")) << t.Screen();
  Check(t, "zsh% ");
}

}  // namespace
