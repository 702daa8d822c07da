// The guide as a web site (archive-dump html): page names, pages and references on small archives;
// over the whole export of the shipped guide every link resolves and the HTML validates; the export
// folder is guarded (a foreign folder, planted links, a damaged archive); and in a real headless
// Chromium the pages are drawn in the viewer's colours and the offline search finds what the
// search rules find.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dump/html.h"
#include "ground/cp437.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace fs = std::filesystem;

namespace {

std::string Here() { return fs::current_path().string(); }

// The output of a shell command, and whether it ended with 0.
bool Shell(const std::string& cmd, std::string* out = nullptr) {
  CommandResult r = RunCommand(cmd);
  if (out) *out = r.Output;
  return r.Code == 0;
}

bool HaveTool(const std::string& name) { return Shell("command -v " + name + " > /dev/null 2>&1"); }

// An archive in a fresh folder of the test's own, built from a CP437 source.
std::string GuideFrom(const std::string& name, const std::string& source) {
  std::string dir = FreshDirectory(name);
  fs::path saved = fs::current_path();
  fs::current_path(dir);
  BuildArchiveFrom(source);
  fs::current_path(saved);
  return dir;
}

std::string Absolute(const std::string& path) { return path[0] == '/' ? path : Here() + "/" + path; }

// archive-dump with arguments, run from a folder of the test's own (its output files lie beside it).
ProgramRun Dump(const std::string& args) {
  fs::create_directories("run");
  return RunProgramIn("run", "archive-dump", args);
}

ProgramRun Export(const std::string& guide, const std::string& out) {
  return Dump("-g '" + Absolute(guide) + "' html '" + Absolute(out) + "'");
}

// The names of the files below dir, relative to it, in order.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) names.insert(fs::relative(e.path(), dir).string());
  return names;
}

// ---- Page names, pages and references ----------------------------------------------------------

// A title that reads back from its folded name has it as it is; every other one gets 8 hex digits
// behind it, the same in every export whatever the other titles; the page lies in the folder of the
// name's first two characters.
TEST(HtmlNames, TitlesFoldToAsciiStems) {
  struct Case {
    std::string Title, Stem;
    bool Hashed;
  } cases[] = {
      {"Zorn", "zorn", false},
      {"Spazzolino da denti", "spazzolino-da-denti", false},
      {"42 pianeti", "42-pianeti", false},
      {"Caff\x8A quantico", "caffe-quantico", true},  // è
      {"\x92sir e \xE1", "aesir-e-ss", true},         // Æ ß
      {"  42 -- l'uomo!  ", "42-l-uomo", true},
      {"Mercato di Gulp", "mercato-di-gulp", true},    // a capital inside
      {"zorn", "zorn", true},                          // lower case first: "Zorn" has the plain name
      {"Due  blank", "due-blank", true},
      {"\xC4\xC4\xC4 \x01 ***", "", true},             // box drawing and a smiley only
      {std::string(70, 'x'), std::string(60, 'x'), true},
  };
  std::regex hashed("_[0-9a-f]{8}");
  for (const Case& c : cases) {
    std::string stem = HtmlPageStem(c.Title);
    if (!c.Hashed) {
      EXPECT_EQ(stem, c.Stem) << c.Title;
    } else {
      ASSERT_GE(stem.size(), 9u) << c.Title;
      EXPECT_EQ(stem.substr(0, stem.size() - 9), c.Stem) << c.Title;
      EXPECT_TRUE(std::regex_match(stem.substr(stem.size() - 9), hashed)) << stem;
    }
  }
  EXPECT_EQ(HtmlPagePath("zorn"), "pages/zo/zor/zorn.html");
  EXPECT_EQ(HtmlPagePath("x"), "pages/x/x.html");
  EXPECT_EQ(HtmlPagePath("ae"), "pages/ae/ae.html");
  EXPECT_EQ(HtmlPagePath("a-b-c_0123abcd"), "pages/ab/abc/a-b-c_0123abcd.html");
  EXPECT_EQ(HtmlPagePath("_0123abcd"), "pages/01/012/_0123abcd.html");
}

// Three titles that fold alike get three names, each its title's own: the same whichever order the
// source gives them, and whichever other entries the guide holds.
TEST(HtmlNames, TitlesThatFoldAlikeKeepTheirNamesInEveryExport) {
  const std::string a = "Uno\r\n@Citt\x85\r\n\r\n", b = "Due\r\n@CITTA\r\n\r\n", c = "Tre\r\n@Citta\r\n\r\n";
  std::vector<std::set<std::string>> exports;
  for (const std::string& source : {a + b + c + "\r\n", c + a + "Quattro\r\n@Cittadella\r\n\r\n" + b + "\r\n"}) {
    std::string guide = GuideFrom("alike", source);
    fs::remove_all("site");
    ProgramRun r = Export(guide, "site");
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_TRUE(Contains(FileBytes("site/pages/ci/cit/citta.html"), "<h1>Citta</h1>"));
    std::set<std::string> names;
    for (const std::string& f : FilesBelow("site/pages/ci")) {
      std::string page = FileBytes("site/pages/ci/" + f);
      if (Contains(page, "<h1>Citta</h1>") || Contains(page, "<h1>CITTA</h1>") || Contains(page, "<h1>Citt\xC3\xA0</h1>"))
        names.insert(f + " " + page.substr(page.find("<h1>"), 20));
    }
    EXPECT_EQ(names.size(), 3u);
    exports.push_back(names);
  }
  EXPECT_EQ(exports[0], exports[1]);
}

// An entry's page: all its titles, the text in a block kept line by line in UTF-8 with the PC
// glyphs, each reference a link, a missing one to the first fallback title held (here Ondessa, as
// Zorn is missing) saying so in the text, and listed as a warning.
TEST(HtmlPages, EntryPageHoldsTitlesTextAndReferences) {
  const std::string source =
      "\xDA\xC4\xC4\xBF <b>&\r\n\xB3 caff\x8A \x01\r\n\r\n#Ondessa\r\n#Zorn\r\n#Nessuna voce\r\n@Prima voce\r\n@Altro nome\r\n\r\n"
      "Acqua\r\n@Ondessa\r\n\r\nDenti\r\n@Spazzolino da denti\r\n\r\n";
  std::string guide = GuideFrom("pages", source);
  fs::remove_all("site");
  ProgramRun r = Export(guide, "site");
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  uintmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator("site"))
    if (e.is_regular_file()) bytes += e.file_size();
  EXPECT_EQ(r.Output, "Pages: 3, titles: 4, bytes: " + std::to_string(bytes) + ", in " + Absolute("site") + "\n");
  // Records 4 and 5 of VAGA.STR (after the three text lines and #Ondessa): the two references to
  // titles not stored.
  EXPECT_EQ(r.Errors,
            "archive-dump: html: warning: VAGA.STR record 4: Prima voce refers to Zorn, which is not stored\n"
            "archive-dump: html: warning: VAGA.STR record 5: Prima voce refers to Nessuna voce, which is not stored\n");
  std::string page = FileBytes("site/pages/pr/pri/prima-voce.html");
  EXPECT_TRUE(Contains(page, "<title>Prima voce \xE2\x80\x93 Prima voce</title>")) << "the site is named after the first entry";
  EXPECT_TRUE(Contains(page, "<h1>Prima voce</h1>\n<ul class=\"titles\">\n<li>Altro nome</li>\n</ul>\n"));
  EXPECT_TRUE(Contains(page,
                       "<pre class=\"text\">\n"
                       "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90 &lt;b&gt;&amp;\n"  // ┌──┐ <b>&
                       "\xE2\x94\x82 caff\xC3\xA8 \xE2\x98\xBA\n"                          // │ caffè ☺
                       "\n</pre>\n"));
  EXPECT_TRUE(Contains(page, "<li><a href=\"../../../pages/on/ond/ondessa.html\">Ondessa</a></li>\n"));
  EXPECT_TRUE(Contains(page, "<li><a class=\"missing\" href=\"../../../pages/on/ond/ondessa.html\">Zorn (voce mancante: al suo "
                             "posto \xC2\xAB" "Ondessa\xC2\xBB)</a></li>\n"));
  EXPECT_TRUE(Contains(page, "Nessuna voce (voce mancante: al suo posto \xC2\xAB" "Ondessa\xC2\xBB)</a>"));
  // The walk: Ondessa, Prima voce, Spazzolino da denti in key order; Su the initial's index page.
  EXPECT_TRUE(Contains(page, "<link rel=\"prev\" href=\"../../../pages/on/ond/ondessa.html\">\n"
                             "<link rel=\"next\" href=\"../../../pages/sp/spa/spazzolino-da-denti.html\">\n"
                             "<link rel=\"up\" href=\"../../../index/p.html\">\n"));
  EXPECT_TRUE(Contains(page, "<a href=\"../../../index/p.html\" rel=\"up\">Su</a>"));
  // The index: the initials with their counts, each initial's titles in key order on its page.
  std::string index = FileBytes("site/index.html");
  EXPECT_TRUE(Contains(index, "<li><a href=\"index/a.html\">A</a> <span class=\"count\">(1)</span></li>\n"
                              "<li><a href=\"index/o.html\">O</a> <span class=\"count\">(1)</span></li>\n"
                              "<li><a href=\"index/p.html\">P</a> <span class=\"count\">(1)</span></li>\n"
                              "<li><a href=\"index/s.html\">S</a> <span class=\"count\">(1)</span></li>\n"));
  EXPECT_TRUE(Contains(FileBytes("site/index/a.html"),
                       "<ul class=\"index\">\n<li><a href=\"../pages/pr/pri/prima-voce.html\">Altro nome</a></li>\n</ul>\n"));
  // --strict: the warnings refuse the export before anything is written.
  fs::remove_all("strict");
  r = Dump("-g '" + Absolute(guide) + "' --strict html '" + Absolute("strict") + "'");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Errors, "refers to Zorn")) << r.Errors;
  EXPECT_TRUE(Contains(r.Errors, "2 warnings with --strict: nothing written")) << r.Errors;
  EXPECT_FALSE(fs::exists("strict"));
}

// Initials fold accents and case; digits and every other first character share one group; an
// initial's titles go on pages of 1,000; --title names the site; a title of blanks is shown
// between « » so that no link or heading is empty.
TEST(HtmlPages, IndexByInitialInPagesOfAThousand) {
  std::string source;
  for (int i = 0; i < 1001; i++) source += "Testo\r\n@Bravo " + std::to_string(1000 + i) + "\r\n\r\n";
  source += "x\r\n@\x82" "cole\r\n\r\nx\r\n@42\r\n\r\nx\r\n@*stella\r\n\r\nx\r\n@ \r\n\r\nx\r\n@ecco\r\n\r\n";
  std::string guide = GuideFrom("initials", source);
  fs::remove_all("site");
  ProgramRun r = Dump("-g '" + Absolute(guide) + "' --title 'Guida <Galattica>' html '" + Absolute("site") + "'");
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  std::string index = FileBytes("site/index.html");
  EXPECT_TRUE(Contains(index, "<h1>Guida &lt;Galattica&gt;</h1>"));
  EXPECT_TRUE(Contains(index, "<li><a href=\"index/b.html\">B</a> <span class=\"count\">(1001)</span></li>\n"
                              "<li><a href=\"index/e.html\">E</a> <span class=\"count\">(2)</span></li>\n"
                              "<li><a href=\"index/0-9.html\">0-9 e simboli</a> <span class=\"count\">(3)</span></li>\n"));
  std::string b1 = FileBytes("site/index/b.html"), b2 = FileBytes("site/index/b-2.html");
  std::regex item("<li><a ");
  auto items = [&](const std::string& p) { return std::distance(std::sregex_iterator(p.begin(), p.end(), item), {}); };
  EXPECT_EQ(items(b1), 1000);
  EXPECT_EQ(items(b2), 1);
  EXPECT_TRUE(Contains(b2, ">Bravo 2000</a>"));
  EXPECT_TRUE(Contains(b1, "<link rel=\"next\" href=\"../index/b-2.html\">"));
  EXPECT_TRUE(Contains(FileBytes("site/pages/br/bra/bravo-2000.html"), "href=\"../../../index/b-2.html\" rel=\"up\">Su</a>"));
  EXPECT_TRUE(Contains(FileBytes("site/index/e.html"), ">\xC3\xA9" "cole</a></li>\n<li><a") ||
              Contains(FileBytes("site/index/e.html"), ">ecco</a></li>\n<li><a"));
  std::string symbols = FileBytes("site/index/0-9.html");
  EXPECT_TRUE(Contains(symbols, ">\xC2\xAB \xC2\xBB</a>")) << "a blank title shown between guillemets";
  EXPECT_TRUE(Contains(symbols, ">*stella</a>"));
  EXPECT_TRUE(Contains(symbols, ">42</a>"));
  EXPECT_TRUE(Contains(symbols, "<title>Guida &lt;Galattica&gt; \xE2\x80\x93 Indice: 0-9 e simboli</title>"));
}

// ---- The folder --------------------------------------------------------------------------------

class HtmlFolder : public ::testing::Test {
 protected:
  void SetUp() override { Guide = GuideFrom("folder-guide", "Testo\r\n@Zorn\r\n\r\n"); }
  std::string Guide;
};

// An earlier export's files are replaced, those no longer written removed; the folder's own files
// (a git repository, CNAME, README) are left byte for byte.
TEST_F(HtmlFolder, AnEarlierExportIsReplacedAndThePublishingFilesLeftAlone) {
  FreshDirectory("out");
  fs::create_directories("out/.git/objects/ab");
  SetFileBytes("out/.git/HEAD", "ref: refs/heads/main\n");
  SetFileBytes("out/.git/objects/ab/cdef", std::string("\x78\x01\x00\xff", 4));
  SetFileBytes("out/CNAME", "guida.example\n");
  SetFileBytes("out/.nojekyll", "");
  SetFileBytes("out/README.md", "# Guida\n");
  fs::create_directories("out/pages/zo");
  SetFileBytes("out/pages/zo/appunti.txt", "miei");  // a name no export writes
  auto own = [] {
    std::map<std::string, std::string> files;
    for (const std::string& f : FilesBelow("out"))
      if (f.rfind(".git/", 0) == 0 || f == "CNAME" || f == ".nojekyll" || f == "README.md" || f == "pages/zo/appunti.txt")
        files[f] = FileBytes("out/" + f);
    return files;
  };
  std::map<std::string, std::string> before = own();
  ASSERT_EQ(before.size(), 6u);
  ProgramRun r = Export(Guide, "out");
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_TRUE(fs::exists("out/pages/zo/zor/zorn.html"));
  EXPECT_EQ(own(), before);
  // A rebuilt guide without Zorn: its page goes, the new one comes, the folder's own files stay.
  std::string other = GuideFrom("folder-guide-2", "Testo\r\n@Ondessa\r\n\r\n");
  r = Export(other, "out");
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_FALSE(fs::exists("out/pages/zo/zor/zorn.html"));
  EXPECT_TRUE(fs::exists("out/pages/on/ond/ondessa.html"));
  EXPECT_EQ(own(), before);
  EXPECT_EQ(FileBytes("out/.vagapedia-html").find("zorn"), std::string::npos);
}

TEST_F(HtmlFolder, AFileNotTheExportsAndPlantedLinksAreRefusedAndLeftAlone) {
  fs::remove_all("outside");
  fs::create_directories("outside");
  SetFileBytes("outside/precious", "mine");
  struct Case {
    const char* Name;
    void (*Plant)();
  } cases[] = {
      {"a file of its own under a page's name",
       [] {
         fs::create_directories("out/pages/zo/zor");
         SetFileBytes("out/pages/zo/zor/zorn.html", "mine");
       }},
      {"a file of its own as index.html", [] { SetFileBytes("out/index.html", "mine"); }},
      {"a file of its own among the search's", [] {
         fs::create_directories("out/search/f");
         SetFileBytes("out/search/f/0.js", "mine");
       }},
      {"a link as a site file", [] { fs::create_symlink("../outside/precious", "out/index.html"); }},
      {"a link as a page",
       [] {
         fs::create_directories("out/pages/zo/zor");
         fs::create_symlink("../../../../outside/precious", "out/pages/zo/zor/zorn.html");
       }},
      {"a link as the pages folder", [] { fs::create_directory_symlink("../outside", "out/pages"); }},
      {"a link as a page's folder",
       [] {
         fs::create_directories("out/pages");
         fs::create_directory_symlink("../../outside", "out/pages/zo");
       }},
      {"a link as a page's inner folder",
       [] {
         fs::create_directories("out/pages/zo");
         fs::create_directory_symlink("../../../outside", "out/pages/zo/zor");
       }},
      {"a link as the marker", [] { fs::create_symlink("../outside/precious", "out/.vagapedia-html"); }},
      {"a marker that names a way out",
       [] { SetFileBytes("out/.vagapedia-html", std::string(
                                                    "vagapedia-dump html: the files of this export, one a line; the next export replaces them\n"
                                                    "../outside/precious\n")); }},
  };
  for (const Case& c : cases) {
    FreshDirectory("out");
    c.Plant();
    std::set<std::string> before = FilesBelow("out");
    ProgramRun r = Export(Guide, "out");
    EXPECT_EQ(r.ExitCode, 1) << c.Name;
    EXPECT_TRUE(Contains(r.Errors, "refused")) << c.Name << ": " << r.Errors;
    EXPECT_EQ(FilesBelow("out"), before) << c.Name;
    EXPECT_EQ(FileBytes("outside/precious"), "mine") << c.Name;
    EXPECT_EQ(FilesBelow("outside"), std::set<std::string>{"precious"}) << c.Name;
  }
  // The folder itself a link: refused, and nothing written where it points.
  fs::remove_all("out");
  fs::create_directory_symlink("outside", "out");
  ProgramRun r = Export(Guide, "out");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Errors, "is not a folder")) << r.Errors;
  EXPECT_EQ(FilesBelow("outside"), std::set<std::string>{"precious"});
  fs::remove("out");
}

// An export of the marker before the list (its fixed files and pages/*.html) is replaced whole.
TEST_F(HtmlFolder, AnExportOfTheFormerLayoutIsReplaced) {
  FreshDirectory("out");
  SetFileBytes("out/.vagapedia-html", "vagapedia-dump html: this folder holds an export and is rewritten by the next one\n");
  for (const char* f : {"index.html", "search.html", "search.js", "search-index.js", "style.css"}) SetFileBytes(std::string("out/") + f, "old");
  fs::create_directories("out/pages");
  SetFileBytes("out/pages/zorn.html", "old");
  SetFileBytes("out/CNAME", "guida.example\n");
  ProgramRun r = Export(Guide, "out");
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_FALSE(fs::exists("out/search-index.js"));
  EXPECT_FALSE(fs::exists("out/pages/zorn.html"));
  EXPECT_TRUE(fs::exists("out/pages/zo/zor/zorn.html"));
  EXPECT_EQ(FileBytes("out/CNAME"), "guida.example\n");
}

// A VAGA.TXT newer than VAGA.DAT: a warning of the export and of the check, which --strict counts.
TEST_F(HtmlFolder, AStaleArchiveIsWarnedOf) {
  SetFileBytes(Guide + "/VAGA.TXT", "Testo nuovo\r\n@Zorn\r\n\r\n");
  fs::last_write_time(Guide + "/VAGA.TXT", fs::last_write_time(Guide + "/VAGA.DAT") + std::chrono::seconds(5));
  fs::remove_all("out");
  ProgramRun r = Export(Guide, "out");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Errors, "archive-dump: html: warning: VAGA.TXT is newer than VAGA.DAT: the archive may not hold its last "
                      "changes (rebuild it)\n");
  r = Dump("-g '" + Absolute(Guide) + "' check");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(Contains(r.Output, "WARNING: VAGA.TXT is newer than VAGA.DAT")) << r.Output;
  r = Dump("-g '" + Absolute(Guide) + "' --strict check");
  EXPECT_EQ(r.ExitCode, 1);
  fs::remove_all("out");
  r = Dump("-g '" + Absolute(Guide) + "' --strict html '" + Absolute("out") + "'");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(fs::exists("out"));
}

// A damaged archive is refused before the folder is made, and nothing is written beside it (no
// report of the engine's in the guide's folder).
TEST_F(HtmlFolder, ADamagedArchiveIsRefusedBeforeAnythingIsWritten) {
  std::string dat = FileBytes(Guide + "/VAGA.DAT");
  dat[80 + 76] = 50;  // the entry's FirstLine beyond VAGA.STR
  SetFileBytes(Guide + "/VAGA.DAT", dat);
  std::set<std::string> before = FilesBelow(Guide);
  fs::remove_all("out");
  ProgramRun r = Export(Guide, "out");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Errors, "damaged")) << r.Errors;
  EXPECT_FALSE(fs::exists("out"));
  EXPECT_EQ(FilesBelow(Guide), before);
}

// A full disk: the export stops at the file that did not fit and names it plainly, from OUTDIR on;
// the marker it wrote first lists everything, so that the next export, with room, replaces it all.
TEST_F(HtmlFolder, AFullDiskNamesTheFileThatDidNotFit) {
  std::string dir = Here() + "/small-disk";
  fs::create_directories(dir);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=160k") != 0)
    GTEST_SKIP() << "a memory file system cannot be mounted here (" << std::strerror(errno) << "): not run";
  ProgramRun r = Export(VAGA_ARCHIVE_DIR, dir + "/out");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(std::regex_match(r.Errors, std::regex("archive-dump: html: .*/out/(pages/[a-z0-9]+/([a-z0-9]+/)?[a-z0-9_-]+\\.html|index/[a-z0-9-]+\\.html|"
                                                    "search/[a-z]/p?[0-9]+\\.js|[a-z.]+): No space left on device\n")))
      << r.Errors;
  ASSERT_TRUE(fs::exists(dir + "/out/.vagapedia-html"));
  ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0) << std::strerror(errno);
  r = Export(VAGA_ARCHIVE_DIR, dir + "/out");
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_TRUE(fs::exists(dir + "/out/pages/zo/zor/zorn.html"));
  umount(dir.c_str());
}

// ---- The shipped guide --------------------------------------------------------------------------

class ShippedSite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::remove_all("shipped");
    Run = Export(VAGA_ARCHIVE_DIR, "shipped");
    Root = Here() + "/shipped";
  }
  static ProgramRun Run;
  static std::string Root;
};
ProgramRun ShippedSite::Run;
std::string ShippedSite::Root;

std::vector<std::string> HtmlFiles(const std::string& root) {
  std::vector<std::string> files;
  for (const std::string& f : FilesBelow(root))
    if (f.size() > 5 && f.compare(f.size() - 5, 5, ".html") == 0) files.push_back(root + "/" + f);
  return files;
}

// Every href and src of every page names a file of the export, and its anchor an id of that file;
// nothing comes from the network.
TEST_F(ShippedSite, EveryLinkResolvesInsideTheExport) {
  ASSERT_EQ(Run.ExitCode, 0) << Run.Errors;
  std::regex ref("(href|src)=\"([^\"]*)\"");
  std::map<std::string, std::string> cache;
  auto text = [&](const std::string& path) -> const std::string& {
    auto it = cache.find(path);
    return it != cache.end() ? it->second : cache[path] = FileBytes(path);
  };
  size_t links = 0;
  std::vector<std::string> files = HtmlFiles(Root);
  ASSERT_GT(files.size(), 80u);
  for (const std::string& file : files) {
    const std::string& page = text(file);
    for (std::sregex_iterator it(page.begin(), page.end(), ref), end; it != end; ++it) {
      std::string target = (*it)[2], anchor;
      links++;
      EXPECT_EQ(target.find(':'), std::string::npos) << file << ": " << target;
      size_t hash = target.find('#');
      if (hash != std::string::npos) {
        anchor = target.substr(hash + 1);
        target = target.substr(0, hash);
      }
      fs::path resolved = target.empty() ? fs::path(file) : (fs::path(file).parent_path() / target).lexically_normal();
      std::string rel = fs::relative(resolved, Root).string();
      EXPECT_TRUE(rel.rfind("..", 0) != 0 && fs::is_regular_file(resolved)) << file << ": " << (*it)[2];
      if (!anchor.empty()) {
        EXPECT_TRUE(Contains(text(resolved.string()), "id=\"" + anchor + "\"")) << file << ": " << (*it)[2];
      }
    }
  }
  EXPECT_GT(links, 500u);
}

TEST_F(ShippedSite, EveryPageIsValidHtml) {
  ASSERT_EQ(Run.ExitCode, 0) << Run.Errors;
  if (!HaveTool("tidy")) GTEST_SKIP() << "tidy not found: the validation is skipped";
  std::string cmd = "cd '" + Root + "' && for f in *.html index/*.html pages/*/*.html pages/*/*/*.html; do tidy -errors -q \"$f\" > /dev/null 2>&1 || "
                    "{ echo \"$f:\"; tidy -errors -q \"$f\" 2>&1 > /dev/null; }; done";
  std::string complaints;
  Shell(cmd, &complaints);
  EXPECT_EQ(complaints, "");
}

// Following Successiva from the entry without Precedente visits every entry once, in the key order
// of the first titles (the archive's own order, CP437 bytes), and Precedente leads back.
TEST_F(ShippedSite, ThePagesWalkInKeyOrderOfTheirFirstTitles) {
  ASSERT_EQ(Run.ExitCode, 0) << Run.Errors;
  ProgramRun print = RunProgramIn(VAGA_ARCHIVE_DIR, "archive-dump", "print");
  std::set<std::string> firsts;  // the first title of every entry with titles, from the dump
  std::regex entry("^Entry [0-9]+ at record [0-9]+: (.*)$");
  for (size_t at = 0, nl; (nl = print.Output.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = print.Output.substr(at, nl - at);
    std::smatch m;
    if (std::regex_match(line, m, entry) && m[1] != "(no title)") firsts.insert(Utf8AsCp437(m[1].str().substr(0, m[1].str().find(" | "))));
  }
  ASSERT_GT(firsts.size(), 80u);
  std::regex next("<link rel=\"next\" href=\"(?:\\.\\./)+([^\"]*)\">"), prev("<link rel=\"prev\" href=\"(?:\\.\\./)+([^\"]*)\">");
  std::regex h1("<h1>([^<]*)</h1>");
  std::string start;
  for (const std::string& f : FilesBelow(Root))
    if (f.rfind("pages/", 0) == 0 && !Contains(FileBytes(Root + "/" + f), "rel=\"prev\"")) {
      EXPECT_EQ(start, "") << "a second page without Precedente: " << f;
      start = f;
    }
  std::vector<std::string> walked, pages;
  std::smatch m;
  for (std::string at = start; !at.empty();) {
    std::string page = FileBytes(Root + "/" + at);
    ASSERT_TRUE(std::regex_search(page, m, h1)) << at;
    std::string title = m[1];
    for (auto [entity, ch] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
      for (size_t p; (p = title.find(entity)) != std::string::npos;) title.replace(p, entity.size(), ch);
    walked.push_back(Utf8AsCp437(title));
    pages.push_back(at);
    ASSERT_LE(walked.size(), firsts.size()) << "the walk does not end";
    at = std::regex_search(page, m, next) ? m[1].str() : "";
  }
  EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()), firsts);
  EXPECT_EQ(walked.size(), firsts.size());
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end())) << "not in key order";
  for (size_t i = 1; i < pages.size(); i++) {
    std::string page = FileBytes(Root + "/" + pages[i]);
    ASSERT_TRUE(std::regex_search(page, m, prev)) << pages[i];
    EXPECT_EQ(m[1].str(), pages[i - 1]);
  }
}

// ---- In the browser ------------------------------------------------------------------------------

std::string Chromium() {
  for (const char* name : {"chromium", "chromium-browser"})
    if (HaveTool(name)) return name;
  return "";
}

// One headless Chromium run on a URL with a profile of its own; its standard output.
std::string RunChromium(const std::string& browser, const std::string& profile, const std::string& what,
                        const std::string& url) {
  fs::remove_all(profile);
  fs::create_directories(profile);
  std::string cmd = "timeout 120 " + browser +
                    " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                    " --disable-component-update --disable-sync --hide-scrollbars --user-data-dir='" + profile + "'" +
                    (geteuid() == 0 ? " --no-sandbox" : "") + " " + what + " '" + url + "' 2>/dev/null";
  std::string out;
  Shell(cmd, &out);
  fs::remove_all(profile);
  return out;
}

// A query for a file: URL, every byte outside the unreserved ones percent-encoded.
std::string UrlQuery(const std::string& utf8) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
    else out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

// The titles the search page lists, read back from its DOM.
std::set<std::string> ResultTitles(const std::string& dom) {
  std::set<std::string> titles;
  size_t from = dom.find("<ol id=\"results\">"), to = dom.find("</ol>", from);
  if (from == std::string::npos || to == std::string::npos) return {{"(no results list)"}};
  std::string list = dom.substr(from, to - from);
  std::regex item("<a href=\"[^\"]*\">([^<]*)</a>");
  for (std::sregex_iterator it(list.begin(), list.end(), item), end; it != end; ++it) {
    std::string t = (*it)[1];
    for (auto [entity, ch] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}})
      for (size_t p; (p = t.find(entity)) != std::string::npos;) t.replace(p, entity.size(), ch);
    titles.insert(t);
  }
  return titles;
}

// The image of a screenshot: width, height and RGB bytes, through netpbm.
struct Image {
  int W = 0, H = 0;
  std::string Rgb;
  uint32_t At(int x, int y) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(Rgb.data()) + 3 * (static_cast<size_t>(y) * W + x);
    return p[0] << 16 | p[1] << 8 | p[2];
  }
};

Image ReadPng(const std::string& png) {
  Image img;
  std::string ppm;
  if (!Shell("pngtopnm '" + png + "' 2>/dev/null", &ppm)) return img;
  int maxval = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &img.W, &img.H, &maxval, &used) != 3 || maxval != 255) return Image{};
  img.Rgb = ppm.substr(static_cast<size_t>(used) + 1);
  if (img.Rgb.size() != 3u * img.W * img.H) return Image{};
  return img;
}

struct Box {
  int X1 = 1 << 30, Y1 = 1 << 30, X2 = -1, Y2 = -1;
  long Count = 0;
};
Box Pixels(const Image& img, uint32_t rgb, int top = 0) {
  Box b;
  for (int y = top; y < img.H; y++)
    for (int x = 0; x < img.W; x++)
      if (img.At(x, y) == rgb) {
        b.X1 = std::min(b.X1, x), b.Y1 = std::min(b.Y1, y), b.X2 = std::max(b.X2, x), b.Y2 = std::max(b.Y2, y);
        b.Count++;
      }
  return b;
}

bool Bright(uint32_t rgb) { return (rgb >> 16 & 255) >= 0xC0 && (rgb >> 8 & 255) >= 0xC0 && (rgb & 255) >= 0xC0; }

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF, Yellow = 0xFFFF55, Green = 0x00AA00;

// Screenshots of the index, of Zorn's page (box drawing under its name, accents in its text) and of
// the search page answering "pianeta", all from the disk; and the search page's results for a table
// of queries against the sets the search rules give for the shipped guide and against
// vagapedia-dump search. The browser runs side by side.
TEST_F(ShippedSite, InChromiumThePagesShowInTheViewersColoursAndTheSearchFindsByTheRules) {
  ASSERT_EQ(Run.ExitCode, 0) << Run.Errors;
  std::string browser = Chromium();
  if (browser.empty()) GTEST_SKIP() << "chromium not found: the browser checks are skipped";
  if (!HaveTool("pngtopnm")) GTEST_SKIP() << "pngtopnm not found: the browser checks are skipped";
  const std::string site = "file://" + Root + "/";
  const std::vector<std::string> pianeta = {
      "Crociera orbitale", "Galateo interstellare", "Identit\xC3\xA0 planetaria", "Kessar", "Mercato di Gulp",
      "Moneta galattica", "Morvia", "Ondessa", "Posta interstellare", "Quarantena spaziale", "Razzo a pedali",
      "Spazzolino da denti", "Tarnak", "Tassa di atmosfera", "Ufficio Oggetti Smarriti", "Vagapedia", "Vellunia",
      "Visto di soggiorno", "Zorn"};
  const std::vector<std::string> citta = {"Citt\xC3\xA0 di Pluvia", "Lumaca postale", "Ombrello gravitazionale",
                                          "Ondessa", "Tarnak"};
  struct Query {
    std::string Text;
    std::vector<std::string> Titles;
  } queries[] = {
      {"PIANETA", pianeta},  // case folded
      {"citt\xC3\xA0", citta},  // an accent in the query
      {"CITTA", citta},          // none in the query, yet the accented words match
      {"zorn pian",  // every word, the last as a prefix (pianeti, pianificare ...)
       {"Galateo interstellare", "Hobby dei pianeti", "Identit\xC3\xA0 planetaria", "Moneta galattica",
        "Ospitalit\xC3\xA0", "Quarantadue", "Spazzolino da denti", "Tarnak", "Zorn"}},
      {"\"da denti\"",  // a phrase, its words side by side
       {"Bagaglio a mano", "Dentisti di Zorn", "Dogana orbitale", "Kit di sopravvivenza", "Spazzolino da denti",
        "Tarnak", "Vagapedia", "Vellunia", "Zorn"}},
      {"xyzzy", {}},
  };
  std::vector<std::future<std::string>> doms;
  for (size_t i = 0; i < std::size(queries); i++)
    doms.push_back(std::async(std::launch::async, RunChromium, browser, Here() + "/profile-q" + std::to_string(i),
                              "--dump-dom", site + "search.html?q=" + UrlQuery(queries[i].Text)));
  const std::string shots[3][2] = {{"index", "index/c.html"}, {"zorn", "pages/zo/zor/zorn.html"}, {"search", "search.html?q=pianeta"}};
  std::vector<std::future<std::string>> pictures;
  for (const auto& [name, page] : shots) {
    fs::remove(name + ".png");
    pictures.push_back(std::async(std::launch::async, RunChromium, browser, Here() + "/profile-" + name,
                                  std::string("--window-size=1000,") + (name == "zorn" ? "900" : "600") + " --screenshot='" + Here() + "/" + name + ".png'", site + page));
  }
  // vagapedia-dump search runs in a copy of the shipped guide (its VAGA.FTS included, when built).
  FreshDirectory("guide");
  for (const auto& e : fs::directory_iterator(VAGA_ARCHIVE_DIR))
    if (e.is_regular_file() && e.path().filename().string().rfind("VAGA.", 0) == 0)
      fs::copy_file(e.path(), fs::path("guide") / e.path().filename());
  for (size_t i = 0; i < std::size(queries); i++) {
    std::set<std::string> got = ResultTitles(doms[i].get());
    EXPECT_EQ(got, std::set<std::string>(queries[i].Titles.begin(), queries[i].Titles.end())) << queries[i].Text;
    ProgramRun r = RunProgramIn("guide", "archive-dump", "search '" + queries[i].Text + "'");
    EXPECT_EQ(r.ExitCode, queries[i].Titles.empty() ? 1 : 0) << queries[i].Text << ": " << r.Errors;
    std::set<std::string> byDump;
    for (size_t at = 0, nl; (nl = r.Output.find('\n', at)) != std::string::npos; at = nl + 1)
      byDump.insert(r.Output.substr(at, nl - at));
    EXPECT_EQ(got, byDump) << queries[i].Text;
  }
  for (auto& p : pictures) p.get();

  // Zorn's page: the text block framed in yellow on black, its lines in bright white, the box
  // drawing line under the name one unbroken stroke, the name above the block in green.
  Image zorn = ReadPng("zorn.png");
  ASSERT_GT(zorn.W, 0) << "no screenshot of Zorn's page";
  Box title = Pixels(zorn, Green);
  ASSERT_GT(title.Count, 100) << "no green title";
  Box frame = Pixels(zorn, Yellow, title.Y1);  // below the bar of links, which is above the title
  ASSERT_GT(frame.Count, 500) << "no yellow frame below the title";
  EXPECT_LT(title.Y2, frame.Y1);
  EXPECT_GT(frame.X2 - frame.X1, zorn.W / 2);
  Box white = Pixels(zorn, White, frame.Y1);
  EXPECT_GT(white.Count, 1000);
  EXPECT_GT(white.X1, frame.X1);
  EXPECT_LT(white.X2, frame.X2);
  int longest = 0;  // the longest bright horizontal stroke in the block's first lines
  for (int y = frame.Y1; y < std::min(frame.Y1 + 80, zorn.H); y++)
    for (int x = frame.X1 + 6, run = 0; x < frame.X2 - 6; x++) {
      run = Bright(zorn.At(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  EXPECT_GE(longest, 30) << "the line of box drawing under the name is broken";
  long black = Pixels(zorn, Black).Count;
  EXPECT_GT(black, static_cast<long>(zorn.W) * zorn.H / 2);

  // The index and the search page: black ground, green headings, yellow links down the page.
  for (const char* name : {"index", "search"}) {
    Image img = ReadPng(std::string(name) + ".png");
    ASSERT_GT(img.W, 0) << "no screenshot of " << name;
    EXPECT_GT(Pixels(img, Black).Count, static_cast<long>(img.W) * img.H / 2) << name;
    Box green = Pixels(img, Green), links = Pixels(img, Yellow, img.H / 3);
    EXPECT_GT(green.Count, 100) << name;
    EXPECT_GT(links.Count, 500) << name << ": no links in the lower part of the page";
    EXPECT_GT(links.Y2 - links.Y1, img.H / 4) << name << ": the links do not run down the page";
  }
}

}  // namespace

namespace {

// axe-core and the Nu Html Checker from npm, installed once into the build tree's own folder; the
// path of the file asked for, or empty (why says so) when npm cannot fetch it.
std::string WebTool(const std::string& file, std::string& why) {
  const std::string dir = VAGA_WEBTOOLS_DIR;
  const std::string path = dir + "/node_modules/" + file;
  if (fs::exists(path)) return path;
  if (!HaveTool("npm")) {
    why = "npm not found";
    return "";
  }
  fs::create_directories(dir);
  std::string log;
  Shell("cd '" + dir + "' && timeout 300 npm install --no-audit --no-fund --silent axe-core vnu-jar 2>&1", &log);
  if (fs::exists(path)) return path;
  why = "npm could not install axe-core and vnu-jar (" + log.substr(0, 200) + ")";
  return "";
}

std::string JsString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

}  // namespace

// Every page of the export (the index, each initial's pages, the search answering, every entry) and
// those of a guide of odd titles in a frame 320 and 390 px wide: no page is wider than its window;
// and axe-core finds nothing on it (no empty link or heading for a title of a blank).
TEST_F(ShippedSite, InChromiumNoPageIsWiderThanAPhoneAndAxeFindsNothing) {
  ASSERT_EQ(Run.ExitCode, 0) << Run.Errors;
  std::string browser = Chromium(), why;
  if (browser.empty()) GTEST_SKIP() << "chromium not found: the browser checks are skipped";
  std::string axe = WebTool("axe-core/axe.min.js", why);
  if (axe.empty()) GTEST_SKIP() << why << ": the accessibility check is skipped";
  // Beside the shipped guide's pages, those of a guide of odd titles: one of a blank, one of 74
  // letters without a blank, one of box drawing.
  std::string odd = GuideFrom("odd-titles", "Testo\r\n#" + std::string(74, 'W') + "\r\n@ \r\n\r\nAltro\r\n@" +
                                                std::string(74, 'W') + "\r\n\r\nRiga\r\n@\xC9\xCD\xCD\xBB\r\n\r\n");
  fs::remove_all("odd-site");
  ProgramRun oddRun = Export(odd, "odd-site");
  ASSERT_EQ(oddRun.ExitCode, 0) << oddRun.Errors;
  std::vector<std::string> pages = {"file://" + Root + "/index.html", "file://" + Root + "/search.html?q=pianeta"};
  for (const std::string& f : FilesBelow(Root))
    if ((f.rfind("index/", 0) == 0 || f.rfind("pages/", 0) == 0) && f.size() > 5) pages.push_back("file://" + Root + "/" + f);
  for (const std::string& f : FilesBelow("odd-site"))
    if (f.size() > 5 && f.compare(f.size() - 5, 5, ".html") == 0) pages.push_back("file://" + Here() + "/odd-site/" + f);
  std::string list;
  for (const std::string& p : pages) list += (list.empty() ? "" : ",") + JsString(p);
  SetFileBytes("runner.html", R"(<!DOCTYPE html><html><body><iframe id="f" style="border:0" width="390" height="800"></iframe>
<pre id="out">running</pre><script>
var pages = [)" + list + "], axeSrc = " + JsString("file://" + axe) + R"(, found = [];
function load(frame, url) { return new Promise(function (r) { frame.onload = function () { r(); }; frame.src = url; }); }
function inject(doc) {
  return new Promise(function (res, rej) {
    var s = doc.createElement("script"); s.src = axeSrc; s.onload = res; s.onerror = rej; doc.head.appendChild(s);
  });
}
(async function () {
  var f = document.getElementById("f");
  for (var p of pages) {
    for (var w of [320, 390]) {
      f.width = w;
      await load(f, p);
      var d = f.contentDocument.documentElement;
      if (d.scrollWidth > d.clientWidth) found.push(p + " at " + w + " px is " + d.scrollWidth + " px wide");
    }
    await inject(f.contentDocument);
    var r = await f.contentWindow.axe.run(f.contentDocument);
    for (var v of r.violations) found.push(p + ": " + v.id + " " + v.nodes.map(function (n) { return n.target.join(" "); }).join(", "));
  }
  document.getElementById("out").textContent = "checked " + pages.length + "\n" + found.join("\n");
})().catch(function (e) { document.getElementById("out").textContent = "error " + e; });
</script></body></html>
)");
  std::string dom = RunChromium(browser, Here() + "/profile-axe", "--allow-file-access-from-files --virtual-time-budget=600000 --dump-dom",
                                "file://" + Here() + "/runner.html");
  size_t from = dom.find("<pre id=\"out\">"), to = dom.find("</pre>", from);
  ASSERT_NE(to, std::string::npos) << dom.substr(0, 300);
  std::string out = dom.substr(from + 14, to - from - 14);
  EXPECT_EQ(out, "checked " + std::to_string(pages.size()) + "\n");

  // A screenshot of Zorn's page at 390 px: the text's frame lies whole inside the window.
  fs::remove("zorn-390.png");
  RunChromium(browser, Here() + "/profile-390", "--window-size=390,800 --screenshot='" + Here() + "/zorn-390.png'",
              "file://" + Root + "/pages/zo/zor/zorn.html");
  Image img = ReadPng("zorn-390.png");
  ASSERT_EQ(img.W, 390) << "no screenshot at 390 px";
  Box frame = Pixels(img, Yellow, img.H / 8);
  ASSERT_GT(frame.Count, 300) << "no frame";
  EXPECT_GT(frame.X1, 0);
  EXPECT_LT(frame.X2, img.W - 1) << "the frame runs out of the window";
}

// The Nu Html Checker (npm's vnu-jar, on Java) finds no error on any page.
TEST_F(ShippedSite, TheNuHtmlCheckerFindsNoError) {
  ASSERT_EQ(Run.ExitCode, 0) << Run.Errors;
  if (!HaveTool("java")) GTEST_SKIP() << "java not found: the Nu Html Checker is skipped";
  std::string why, vnu = WebTool("vnu-jar/build/dist/vnu.jar", why);
  if (vnu.empty()) GTEST_SKIP() << why << ": the Nu Html Checker is skipped";
  std::string out;
  bool ok = Shell("java -jar '" + vnu + "' --errors-only --skip-non-html '" + Root + "' 2>&1", &out);
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, "");
}
