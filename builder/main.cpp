// The builder program: converts VAGA.TXT in the current folder into the archive files and ends
// with exit code 0; a failed conversion leaves the archive that was there.
#include <string>

#include "builder/convert.h"
#include "builder/output.h"
#include "builder/source.h"
#include "engine/engine.h"
#include "ground/arguments.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %1$s [--help | --version]\n"
    "       %1$s [--no-search-index] [--encoding NAME]\n"
    "Turns VAGA.TXT, the guide's source text in the current folder, into the archive files\n"
    "VAGA.STR, VAGA.DAT and VAGA.IDX beside it, and the search index VAGA.FTS. It prints a line\n"
    "for every title it stores and then the number of entries. A build that fails leaves the\n"
    "archive that was there.\n"
    "  --no-search-index   build no VAGA.FTS (and take away an old one)\n"
    "  --encoding NAME     read VAGA.TXT in that encoding (any name iconv knows: utf-8, cp437,\n"
    "                      cp1252, latin1, ...); without it, UTF-8 or code page 437\n";

enum BuilderOption { NoSearchIndex, Encoding };
const ArgumentRules BuilderRules = {{
    {NoSearchIndex, 0, "no-search-index"},
    {Encoding, 0, "encoding", true},
}};
}  // namespace

int main(int argc, char** argv) {
  Arguments given = ReadArguments(argc, argv, BuilderRules, Usage);
  if (!given.Words.empty()) WrongArgument("unexpected argument '" + given.Words[0] + "'");
  for (const GivenOption& o : given.Options) {
    if (o.Id == NoSearchIndex) {
      Builder.SearchIndex = false;
    } else if (o.Id == Encoding) {
      if (o.Value.empty() || !IsKnownEncoding(o.Value))
        WrongArgument("iconv knows no encoding \"" + o.Value + "\" (iconv -l lists them)");
      SourceForm.Named = o.Value;
    }
  }
  EndOnSignals();  // 128 + n; the build's own hooks remove what it made
  InstallBuilderFatalHooks();
  InitEngine();
  RunBuilder();
  EndProgram(0);
}
