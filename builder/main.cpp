// The builder program: converts VAGA.TXT in the current folder into the archive files and ends
// with exit code 0; a failed conversion leaves the archive that was there.
#include <cstring>

#include "builder/convert.h"
#include "builder/output.h"
#include "engine/engine.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %s [--help | --version]\n"
    "Turns VAGA.TXT, the guide's source text in the current folder, into the archive files\n"
    "VAGA.STR, VAGA.DAT and VAGA.IDX beside it, and the search index VAGA.FTS. It prints a line\n"
    "for every title it stores and then the number of entries. A build that fails leaves the\n"
    "archive that was there.\n"
    "  --no-search-index   build no VAGA.FTS (and take away an old one)\n";
}  // namespace

int main(int argc, char** argv) {
  AnswerUsualOptions(argc, argv, Usage);
  if (argc == 2 && std::strcmp(argv[1], "--no-search-index") == 0) {
    Builder.SearchIndex = false;
  } else if (argc != 1) {
    WrongArguments(Usage);
  }
  EndOnSignals();  // 128 + n; the build's own hooks remove what it made
  InstallBuilderFatalHooks();
  InitEngine();
  RunBuilder();
  EndProgram(0);
}
