// archive-dump: prints the archive of a guide's folder in readable form and checks it, searches it,
// or exports it as a static web site.
//   archive-dump [-g DIR] [--strict] [print]   every line record, data record and index page, then the checks
//   archive-dump [-g DIR] [--strict] check     the checks alone
//   archive-dump [-g DIR] search WORDS...      the titles of the matching entries, best first, one a line
//   archive-dump [-g DIR] [--strict] [--title NAME] html OUTDIR
//                                              the site: index.html, a page per entry, search.html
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
#include "ground/arguments.h"
#include "ground/cp437.h"
#include "ground/program.h"

namespace {
constexpr const char* Usage =
    "Usage: %1$s [--help | --version]\n"
    "       %1$s [-g DIR | --guide DIR] [--strict] [print | check]\n"
    "       %1$s [-g DIR | --guide DIR] search WORDS...\n"
    "       %1$s [-g DIR | --guide DIR] [--strict] [--title NAME] html OUTDIR\n"
    "Prints the archive in the current folder (VAGA.STR, VAGA.DAT, VAGA.IDX) in readable form and\n"
    "checks it, with its search index VAGA.FTS when there is one; with \"check\", the checks alone.\n"
    "Exit code 0 when the archive is sound, 1 when a check failed.\n"
    "With \"search\", prints the first title of every entry that holds all the words (in its\n"
    "titles or its text, without regard to case or accents; the last word also as the start of a\n"
    "word; \"...\" a phrase), best first, one a line. Exit code 0 when something was found, 1 when\n"
    "nothing was, 2 when the archive could not be read.\n"
    "With \"html OUTDIR\", writes the guide as a static web site into OUTDIR (made when missing;\n"
    "files of its own there, .git say, are left alone; an earlier export is replaced): index.html,\n"
    "the index by initial, a page per entry and search.html, all working from the disk. Warnings\n"
    "(references to titles not stored, a VAGA.TXT newer than VAGA.DAT) go to standard error.\n"
    "Exit code 0 when written, 1 when not.\n"
    "Options, before or after the command (print, the default, check, search or html; after\n"
    "search, every argument is a word):\n"
    "  -g, --guide DIR  the guide in DIR instead of the current folder\n"
    "  --strict         a warning fails the check or refuses the export: a reference to a title\n"
    "                   that is not stored (the viewer shows a fallback entry for it), lines that\n"
    "                   no title reaches, a VAGA.TXT newer than VAGA.DAT\n"
    "  --title NAME     the web site's name (html; default: the first entry's first title)\n";

// A search that the engine's fatal report ends (a damaged table, its report on standard error) is
// an archive that could not be read: 2, as grep's trouble, not the report's 1.
[[noreturn]] void EndSearch(int code) { std::exit(code == 1 ? 2 : code); }

// words: the search's, after the command.
int Search(const std::vector<std::string>& words) {
  std::string query;
  for (size_t i = 1; i < words.size(); ++i) query += (i > 1 ? " " : "") + words[i];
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
int Html(int startFd, const char* outDir, const HtmlOptions& options) {
  HtmlResult r;
  std::string why;
  bool ok = ExportHtml(startFd, outDir, options, r, why);
  close(startFd);
  for (const std::string& w : r.Warnings) std::fprintf(stderr, "%s: html: warning: %s\n", ProgramName(), w.c_str());
  if (!ok) {
    std::fprintf(stderr, "%s: html: %s\n", ProgramName(), why.c_str());
    return 1;
  }
  std::printf("Pages: %lld, titles: %lld, bytes: %lld, in %s\n", static_cast<long long>(r.Entries),
              static_cast<long long>(r.Titles), static_cast<long long>(r.Bytes), outDir);
  return 0;
}

enum DumpOption { Guide, Strict, Title };
const ArgumentRules DumpRules = {
    {
        {Guide, 'g', "guide", true},
        {Strict, 0, "strict"},
        {Title, 0, "title", true},
    },
    {"search"},  // every argument after it is a word of the search
};
}  // namespace

int main(int argc, char** argv) {
  Arguments given = ReadArguments(argc, argv, DumpRules, Usage);
  bool strict = false;
  std::string folder;  // empty: the current one
  HtmlOptions options;
  for (const GivenOption& o : given.Options) {
    if (o.Id == Guide) {
      if (o.Value.empty()) WrongArgument(o.Name + " needs the folder of a guide");
      folder = o.Value;
    } else if (o.Id == Strict) {
      strict = true;
    } else if (o.Id == Title) {
      options.SiteTitle = o.Value;
    }
  }
  const std::vector<std::string>& words = given.Words;
  const std::string command = words.empty() ? "print" : words[0];
  const bool full = command == "print";
  const char* html = nullptr;
  if (command == "search") {
    if (words.size() < 2) WrongArgument("search needs the words to look for");
  } else if (command == "html") {
    if (words.size() < 2) WrongArgument("html needs the folder to write the site into");
    if (words.size() > 2) WrongArgument("unexpected argument '" + words[2] + "'");
    html = words[1].c_str();
  } else if (!options.SiteTitle.empty()) {
    WrongArgument("--title names the web site of html");
  } else if (command == "print" || command == "check") {
    if (words.size() > 1) WrongArgument("unexpected argument '" + words[1] + "'");
  } else {
    WrongArgument("unknown command '" + command + "' (print, check, search or html)");
  }
  // The export's folder is named from where the program was started, whatever the guide's folder.
  int startFd = html ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (html && startFd < 0) {
    std::fprintf(stderr, "%s: cannot open the current folder: %s\n", ProgramName(), std::strerror(errno));
    return 1;
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter %s: %s\n", ProgramName(), folder.c_str(), std::strerror(errno));
    return 2;
  }
  // A guide whose landing a killed builder left half made is neither the old one nor the new.
  if (LandingRecordIn(".")) {
    std::fprintf(stderr, "%s: cannot read the guide in this folder: %s: %s\n", ProgramName(), LandingRecordName,
                 LandingRecordReason);
    return command == "search" ? 2 : 1;
  }
  EndOnSignals();
  if (command == "search") return Search(words);
  InitEngine();
  options.Strict = strict;
  if (html) return Html(startFd, html, options);
  DumpResult r = DumpArchive(full, strict);
  std::fwrite(r.Text.data(), 1, r.Text.size(), stdout);
  size_t damage = r.Problems.size() - r.Warnings.size();
  return damage > 0 || (strict && !r.Warnings.empty()) ? 1 : 0;
}
