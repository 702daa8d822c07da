// The guide as a web site (archive-dump html): page names, pages and references on small archives;
// over the whole export of the shipped guide every link resolves and the HTML validates; the export
// folder is guarded (a foreign folder, planted links, a damaged archive); and in a real headless
// Chromium the pages are drawn in the viewer's colours and the offline search finds what the
// search rules find.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dump/html.h"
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

TEST(HtmlNames, TitlesFoldToAsciiStems) {
  struct Case {
    std::string Title, Stem;
  } cases[] = {
      {"Zorn", "zorn"},
      {"Spazzolino da denti", "spazzolino-da-denti"},
      {"Caff\x8A quantico", "caffe-quantico"},          // è
      {"\x92sir e \xE1", "aesir-e-ss"},                  // Æ ß
      {"  42 -- l'uomo!  ", "42-l-uomo"},
      {"\xC4\xC4\xC4 \x01 ***", "voce"},                 // box drawing and a smiley only
      {"Citt\x85", "citta"},                             // à
      {std::string(70, 'x'), std::string(60, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlPageStem(c.Title), c.Stem) << c.Title;
}

// Three titles that fold alike: the first in key order keeps the plain name; the numbers follow the
// key order of the first titles, so a rebuild from another order of the source names them alike.
TEST(HtmlNames, TitlesThatFoldAlikeAreNumberedInKeyOrder) {
  const std::string a = "Uno\r\n@Citt\x85\r\n\r\n", b = "Due\r\n@CITTA\r\n\r\n", c = "Tre\r\n@Citta\r\n\r\n";
  for (const std::string& source : {a + b + c + "\r\n", c + a + b + "\r\n"}) {
    std::string guide = GuideFrom("alike", source);
    fs::remove_all("site");
    ProgramRun r = Export(guide, "site");
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    // Key order (bytes): "CITTA" < "Citta" < "Citt\x85".
    EXPECT_TRUE(Contains(FileBytes("site/pages/citta.html"), "<h1>CITTA</h1>"));
    EXPECT_TRUE(Contains(FileBytes("site/pages/citta_2.html"), "<h1>Citta</h1>"));
    EXPECT_TRUE(Contains(FileBytes("site/pages/citta_3.html"), "<h1>Citt\xC3\xA0</h1>"));
  }
}

// An entry's page: all its titles, the text in a block kept line by line in UTF-8 with the PC
// glyphs, each reference a link, a missing one to the first fallback title held (here Ondessa, as
// Zorn is missing) saying so in its title attribute.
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
  std::string page = FileBytes("site/pages/prima-voce.html");
  EXPECT_TRUE(Contains(page, "<h1>Prima voce</h1>\n<ul class=\"titles\">\n<li>Altro nome</li>\n</ul>\n"));
  EXPECT_TRUE(Contains(page,
                       "<pre class=\"text\">\n"
                       "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90 &lt;b&gt;&amp;\n"  // ┌──┐ <b>&
                       "\xE2\x94\x82 caff\xC3\xA8 \xE2\x98\xBA\n"                          // │ caffè ☺
                       "\n</pre>\n"));
  EXPECT_TRUE(Contains(page, "<li><a href=\"ondessa.html\">Ondessa</a></li>\n"));
  EXPECT_TRUE(Contains(page, "<li><a class=\"missing\" href=\"ondessa.html\" title=\"Voce assente dalla guida: al suo "
                             "posto Ondessa\">Zorn</a></li>\n"));
  EXPECT_TRUE(Contains(page, "<li><a class=\"missing\" href=\"ondessa.html\" title=\"Voce assente dalla guida: al suo "
                             "posto Ondessa\">Nessuna voce</a></li>\n"));
  // The index: every title in key order under its initial, the initials linked at the top.
  std::string index = FileBytes("site/index.html");
  EXPECT_TRUE(Contains(index, "<nav class=\"initials\">\n<a href=\"#i41\">A</a>\n<a href=\"#i4F\">O</a>\n"
                              "<a href=\"#i50\">P</a>\n<a href=\"#i53\">S</a>\n</nav>\n"));
  EXPECT_TRUE(Contains(index, "<h2 id=\"i41\">A</h2>\n<ul>\n<li><a href=\"pages/prima-voce.html\">Altro nome</a></li>\n"
                              "</ul>\n<h2 id=\"i4F\">O</h2>\n"));
  // No page for a title not stored, and nothing but the export's files.
  std::set<std::string> want = {".vagapedia-html", "index.html", "search.html", "search.js", "search-index.js",
                                "style.css", "pages/prima-voce.html", "pages/ondessa.html",
                                "pages/spazzolino-da-denti.html"};
  EXPECT_EQ(FilesBelow("site"), want);
}

// ---- The folder --------------------------------------------------------------------------------

class HtmlFolder : public ::testing::Test {
 protected:
  void SetUp() override { Guide = GuideFrom("folder-guide", "Testo\r\n@Zorn\r\n\r\n"); }
  std::string Guide;
};

TEST_F(HtmlFolder, AnEarlierExportIsReplacedAndAnEmptyFolderTaken) {
  FreshDirectory("out");
  ASSERT_EQ(Export(Guide, "out").ExitCode, 0);
  SetFileBytes("out/pages/vecchia.html", "stale");
  ASSERT_EQ(Export(Guide, "out").ExitCode, 0);
  EXPECT_FALSE(fs::exists("out/pages/vecchia.html"));
  EXPECT_TRUE(fs::exists("out/pages/zorn.html"));
}

TEST_F(HtmlFolder, AForeignFolderAndPlantedLinksAreRefusedAndLeftAlone) {
  fs::remove_all("outside");
  fs::create_directories("outside");
  SetFileBytes("outside/precious", "mine");
  struct Case {
    const char* Name;
    void (*Plant)();
  } cases[] = {
      {"a file of its own", [] { SetFileBytes("out/notes.txt", "notes"); }},
      {"a folder of its own", [] { fs::create_directories("out/pages/sub"); }},
      {"a link as a site file",
       [] {
         SetFileBytes("out/.vagapedia-html", "x");
         fs::create_symlink("../outside/precious", "out/index.html");
       }},
      {"a link as a page",
       [] {
         SetFileBytes("out/.vagapedia-html", "x");
         fs::create_directories("out/pages");
         fs::create_symlink("../../outside/precious", "out/pages/zorn.html");
       }},
      {"a link as the pages folder",
       [] {
         SetFileBytes("out/.vagapedia-html", "x");
         fs::create_directory_symlink("../outside", "out/pages");
       }},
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
  std::string cmd = "cd '" + Root + "' && for f in *.html pages/*.html; do tidy -errors -q \"$f\" > /dev/null 2>&1 || "
                    "{ echo \"$f:\"; tidy -errors -q \"$f\" 2>&1 > /dev/null; }; done";
  std::string complaints;
  Shell(cmd, &complaints);
  EXPECT_EQ(complaints, "");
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
  const std::string shots[3][2] = {{"index", "index.html"}, {"zorn", "pages/zorn.html"}, {"search", "search.html?q=pianeta"}};
  std::vector<std::future<std::string>> pictures;
  for (const auto& [name, page] : shots) {
    fs::remove(name + ".png");
    pictures.push_back(std::async(std::launch::async, RunChromium, browser, Here() + "/profile-" + name,
                                  "--window-size=1000,900 --screenshot='" + Here() + "/" + name + ".png'", site + page));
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
