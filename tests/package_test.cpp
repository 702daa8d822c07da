// The Debian package: CPack builds it from the build tree in seconds; it holds exactly the expected
// files under /usr, owned by root, with their modes; its control fields name it, its version and
// architecture, a description and the Depends computed from the shared libraries; it carries a
// machine-readable copyright file and changelog.Debian.gz; lintian finds no error and no warning
// beyond the known one. Where the test runs as root: dpkg -i installs it, a plain user runs the
// installed vagapedia in an empty folder and reads an entry of the installed guide in tmux, and
// dpkg -r removes it, leaving nothing of it behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/plain_user.h"
#include "tests/support/e2e.h"
#include "tests/support/text.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr int LookupMs = 20000;  // an entry shows within this, network message included

std::string Output(const std::string& cmd) {
  std::string out;
  Shell(cmd, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool HasSourcePage() { return fs::exists(VAGA_SOURCE_DIR "/man/vagapedia-source.5"); }

// The package's paths with their modes, folders ending in "/", from the rules of the install.
std::map<std::string, std::string> ExpectedContents() {
  std::map<std::string, std::string> want;
  for (const char* d : {"/usr/", "/usr/bin/", "/usr/share/", "/usr/share/doc/", "/usr/share/doc/vagapedia/",
                        "/usr/share/lintian/", "/usr/share/lintian/overrides/", "/usr/share/man/",
                        "/usr/share/man/man1/", "/usr/share/vagapedia/", "/usr/share/bash-completion/",
                        "/usr/share/bash-completion/completions/", "/usr/share/zsh/",
                        "/usr/share/zsh/vendor-completions/"})
    want[d] = "drwxr-xr-x";
  for (const char* f : {"/usr/bin/vagapedia", "/usr/bin/vagapedia-builder", "/usr/bin/vagapedia-dump"})
    want[f] = "-rwxr-xr-x";
  for (const char* f : {"/usr/share/doc/vagapedia/README.md", "/usr/share/doc/vagapedia/changelog.Debian.gz",
                        "/usr/share/doc/vagapedia/copyright", "/usr/share/lintian/overrides/vagapedia",
                        "/usr/share/man/man1/vagapedia.1.gz", "/usr/share/man/man1/vagapedia-builder.1.gz",
                        "/usr/share/man/man1/vagapedia-dump.1.gz", "/usr/share/vagapedia/VAGA.DAT",
                        "/usr/share/vagapedia/VAGA.FTS", "/usr/share/vagapedia/VAGA.IDX",
                        "/usr/share/vagapedia/VAGA.STR",
                        "/usr/share/vagapedia/VAGA.TXT", "/usr/share/bash-completion/completions/vagapedia",
                        "/usr/share/bash-completion/completions/vagapedia-builder",
                        "/usr/share/bash-completion/completions/vagapedia-dump",
                        "/usr/share/zsh/vendor-completions/_vagapedia"})
    want[f] = "-rw-r--r--";
  if (HasSourcePage()) {
    want["/usr/share/man/man5/"] = "drwxr-xr-x";
    want["/usr/share/man/man5/vagapedia-source.5.gz"] = "-rw-r--r--";
  }
  return want;
}

// One package for the whole program, built into a folder of its own.
struct Built {
  std::string Folder, Deb, Log;
};
Built* Pkg = nullptr;

class Package : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    Pkg = new Built;
    Pkg->Folder = PublicTempFolder("vgp");
    Shell("cd " + ShellQuote(VAGA_BUILD_DIR) + " && " + ShellQuote(VAGA_CPACK) + " --config CPackConfig.cmake -B " +
            ShellQuote(Pkg->Folder),
        &Pkg->Log);
    for (const auto& e : fs::directory_iterator(Pkg->Folder))
      if (e.path().extension() == ".deb") Pkg->Deb = e.path().string();
  }
  static void TearDownTestSuite() {
    RemoveTree(Pkg->Folder);
    delete Pkg;
    Pkg = nullptr;
  }

 protected:
  void SetUp() override { ASSERT_FALSE(Pkg->Deb.empty()) << "cpack made no package:\n" << Pkg->Log; }
};

TEST_F(Package, NameFilesFieldsAndDocuments) {
  std::string arch = Output("dpkg --print-architecture");
  EXPECT_EQ(fs::path(Pkg->Deb).filename().string(), std::string("vagapedia_") + VAGA_VERSION + "-1_" + arch + ".deb");

  // Every entry of the data archive, owned by root.
  std::istringstream list(Output("dpkg-deb -c " + ShellQuote(Pkg->Deb)));
  std::map<std::string, std::string> found;
  std::string perms, owner, size, day, time, path;
  while (list >> perms >> owner >> size >> day >> time >> path) {
    EXPECT_EQ(owner, "root/root") << path;
    if (path.rfind("./", 0) == 0) path = path.substr(1);
    found[path] = perms;
  }
  EXPECT_EQ(found, ExpectedContents());

  // The control fields.
  auto field = [](const char* name) { return Output("dpkg-deb -f " + ShellQuote(Pkg->Deb) + " " + name); };
  EXPECT_EQ(field("Package"), "vagapedia");
  EXPECT_EQ(field("Version"), std::string(VAGA_VERSION) + "-1");
  EXPECT_EQ(field("Architecture"), arch);
  EXPECT_EQ(field("Section"), "misc");
  EXPECT_EQ(field("Priority"), "optional");
  EXPECT_TRUE(Contains(field("Maintainer"), "the Vagapedia authors <")) << field("Maintainer");
  std::string description = field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')), "humorous Italian electronic guidebook for the text terminal");
  EXPECT_TRUE(Contains(description, "\n The Vagapedia is a joke guidebook")) << description;
  EXPECT_TRUE(Contains(description, "\n .\n")) << description;
  // Depends: what the programs link, each with the version dpkg-shlibdeps found.
  std::string depends = field("Depends");
  for (const char* lib : {"libc6 (>= ", "libstdc++6 (>= ", "libncursesw6 (>= ", "libtinfo6 (>= ", "libsdl2-2.0-0 (>= ",
                          "libsixel1 (>= "})
    EXPECT_TRUE(Contains(depends, lib)) << lib << " missing from: " << depends;

  // The copyright file in the machine-readable format, the changelog for this version.
  std::string copyright =
      Output("dpkg-deb --fsys-tarfile " + ShellQuote(Pkg->Deb) + " | tar -xO ./usr/share/doc/vagapedia/copyright");
  EXPECT_EQ(copyright.substr(0, copyright.find('\n')),
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  EXPECT_TRUE(Contains(copyright, "\nFiles: *\nCopyright: 2026 the Vagapedia authors\nLicense: Expat\n")) << copyright;
  std::string changelog = Output("dpkg-deb --fsys-tarfile " + ShellQuote(Pkg->Deb) +
                                 " | tar -xO ./usr/share/doc/vagapedia/changelog.Debian.gz | gzip -dc");
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
            std::string("vagapedia (") + VAGA_VERSION + "-1) unstable; urgency=medium");
}

TEST_F(Package, LintianFindsNoErrorAndOnlyTheKnownWarning) {
  std::string out;
  ASSERT_EQ(Shell("command -v lintian"), 0) << "lintian is missing: make deps-test installs it";
  int status = Shell("lintian --display-level '>=warning' " + ShellQuote(Pkg->Deb), &out);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line == "running with root privileges is not recommended!") continue;
    // Not for the Debian archive: no bug of Debian's to close.
    if (line.rfind("W: vagapedia: initial-upload-closes-no-bugs ", 0) == 0) continue;
    ADD_FAILURE() << line;
  }
  EXPECT_EQ(status, 0) << out;
}

// Serialises the test among all the build trees of this machine: one dpkg at a time, and one
// install of the package.
struct MachineLock {
  int Fd = open("/tmp/vagapedia-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  MachineLock() {
    if (Fd >= 0) flock(Fd, LOCK_EX);
  }
  ~MachineLock() {
    if (Fd >= 0) close(Fd);
  }
};

// dpkg, retried while another dpkg (an apt-get of someone's) holds its lock.
int Dpkg(const std::string& args, std::string* out) {
  int status = -1;
  for (int i = 0; i < 60; i++) {
    status = Shell("dpkg " + args, out);
    if (status == 0 || !Contains(*out, "lock")) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return status;
}

// dpkg's state of the package ("installed", "config-files", ...); empty when dpkg knows none.
std::string PackageStatus() { return Output("dpkg-query -W -f='${db:Status-Status}' vagapedia 2>/dev/null | cat"); }

// Removes the package on every way out of the test.
struct Removal {
  bool Armed = false;
  ~Removal() {
    std::string out;
    if (Armed) Dpkg("-r vagapedia", &out);
  }
};

TEST_F(Package, InstalledRunByAPlainUserAndRemovedWithoutATrace) {
  if (geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  MachineLock lock;
  std::map<std::string, std::string> contents = ExpectedContents();
  if (!PackageStatus().empty() && PackageStatus() != "not-installed")
    GTEST_SKIP() << "a vagapedia package is on this machine already; remove it to run this test";
  for (const auto& [path, perms] : contents)
    if (path.back() != '/' && fs::exists(path)) GTEST_SKIP() << path << " exists already; this test would replace it";

  std::string out;
  Removal removal;
  ASSERT_EQ(Dpkg("-i " + ShellQuote(Pkg->Deb), &out), 0) << out;
  removal.Armed = true;
  ASSERT_EQ(PackageStatus(), "installed");
  std::istringstream listed(Output("dpkg -L vagapedia"));
  std::string path;
  size_t files = 0;
  while (std::getline(listed, path))
    if (contents.count(path) && contents[path][0] == '-') files++;
  EXPECT_EQ(files, static_cast<size_t>(std::count_if(contents.begin(), contents.end(),
                                                     [](const auto& c) { return c.second[0] == '-'; })));
  EXPECT_EQ(Output("/usr/bin/vagapedia --version"), std::string("vagapedia (Vagapedia) ") + VAGA_VERSION);

  // A plain user in an empty folder of their own reads the installed guide.
  struct Home {
    std::string Path = PublicTempFolder("vgh");
    ~Home() { RemoveTree(Path); }
  } folder;
  const std::string& home = folder.Path;
  ASSERT_TRUE(GiveToPlainUser(home));
  std::vector<std::string> viewer = AsPlainUser({"/usr/bin/vagapedia"});
  {
    Tmux t(80, 25);
    ASSERT_TRUE(t.Ok);
    ASSERT_TRUE(StartPastSplash(t, viewer[0], home, std::vector<std::string>(viewer.begin() + 1, viewer.end()),
                                  {"SDL_AUDIODRIVER=dummy"}))
        << t.Screen();
    t.Keys({"a"});
    ASSERT_TRUE(t.WaitFor("Collega")) << t.Screen();
    t.Keys({"c"});
    ASSERT_TRUE(t.WaitGone("Collega") && t.WaitFor("Sistema")) << t.Screen();
    ASSERT_TRUE(OpenTitleBox(t));
    t.Type("Zorn");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor("per ogni umore. Salutano", LookupMs)) << t.Screen();
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();
    t.Keys({"a"});
    ASSERT_TRUE(t.WaitFor("Esci")) << t.Screen();
    t.Keys({"e"});
    int code = -1;
    ASSERT_TRUE(t.WaitExit(code)) << t.Screen();
    EXPECT_EQ(code, 0);
  }
  EXPECT_TRUE(fs::is_empty(home));

  // Removed: no file of it, none of its own folders, nothing in dpkg's records.
  ASSERT_EQ(Dpkg("-r vagapedia", &out), 0) << out;
  removal.Armed = false;
  for (const auto& [p, perms] : contents) {
    if (p.back() == '/') continue;
    EXPECT_FALSE(fs::exists(p)) << p;
  }
  for (const char* own : {"/usr/share/vagapedia", "/usr/share/doc/vagapedia"}) EXPECT_FALSE(fs::exists(own)) << own;
  std::string left = PackageStatus();
  EXPECT_TRUE(left.empty() || left == "not-installed") << left;
  for (const auto& e : fs::directory_iterator("/var/lib/dpkg/info"))
    EXPECT_NE(e.path().filename().string().rfind("vagapedia.", 0), 0u) << e.path();
}

}  // namespace
