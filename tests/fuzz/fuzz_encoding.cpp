// Fuzz harness: the builder's --encoding with arbitrary bytes, and the source read in it. The
// input: byte 0 is the length n of the name (modulo 40), the next n bytes the name (a NUL ends it,
// as in an argument), the rest VAGA.TXT. A name iconv does not know is left there (the program
// refuses it with exit code 2 before anything is read). A known one: the build either lands an
// archive that holds the invariants of a complete archive (and, but for an empty source, prints
// the entry count last), or ends with exit code 1 (bytes that are not of the encoding, characters
// that code page 437 lacks, the grammar's trouble) leaving the archive of the run before byte for
// byte and nothing of its own.
#include <cstdint>
#include <filesystem>
#include <string>

#include "archive/records.h"
#include "builder/convert.h"
#include "builder/output.h"
#include "builder/source.h"
#include "tests/fuzz/archive_check.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const ArchiveFiles[3] = {LineFileName, DataFileName, IndexFileName};

std::string ArchiveBytes() {
  std::string all;
  for (const char* f : ArchiveFiles) all += std::string(f) + (FileExists(f) ? "=" + FileBytes(f) : " missing") + "\n";
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (EnterScratchDirectory("encoding"), true);
  (void)ready;
  if (size < 1) return 0;
  size_t n = data[0] % 40;
  if (n > size - 1) n = size - 1;
  std::string name(reinterpret_cast<const char*>(data + 1), n);
  if (name.find('\0') != std::string::npos) name.resize(name.find('\0'));
  BeginRun();
  if (name.empty() || !IsKnownEncoding(name)) return 0;
  WriteFileBytes("VAGA.TXT", data + 1 + n, size - 1 - n);
  const std::string before = ArchiveBytes();
  std::string console, errors;
  BuilderOutput.Capture = &console;
  BuilderOutput.ErrorCapture = &errors;
  FuzzOutcome end = RunUntilEnd([&] {
    SourceForm.Named = name;
    RunBuilder();
  });
  BuilderOutput = BuilderOutputState{};
  BeginRun();
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind(".vaga-", 0) == 0) Finding("the build left " + e.path().filename().string());
  if (end.Ended) {
    if (end.Code != 1) Finding("the build in " + name + " ended with code " + std::to_string(end.Code) + ": " + errors);
    if (FileExists("VORBEX.ERR")) Finding("the build in " + name + " ended with a fatal error report");
    if (ArchiveBytes() != before) Finding("a failed build in " + name + " changed the archive");
    return 0;
  }
  ArchiveFacts facts;
  std::string broken;
  CheckWithoutEnd("the archive check", [&] { broken = CheckArchive(facts); });
  if (!broken.empty()) Finding("the archive built in " + name + ": " + broken);
  std::string last = console.size() > 1 ? console.substr(console.rfind('\n', console.size() - 2) + 1) : console;
  if (last.empty() || last.find_first_not_of("0123456789\n") != std::string::npos)
    Finding("the build in " + name + " did not print the entry count last");
  return 0;
}
