// Programs sharing one folder, as a user's scripts and terminals make them: two builders started
// together, a rebuild landing under a connected viewer, a build landing while a viewer opens the
// archive, and a pipe, folder or device in the place of each file the builder and the dump open.
// The real builder and archive-dump binaries run here; the viewer's connection runs in-process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "builder/aside.h"
#include "console/system.h"
#include "engine/indexfile.h"
#include "ground/dosfile.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/state.h"
#include "tests/support/timing.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/lookup.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const char* const Archive[3] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"};

// A source of n entries, each of `lines` body lines and a reference, under one title; "Zorn" last.
// (It lacks two of the fallback entries: the builder warns of them on standard error.)
std::string Source(int n, int lines, const std::string& word) {
  std::string s;
  for (int i = 0; i < n; i++) {
    for (int l = 0; l < lines; l++) s += word + " " + std::to_string(i) + ", riga " + std::to_string(l) + "\r\n";
    s += "#Zorn\r\n@" + word + " " + std::to_string(i * 7919 % 100003) + "\r\n\r\n";
  }
  return s + word + ": la voce di Zorn\r\n@Zorn\r\n\r\n\r\n";
}

// The three files' bytes; what stands in the place of one that is not a plain file is not opened.
std::vector<std::string> ArchiveBytes(const std::string& dir) {
  std::vector<std::string> b;
  for (const char* n : Archive) {
    struct stat st;
    std::string path = dir + "/" + n;
    b.push_back(lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "(not a file)" : FileBytes(path));
  }
  return b;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A program started from the binaries folder in dir, standard input from /dev/null, its output
// and errors into files; it waits until the go pipe is closed, so that several start together.
struct Started {
  pid_t Pid = -1;
  std::string Out, Err;
};

Started Start(const std::string& dir, const std::string& program, const std::string& arg, int go, int tag) {
  Started s;
  std::string base = fs::absolute(dir).string() + "/../" + program + "." + std::to_string(tag);
  s.Out = base + ".out";
  s.Err = base + ".err";
  s.Pid = fork();
  if (s.Pid == 0) {
    for (int fd = 3; fd < 1024; fd++)
      if (fd != go) close(fd);  // the go pipe's other end among them
    char c;
    if (go >= 0) {
      while (read(go, &c, 1) > 0) {
      }
    }
    int in = open("/dev/null", O_RDONLY);
    int out = open(s.Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(s.Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(97);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string path = std::string(VAGA_BIN_DIR) + "/" + program;
    if (arg.empty())
      execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    else
      execl(path.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  return s;
}

// Waits for the program at most timeoutMs (then kills it: ExitCode -2) and collects its output.
ProgramRun Finish(const Started& s, int timeoutMs = 10000) {
  ProgramRun run;
  int status = 0;
  auto start = Clock::now();
  while (waitpid(s.Pid, &status, WNOHANG) == 0) {
    if (MsSince(start) > timeoutMs) {
      kill(s.Pid, SIGKILL);
      waitpid(s.Pid, &status, 0);
      run.ExitCode = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (run.ExitCode != -2) run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Output = FileBytes(s.Out);
  run.Errors = FileBytes(s.Err);
  fs::remove(s.Out);
  fs::remove(s.Err);
  return run;
}

ProgramRun RunTimed(const std::string& dir, const std::string& program, const std::string& arg = "") {
  return Finish(Start(dir, program, arg, -1, 0));
}

const std::string Refused = "builder: another build is running in this folder\n";

// Two builders started together in one folder, fifty times: each either builds the archive whole or
// ends at once with the message and exit code 1, touching nothing; at least one builds; the folder
// then holds exactly the archive of a single build, and nothing else of theirs.
TEST(Sharing, TwoBuildersStartedTogether) {
  std::string single = FreshDirectory("single");
  std::string source = Source(4000, 2, "Voce");
  SetFileBytes(single + "/VAGA.TXT", source);
  auto t0 = Clock::now();
  ProgramRun alone = RunTimed(single, "builder");
  double buildMs = MsSince(t0);
  ASSERT_EQ(alone.ExitCode, 0) << alone.Errors;
  std::vector<std::string> want = ArchiveBytes(single);

  std::string dir = FreshDirectory("pair");
  SetFileBytes(dir + "/VAGA.TXT", source);
  int refusals = 0;
  for (int round = 0; round < 50; round++) {
    SCOPED_TRACE(round);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    Started a = Start(dir, "builder", "", go[0], 1), b = Start(dir, "builder", "", go[0], 2);
    close(go[0]);
    close(go[1]);  // both start now
    ProgramRun runs[2] = {Finish(a), Finish(b)};
    int built = 0;
    for (const ProgramRun& r : runs) {
      if (r.ExitCode == 0) {
        built++;
        EXPECT_EQ(r.Output, alone.Output);
        EXPECT_EQ(r.Errors, alone.Errors);  // the author's warnings of a single build, no more
      } else {
        refusals++;
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Output, "");
        EXPECT_EQ(r.Errors, Refused);
      }
    }
    EXPECT_GE(built, 1);
    ASSERT_EQ(ArchiveBytes(dir), want);
    ASSERT_EQ(Names(dir), (std::vector<std::string>{"VAGA.DAT", "VAGA.FTS", "VAGA.IDX", "VAGA.STR", "VAGA.TXT"}));
  }
  std::printf("50 pairs of builders (a build takes %.0f ms): %d refused\n", buildMs, refusals);
}

// A builder while another holds the folder's build lock: refused at once, nothing touched, the
// lock file left to its holder. A lock file that a killed builder left behind is no obstacle.
TEST(Sharing, ASecondBuilderIsRefusedAtOnce) {
  std::string dir = FreshDirectory("held");
  SetFileBytes(dir + "/VAGA.TXT", Source(3, 1, "Voce"));
  SetFileBytes(dir + "/VAGA.DAT", "old data");
  DosLock held;
  ASSERT_EQ(DosLockFile(held, dir + "/" + BuildLockName), 0);
  auto t0 = Clock::now();
  ProgramRun r = RunTimed(dir, "builder");
  EXPECT_LT(MsSince(t0), 3000.0);  // refused, not waiting for the lock
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output, "");
  EXPECT_EQ(r.Errors, Refused);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{BuildLockName, "VAGA.DAT", "VAGA.TXT"}));
  EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), "old data");
  DosUnlock(held);  // as if its builder had been killed: the file stays
  r = RunTimed(dir, "builder");
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"VAGA.DAT", "VAGA.FTS", "VAGA.IDX", "VAGA.STR", "VAGA.TXT"}));
}

// A viewer opening the archive holds the folder's lock shared: a build that is ready waits with its
// three files until the viewer has opened all of the old ones, then lands them together.
TEST(Sharing, ABuildLandsOnlyWhenNoViewerIsOpeningTheArchive) {
  std::string dir = FreshDirectory("landing");
  SetFileBytes(dir + "/VAGA.TXT", Source(3, 1, "Vecchia"));
  ASSERT_EQ(RunTimed(dir, "builder").ExitCode, 0);
  std::vector<std::string> old = ArchiveBytes(dir);
  SetFileBytes(dir + "/VAGA.TXT", Source(5, 1, "Nuova"));
  DosLock opening;
  ASSERT_EQ(DosLockFolder(opening, dir, /*shared=*/true, 0), 0);
  Started b = Start(dir, "builder", "", -1, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(waitpid(b.Pid, nullptr, WNOHANG), 0) << "the builder did not wait";
  EXPECT_EQ(ArchiveBytes(dir), old);
  DosUnlock(opening);
  auto t0 = Clock::now();
  ProgramRun r = Finish(b);
  EXPECT_LT(MsSince(t0), 3000.0);  // well within the builder's wait for the landing
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_NE(ArchiveBytes(dir), old);
}

// The viewer's side: "Collega" while a build is landing waits for it (briefly), then opens the
// three new files.
class ConnectedViewer : public ::testing::Test {
 protected:
  fs::path Saved;
  void Enter(const std::string& dir) {
    Saved = fs::current_path();
    fs::current_path(dir);
    InitEngine();
    ResetBrowser();
  }
  void TearDown() override {
    CloseArchive();
    ResetBrowser();
    if (!Saved.empty()) fs::current_path(Saved);
  }
  void Connect() { ConnectArchive(); }
  // The text lines of the entry of title; the run-time error (or any end) is a failure.
  std::vector<std::string> Read(const std::string& title) {
    EntryRecord e;
    e.Title = title;
    LineList text, refs;
    InitLineList(text);
    InitLineList(refs);
    ScriptRandom({50, 99});  // no network message; a missing title falls back to Spazzolino
    int code = RunProgram([&] { LookUpEntry(e, text, refs); });
    EXPECT_EQ(code, -1) << "the lookup of " << title << " ended the program";
    std::vector<std::string> lines;
    std::string s;
    for (int32_t i = 1; i <= LineCount(text); i++) {
      GetLine(text, i, s);
      lines.push_back(s);
    }
    ClearLineList(text);
    ClearLineList(refs);
    return lines;
  }
};

TEST_F(ConnectedViewer, CollegaDuringALandingWaitsForIt) {
  std::string dir = FreshDirectory("collega_landing");
  SetFileBytes(dir + "/VAGA.TXT", Source(3, 1, "Voce"));
  ASSERT_EQ(RunTimed(dir, "builder").ExitCode, 0);
  Enter(dir);
  DosLock landing;
  ASSERT_EQ(DosLockFolder(landing, ".", /*shared=*/false, 0), 0);
  std::thread land([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DosUnlock(landing);
  });
  auto t0 = Clock::now();
  Connect();
  double ms = MsSince(t0);
  land.join();
  EXPECT_GE(ms, 140.0) << "the connection did not wait for the landing";
  EXPECT_LT(ms, 1000.0);
  EXPECT_EQ(LineCount(Browser.IndexList), 4);
}

// A rebuild from a shorter source lands while the viewer is connected: the viewer goes on reading
// the archive it opened, every entry to its end, without an error; after a new "Collega" it reads
// the new one.
TEST_F(ConnectedViewer, ARebuildFromAShorterSourceUnderAConnectedViewer) {
  std::string dir = FreshDirectory("rebuild_under_viewer");
  SetFileBytes(dir + "/VAGA.TXT", Source(300, 8, "Vecchia"));
  ASSERT_EQ(RunTimed(dir, "builder").ExitCode, 0);
  Enter(dir);
  Connect();
  ASSERT_EQ(LineCount(Browser.IndexList), 301);
  std::vector<std::string> zorn = Read("Zorn");
  ASSERT_EQ(zorn, (std::vector<std::string>{"Vecchia: la voce di Zorn"}));
  std::vector<std::string> titles;
  std::string s;
  for (int32_t i = 1; i <= LineCount(Browser.IndexList); i++) {
    GetLine(Browser.IndexList, i, s);
    titles.push_back(s);
  }

  SetFileBytes("VAGA.TXT", Source(2, 1, "Nuova"));
  ProgramRun rebuild = RunTimed(".", "builder");
  ASSERT_EQ(rebuild.ExitCode, 0) << rebuild.Errors;
  ASSERT_LT(FileBytes("VAGA.STR").size(), 76u * 100);

  EXPECT_EQ(Read("Zorn"), zorn);  // the old entry, whose lines lie past the new file's end
  for (const std::string& t : titles) {
    if (t == "Zorn") continue;
    std::vector<std::string> lines = Read(t);  // eight text lines (the reference goes aside)
    ASSERT_EQ(lines.size(), 8u) << t;
    EXPECT_EQ(lines[0].substr(0, 8), "Vecchia ") << t;
    EXPECT_EQ(lines[7].substr(lines[7].size() - 6), "riga 7") << t;
  }

  Connect();
  EXPECT_EQ(LineCount(Browser.IndexList), 3);
  EXPECT_EQ(Read("Zorn"), (std::vector<std::string>{"Nuova: la voce di Zorn"}));
}

// A pipe with no writer, a folder or a device in the place of a file: each program ends at once
// with the failure it has for a file that cannot be opened, naming the file and saying it is not
// a regular file; nothing waits, and the archive in the folder stays as it was.
struct Special {
  const char* Name;
  const char* Program;
  const char* Arg;
  const char* File;   // what stands in the place of a file
  const char* Kind;   // "pipe", "folder" or "device"
  int ExitCode;
  const char* Output;  // a regular expression for standard output
  const char* Errors;  // standard error exactly ("" for any)
};

class SpecialFiles : public ::testing::TestWithParam<Special> {};

TEST_P(SpecialFiles, EndAtOnce) {
  const Special& c = GetParam();
  std::string dir = FreshDirectory(std::string("special_") + c.Name);
  SetFileBytes(dir + "/VAGA.TXT", Source(3, 1, "Voce"));
  ASSERT_EQ(RunTimed(dir, "builder").ExitCode, 0);
  std::string path = dir + "/" + c.File;
  fs::remove(path);
  std::string kind = c.Kind;
  if (kind == "pipe") {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  } else if (kind == "folder") {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
  std::vector<std::string> before = ArchiveBytes(dir);
  auto t0 = Clock::now();
  ProgramRun r = RunTimed(dir, c.Program, c.Arg);
  EXPECT_LT(MsSince(t0), 3000.0) << "no clear end at once";
  EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output << r.Errors;
  EXPECT_TRUE(std::regex_search(r.Output, std::regex(c.Output))) << r.Output;
  if (*c.Errors) {
    // The last line; a builder that read its source may have warned the author before it.
    size_t cut = r.Errors.size() >= 2 ? r.Errors.rfind('\n', r.Errors.size() - 2) : std::string::npos;
    std::string last = cut == std::string::npos ? r.Errors : r.Errors.substr(cut + 1);
    EXPECT_EQ(last, c.Errors) << r.Errors;
  }
  EXPECT_EQ(ArchiveBytes(dir), before);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced";
  for (const std::string& n : Names(dir)) {
    if (n != c.File) {
      EXPECT_EQ(n.rfind(".vaga-build", 0), std::string::npos) << "left behind: " << n;
    }
  }
}

const char* const RuntimeError5 = "^(.*\n)*Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\n$";

INSTANTIATE_TEST_SUITE_P(
    Programs, SpecialFiles,
    ::testing::Values(
        Special{"builder_source_pipe", "builder", "", "VAGA.TXT", "pipe", 5, "^Runtime error 5 at [0-9A-F:]{9}\n$",
                "builder: cannot open VAGA.TXT: not a regular file\n"},
        Special{"builder_source_folder", "builder", "", "VAGA.TXT", "folder", 5, "^Runtime error 5",
                "builder: cannot open VAGA.TXT: not a regular file\n"},
        Special{"builder_source_device", "builder", "", "VAGA.TXT", "device", 5, "^Runtime error 5",
                "builder: cannot open VAGA.TXT: not a regular file\n"},
        Special{"builder_line_file_pipe", "builder", "", "VAGA.STR", "pipe", 5, RuntimeError5,
                "builder: cannot replace VAGA.STR: not a regular file\n"},
        Special{"builder_data_file_pipe", "builder", "", "VAGA.DAT", "pipe", 5, RuntimeError5,
                "builder: cannot replace VAGA.DAT: not a regular file\n"},
        Special{"builder_index_device", "builder", "", "VAGA.IDX", "device", 5, RuntimeError5,
                "builder: cannot replace VAGA.IDX: not a regular file\n"},
        Special{"builder_lock_file_pipe", "builder", "", ".vaga-build.lock", "pipe", 5, "^Runtime error 5",
                "builder: cannot create .vaga-build.lock: not a regular file\n"},
        Special{"dump_line_file_pipe", "archive-dump", "check", "VAGA.STR", "pipe", 1,
                "PROBLEM: VAGA.STR: cannot be opened \\(error 5\\)", ""},
        Special{"dump_data_file_pipe", "archive-dump", "check", "VAGA.DAT", "pipe", 1,
                "PROBLEM: VAGA.DAT: cannot be opened \\(error 5\\)", ""},
        Special{"dump_index_pipe", "archive-dump", "check", "VAGA.IDX", "pipe", 1,
                "PROBLEM: VAGA.IDX: cannot be opened \\(error 5\\)", ""},
        Special{"dump_index_device", "archive-dump", "check", "VAGA.IDX", "device", 1,
                "PROBLEM: VAGA.IDX: cannot be opened \\(error 5\\)", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// archive-dump only reads: its checks (the engine's walk included) leave the archive's bytes and
// modification times as they were.
TEST(Sharing, TheDumpNeverWrites) {
  std::string dir = FreshDirectory("dump_reads");
  SetFileBytes(dir + "/VAGA.TXT", Source(200, 2, "Voce"));
  ASSERT_EQ(RunTimed(dir, "builder").ExitCode, 0);
  auto times = [&] {
    std::vector<int64_t> t;
    for (const char* n : Archive) {
      struct stat st {};
      stat((dir + "/" + n).c_str(), &st);
      t.push_back(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    }
    return t;
  };
  std::vector<std::string> bytes = ArchiveBytes(dir);
  std::vector<int64_t> modified = times();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const char* arg : {"check", ""}) {
    ProgramRun r = RunTimed(dir, "archive-dump", arg);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("Tree check: ok"), std::string::npos);
  }
  EXPECT_EQ(ArchiveBytes(dir), bytes);
  EXPECT_EQ(times(), modified);
}

}  // namespace
