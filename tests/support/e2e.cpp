#include "tests/support/e2e.h"

#include <filesystem>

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
    if (!fs::exists(from)) return "";
    fs::copy_file(from, dir / f, fs::copy_options::overwrite_existing);
  }
  return dir.string();
}
