// archive-dump: prints the archive of the current directory in readable form and checks it.
//   archive-dump          every line record, data record and index page, then the checks
//   archive-dump check    the checks alone
// Exit code 0 when the archive is sound, 1 when a check failed, 2 for a wrong argument.
#include <cstdio>
#include <cstring>

#include "dump/dump.h"
#include "engine/engine.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %s [check | --help | --version]\n"
    "Prints the archive in the current folder (VAGA.STR, VAGA.DAT, VAGA.IDX) in readable form and\n"
    "checks it; with \"check\", the checks alone. Exit code 0 when the archive is sound, 1 when a\n"
    "check failed.\n";
}  // namespace

int main(int argc, char** argv) {
  AnswerUsualOptions(argc, argv, Usage);
  bool full = true;
  if (argc == 2 && std::strcmp(argv[1], "check") == 0) {
    full = false;
  } else if (argc != 1) {
    WrongArguments(Usage);
  }
  EndOnSignals();
  InitEngine();
  DumpResult r = DumpArchive(full);
  std::fwrite(r.Text.data(), 1, r.Text.size(), stdout);
  return r.Problems.empty() ? 0 : 1;
}
