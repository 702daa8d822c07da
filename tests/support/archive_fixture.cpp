/*
 * Builds archives in the current directory by calling the builder in-process, runs the real
 * binaries through a shell, and reads archives back by two routes. StoredLines and StoredEntries
 * decode the raw bytes with ReadRawArchive, while StoredKeys goes through the engine's own table
 * and index calls. The in-process build and the key walk share the global Engine state, so both
 * start with InitEngine.
 */
#include "tests/support/archive_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive/records.h"
#include "builder/convert.h"
#include "builder/output.h"
#include "engine/fatal.h"
#include "engine/indexfile.h"
#include "engine/table.h"
#include "tests/support/archive_reader.h"
#include "tests/support/files.h"

namespace {

// Runs fn with dir as the current directory.
template <typename Fn>
void InDirectory(const std::string& dir, Fn fn) {
  // The current directory belongs to the whole process, so relative paths mean something else
  // while fn runs.
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  fn();
  std::filesystem::current_path(saved);
}

}  // namespace

std::string BuildArchiveFrom(const std::string& cp437Source) {
  {
    // The inner block closes the stream, so the whole text is on disk before RunBuilder reads it.
    std::ofstream out(SourceFileName, std::ios::binary | std::ios::trunc);
    out << cp437Source;
  }
  InitEngine();
  std::string console;
  // Capture points at a local string and must be cleared before that string goes away.
  BuilderOutput.Capture = &console;
  RunBuilder();
  BuilderOutput.Capture = nullptr;
  return console;
}

ProgramRun RunProgramIn(const std::string& dir, const std::string& program, const std::string& args) {
  // Made absolute because the command changes directory first; the output lands beside dir, not
  // among its files.
  std::string out = std::filesystem::absolute(dir + "/../" + program + ".out").string();
  std::string err = out + ".err";
  // args stays outside the quotes, so the shell splits it into separate words.
  std::string cmd = "cd '" + dir + "' && SDL_AUDIODRIVER=dummy '" VAGA_BIN_DIR "/" + program + "' " + args +
                    " < /dev/null > '" + out + "' 2>'" + err + "'";
  ProgramRun run;
  int status = std::system(cmd.c_str());
  // std::system gives a wait status, not the exit code: exit code 2 arrives as 512 on Linux.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Output = FileBytes(out);
  run.Errors = FileBytes(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

std::string FreshDirectory(const std::string& name) {
  std::filesystem::remove_all(name);
  std::filesystem::create_directories(name);
  return name;
}

std::vector<std::string> StoredLines(const std::string& dir) { return ReadRawArchive(dir).Lines; }

std::vector<EntryRecord> StoredEntries(const std::string& dir) {
  std::vector<EntryRecord> entries;
  for (const RawEntry& e : ReadRawArchive(dir).Entries) entries.push_back({e.Title, e.FirstLine});
  return entries;
}

std::vector<std::pair<std::string, int32_t>> StoredKeys(const std::string& dir) {
  std::vector<std::pair<std::string, int32_t>> keys;
  InDirectory(dir, [&] {
    InitEngine();
    Table t;
    VXOpen(t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength);
    // Leaves only the lambda, so the directory is still restored and the result is empty.
    if (!Engine.EngineOK) return;
    int32_t rec = 0;
    std::string key;
    ResetPosition(t.Index);
    // The NextKey call that clears EngineOK ends the loop, and what it left in key is not stored.
    for (NextKey(t.Index, rec, key); Engine.EngineOK; NextKey(t.Index, rec, key)) keys.emplace_back(key, rec);
    VXClose(t);
  });
  return keys;
}
