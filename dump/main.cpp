// archive-dump: prints the archive of a guide's folder in readable form and checks it, searches it,
// or exports it as a static web site.
//   archive-dump [-g DIR] [--strict] [print]   every line record, data record and index page, then the checks
//   archive-dump [-g DIR] [--strict] check     the checks alone
//   archive-dump [-g DIR] search WORDS...      the titles of the matching entries, best first, one a line
//   archive-dump [-g DIR] html OUTDIR          the site: index.html, a page per entry, search.html
// DIR is the guide's folder (the current one by default), as the viewer's -g. Exit code 0 when the
// archive is sound (references to titles not stored are warnings; with --strict they fail the
// check too), 1 when a check failed, 2 for a wrong argument or a folder that cannot be entered.
// A search exits as grep: 0 something found, 1 nothing found, 2 an archive that could not be read.
// An export ends with 0 when the site is written, 1 when it is not.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/records.h"
#include "dump/dump.h"
#include "dump/html.h"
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
    "nothing was, 2 when the archive could not be read.\n"
    "With \"html OUTDIR\", writes the guide as a static web site into OUTDIR (made when missing;\n"
    "an existing one must be empty or hold an earlier export): index.html, a page per entry and\n"
    "search.html, all working from the disk. Exit code 0 when written, 1 when not.\n"
    "Options, before the command (print, the default, check, search or html):\n"
    "  -g, --guide DIR  the guide in DIR instead of the current folder\n"
    "  --strict         a reference to a title that is not stored fails the check (it is a\n"
    "                   warning otherwise: the viewer shows a fallback entry for it)\n";

// A search that the engine's fatal report ends (a damaged table, its report on standard error) is
// an archive that could not be read: 2, as grep's trouble, not the report's 1.
[[noreturn]] void EndSearch(int code) { std::exit(code == 1 ? 2 : code); }

int Search(int argc, char** argv, int first) {
  if (first >= argc) WrongArguments(Usage);
  std::string query;
  for (int i = first; i < argc; ++i) query += (i > first ? " " : "") + std::string(argv[i]);
  SetEndHandler(EndSearch);
  InitEngine();
  std::vector<std::string> titles;
  std::string why, note;
  int code = SearchArchive(query, titles, why, note);
  if (!note.empty()) std::fprintf(stderr, "%s: VAGA.FTS not used, %s: VAGA.STR searched\n", ProgramName(), note.c_str());
  if (code == 2) std::fprintf(stderr, "%s: %s\n", ProgramName(), why.c_str());
  for (const std::string& t : titles) std::printf("%s\n", Cp437AsUtf8(t).c_str());
  return code;
}

// startFd: the folder the program was started in, where a relative OUTDIR is made.
int Html(int startFd, const char* outDir) {
  HtmlResult r;
  std::string why;
  bool ok = ExportHtml(startFd, outDir, r, why);
  close(startFd);
  if (!ok) {
    std::fprintf(stderr, "%s: html: %s\n", ProgramName(), why.c_str());
    return 1;
  }
  std::printf("Pages: %lld, titles: %lld, bytes: %lld, in %s\n", static_cast<long long>(r.Entries),
              static_cast<long long>(r.Titles), static_cast<long long>(r.Bytes), outDir);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  AnswerUsualOptions(argc, argv, Usage);
  bool full = true, strict = false, command = false;
  int search = 0;  // the first word of a search
  const char* folder = nullptr;
  const char* html = nullptr;
  for (int i = 1; i < argc && search == 0; i++) {
    const char* a = argv[i];
    if (command) WrongArguments(Usage);  // nothing after the command
    if ((std::strcmp(a, "-g") == 0 || std::strcmp(a, "--guide") == 0) && i + 1 < argc && !folder) {
      folder = argv[++i];
    } else if (std::strncmp(a, "--guide=", 8) == 0 && !folder) {
      folder = a + 8;
    } else if (std::strcmp(a, "--strict") == 0) {
      strict = true;
    } else if (std::strcmp(a, "check") == 0 || std::strcmp(a, "print") == 0) {
      full = std::strcmp(a, "print") == 0;
      command = true;
    } else if (std::strcmp(a, "search") == 0) {
      search = i + 1;
      if (search >= argc) WrongArguments(Usage);
    } else if (std::strcmp(a, "html") == 0 && i + 1 < argc) {
      html = argv[++i];
      command = true;
    } else {
      WrongArguments(Usage);
    }
  }
  // The export's folder is named from where the program was started, whatever the guide's folder.
  int startFd = html ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (html && startFd < 0) {
    std::fprintf(stderr, "%s: cannot open the current folder: %s\n", ProgramName(), std::strerror(errno));
    return 1;
  }
  if (folder && chdir(folder) != 0) {
    std::fprintf(stderr, "%s: cannot enter %s: %s\n", ProgramName(), folder, std::strerror(errno));
    return 2;
  }
  // A guide whose landing a killed builder left half made is neither the old one nor the new.
  if (LandingRecordIn(".")) {
    std::fprintf(stderr, "%s: cannot read the guide in this folder: %s: %s\n", ProgramName(), LandingRecordName,
                 LandingRecordReason);
    return search > 0 ? 2 : 1;
  }
  EndOnSignals();
  if (search > 0) return Search(argc, argv, search);
  InitEngine();
  if (html) return Html(startFd, html);
  DumpResult r = DumpArchive(full);
  std::fwrite(r.Text.data(), 1, r.Text.size(), stdout);
  size_t damage = r.Problems.size() - r.Warnings.size();
  return damage > 0 || (strict && !r.Warnings.empty()) ? 1 : 0;
}
