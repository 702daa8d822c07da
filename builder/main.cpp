// The builder program: converts VAGA.TXT in the current folder into the archive files and ends
// with exit code 0; a failed conversion leaves the archive that was there.
#include <cstring>
#include <string>

#include "archive/titles.h"
#include "builder/convert.h"
#include "builder/findings.h"
#include "builder/output.h"
#include "builder/source.h"
#include "engine/engine.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %s [-q] [--strict] [--no-search-index] [--encoding NAME] | --help | --version\n"
    "Turns VAGA.TXT, the guide's source text in the current folder, into the archive files\n"
    "VAGA.STR, VAGA.DAT and VAGA.IDX beside it, and the search index VAGA.FTS. It prints a line\n"
    "for every title it stores and then the number of entries. A build that fails leaves the\n"
    "archive that was there. What it finds in the source (warnings, and the errors that fail the\n"
    "build) comes on standard error once the run ends, in the order of the source, as\n"
    "VAGA.TXT:LINE:COLUMN: warning: ..., then a line that counts them.\n"
    "  -q, --quiet         leave out the \"added.\" line of each title stored\n"
    "  --strict            a warning fails the build too (exit code 1, nothing lands)\n"
    "  --no-search-index   build no VAGA.FTS (and take away an old one)\n"
    "  --encoding NAME     read VAGA.TXT in that encoding (any name iconv knows: utf-8, cp437,\n"
    "                      cp1252, latin1, ...); without it, UTF-8 or code page 437\n";
}  // namespace

int main(int argc, char** argv) {
  AnswerUsualOptions(argc, argv, Usage);
  for (int i = 1; i < argc; i++) {
    std::string name;
    if (std::strcmp(argv[i], "--no-search-index") == 0) {
      Builder.SearchIndex = false;
      continue;
    }
    if (std::strcmp(argv[i], "-q") == 0 || std::strcmp(argv[i], "--quiet") == 0) {
      Findings.Quiet = true;
      continue;
    }
    if (std::strcmp(argv[i], "--strict") == 0) {
      Findings.Strict = true;
      continue;
    }
    if (std::strcmp(argv[i], "--encoding") == 0 && i + 1 < argc)
      name = argv[++i];
    else if (std::strncmp(argv[i], "--encoding=", 11) == 0)
      name = argv[i] + 11;
    else
      WrongArguments(Usage);
    if (name.empty() || !IsKnownEncoding(name)) {
      PrintErrorLine(std::string(ProgramName()) + ": iconv knows no encoding " + QuotedUtf8(name) + " (iconv -l lists them)");
      EndProgram(2);
    }
    SourceForm.Named = name;
  }
  EndOnSignals();  // 128 + n; the build's own hooks remove what it made
  InstallBuilderFatalHooks();
  InitEngine();
  RunBuilder();
  EndProgram(0);
}
