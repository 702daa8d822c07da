/*
 * Drives a program in a tmux pane by turns: a key is sent, then the text it should bring up is
 * awaited before the next key goes out. A menu or splash step whose wait fails returns the screen
 * as its message, so a failing test shows where the program stood. The menu steps need the menu
 * bar in view, which PassSplash waits for last. The archive copies and the process lookups work
 * beside the pane, through the file system and RunCommand.
 */
#include "tests/support/e2e.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/command.h"

namespace fs = std::filesystem;

::testing::AssertionResult PassSplash(Tmux& t) {
  // The motto comes in block letters: a full block is among their strokes.
  if (!t.WaitFor("\u2588")) return ::testing::AssertionFailure() << t.Screen();
  t.Keys({"x"});
  if (!t.WaitFor("galassia")) return ::testing::AssertionFailure() << t.Screen();
  t.Keys({"x"});
  if (!t.WaitFor("Sistema")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Collega(Tmux& t) {
  t.Keys({"a"});
  if (!t.WaitFor("Collega")) return ::testing::AssertionFailure() << t.Screen();
  t.Keys({"c"});
  // The bar's text alone could match the screen as it was before the key, so the menu entry must
  // vanish first.
  if (!t.WaitGone("Collega") || !t.WaitFor("Sistema")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenTitleBox(Tmux& t) {
  t.Keys({"c"});
  if (!t.WaitFor("Consulta Vagapedia")) return ::testing::AssertionFailure() << t.Screen();
  t.Keys({"c"});
  if (!t.WaitFor("Accesso Iperonda")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CollegaUntilFatalBox(Tmux& t) {
  t.Type("a");
  if (!t.WaitFor("Collega")) return ::testing::AssertionFailure() << t.Screen();
  t.Type("c");
  if (!t.WaitFor("Vorbex Error")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ArchivioEsci(Tmux& t, int& code, int timeoutMs) {
  t.Keys({"a"});
  if (!t.WaitFor("Esci")) return ::testing::AssertionFailure() << t.Screen();
  t.Keys({"e"});
  if (!t.WaitExit(code, timeoutMs)) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartPastSplash(Tmux& t, const std::string& program, const std::string& dir,
                                           const std::vector<std::string>& args,
                                           const std::vector<std::string>& extraEnv) {
  if (!t.Ok || !t.Start(program, dir, "tmux-256color", args, extraEnv))
    return ::testing::AssertionFailure() << "tmux could not start " << program;
  return PassSplash(t);
}

::testing::AssertionResult StartViewerPastSplash(Tmux& t, const std::string& dir, const std::string& term,
                                                 const std::vector<std::string>& extraEnv) {
  if (!t.Ok || !t.Start(VAGA_BIN_DIR "/viewer", dir, term, {}, extraEnv))
    return ::testing::AssertionFailure() << "tmux could not start the viewer";
  return PassSplash(t);
}

std::string CopyOfShippedArchive(const std::string& name, std::initializer_list<const char*> files) {
  fs::path dir = fs::current_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : files) {
    fs::path from = fs::path(VAGA_ARCHIVE_DIR) / f;
    // The directory exists by now and may hold the files copied before the missing one; only the
    // empty result tells the caller.
    if (!fs::exists(from)) return "";
    fs::copy_file(from, dir / f, fs::copy_options::overwrite_existing);
  }
  return dir.string();
}

pid_t ChildOf(const std::string& pid) {
  const std::string out = CommandOutput("pgrep -P " + pid);
  // pgrep prints one pid a line: for "812\n907\n" digits is 3 and the first child, 812, is taken.
  // Empty output must be caught as well, because std::stol throws on it.
  const size_t digits = out.find_first_not_of("0123456789");
  if (digits == 0 || out.empty()) return -1;
  return static_cast<pid_t>(std::stol(out.substr(0, digits)));
}

pid_t ViewerPid(Tmux& t) {
  std::string shell = t.Command("display -p -t e2e '#{pane_pid}'");
  // The shell may not have started the program yet, so it is asked up to 50 times, 20 ms apart.
  for (int i = 0; i < 50; i++) {
    if (pid_t child = ChildOf(shell); child > 0) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int Shell(const std::string& cmd, std::string* out) {
  CommandResult r = RunCommand(cmd + " 2>&1");
  if (out) *out = r.Output;
  return r.Code;
}

const std::string& ShippedArchiveDir() {
  // Copied once per process: the tests of one program share this directory, and a change one makes
  // is seen by the next.
  static const std::string dir = CopyOfShippedArchive("archive");
  return dir;
}

void Esci(Tmux& t, int timeoutMs) {
  int code = -1;
  // A failed ASSERT_TRUE returns from this function only; the calling test goes on.
  ASSERT_TRUE(ArchivioEsci(t, code, timeoutMs));
  EXPECT_EQ(code, 0);
}

void PasteText(Tmux& t, const std::string& text) {
  // The unnamed stream is destroyed at the end of the statement, so the file is written out and
  // closed before tmux loads it.
  std::ofstream(CurrentDir() + "/paste.txt") << text;
  t.Command("load-buffer " + ShellQuote(CurrentDir() + "/paste.txt"));
  t.Command("paste-buffer -p -t e2e");
}
