// archive-dump: prints the archive of the current directory in readable form and checks it.
//   archive-dump          every line record, data record and index page, then the checks
//   archive-dump check    the checks alone
//   archive-dump search WORDS...   the titles of the matching entries, best first, one a line
// Exit code 0 when the archive is sound, 1 when a check failed, 2 for a wrong argument. A search
// exits as grep: 0 something found, 1 nothing found, 2 an archive that could not be read.
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "dump/dump.h"
#include "engine/engine.h"
#include "ground/cp437.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %s [check | --help | --version]\n"
    "   or: search WORDS...\n"
    "Prints the archive in the current folder (VAGA.STR, VAGA.DAT, VAGA.IDX) in readable form and\n"
    "checks it, with its search index VAGA.FTS when there is one; with \"check\", the checks alone.\n"
    "Exit code 0 when the archive is sound, 1 when a check failed.\n"
    "With \"search\", prints the first title of every entry that holds all the words (in its\n"
    "titles or its text, without regard to case or accents; the last word also as the start of a\n"
    "word; \"...\" a phrase), best first, one a line. Exit code 0 when something was found, 1 when\n"
    "nothing was, 2 when the archive could not be read.\n";
}  // namespace

int main(int argc, char** argv) {
  AnswerUsualOptions(argc, argv, Usage);
  if (argc >= 2 && std::strcmp(argv[1], "search") == 0) {
    if (argc == 2) WrongArguments(Usage);
    std::string query;
    for (int i = 2; i < argc; ++i) query += (i > 2 ? " " : "") + std::string(argv[i]);
    InitEngine();
    std::vector<std::string> titles;
    std::string why, note;
    int code = SearchArchive(query, titles, why, note);
    if (!note.empty()) std::fprintf(stderr, "%s: VAGA.FTS not used, %s: VAGA.STR searched\n", ProgramName(), note.c_str());
    if (code == 2) std::fprintf(stderr, "%s: %s\n", ProgramName(), why.c_str());
    for (const std::string& t : titles) std::printf("%s\n", Cp437AsUtf8(t).c_str());
    return code;
  }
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
