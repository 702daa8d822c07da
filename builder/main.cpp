// The builder program: converts VAGA.TXT in the current folder into the archive files and ends
// with exit code 0; a failed conversion leaves the archive that was there.
#include <string>

#include "archive/titles.h"
#include "builder/convert.h"
#include "builder/findings.h"
#include "builder/output.h"
#include "builder/source.h"
#include "engine/engine.h"
#include "ground/arguments.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %1$s [--help | --version]\n"
    "       %1$s [-q] [--strict] [--no-search-index] [--encoding NAME]\n"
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

enum BuilderOption { NoSearchIndex, Encoding, Quiet, Strict };
// A 0 stands where an option has no short letter; Encoding alone sets the last field, and its
// Value is the only one main reads.
const ArgumentRules BuilderRules = {{
    {NoSearchIndex, 0, "no-search-index"},
    {Encoding, 0, "encoding", true},
    {Quiet, 'q', "quiet"},
    {Strict, 0, "strict"},
}};
}  // namespace

int main(int argc, char** argv) {
  Arguments given = ReadArguments(argc, argv, BuilderRules, Usage);
  if (!given.Words.empty()) WrongArgument("unexpected argument '" + given.Words[0] + "'");
  // Options apply in the order given, so when --encoding is repeated the last name stays.
  for (const GivenOption& o : given.Options) {
    if (o.Id == NoSearchIndex) {
      Builder.SearchIndex = false;
    } else if (o.Id == Encoding) {
      // An empty name is refused before iconv is asked, because an empty SourceForm.Named means
      // that no encoding was named and the source's bytes decide.
      if (o.Value.empty() || !IsKnownEncoding(o.Value))
        WrongArgument("iconv knows no encoding " + QuotedUtf8(o.Value) + " (iconv -l lists them)");
      SourceForm.Named = o.Value;
    } else if (o.Id == Quiet) {
      Findings.Quiet = true;
    } else if (o.Id == Strict) {
      Findings.Strict = true;
    }
  }
  EndOnSignals();  // 128 + n; the build's own hooks remove what it made
  // Installed before the engine starts and the build runs, so that a fatal error in either is
  // reported as plain text lines through these hooks.
  InstallBuilderFatalHooks();
  InitEngine();
  RunBuilder();
  // RunBuilder's return counts as success, with no result to check, so a failing build has to end
  // the program itself with its own exit code.
  EndProgram(0);
}
