// The viewer without a screen: an entry, a search's titles and the completion's titles on standard
// output when it is not a terminal (or with --print), with TERM unset and standard input a file.
// What an entry must print is read from archive-dump's listing of the same guide, and a search's
// titles from vagapedia-dump search: two programs that share no code of this output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_fixture.h"
#include "ground/cp437.h"
#include "tests/support/files.h"

namespace {

struct Piped {
  std::string Out, Err;
  int Code = -1;
};

// bin/<program> <args> in dir, TERM unset, standard input /dev/null, standard output a pipe.
Piped RunPiped(const std::string& dir, const std::string& program, const std::string& args) {
  std::string err = std::filesystem::absolute(dir + "/../textout.err").string();
  std::string cmd = "cd '" + dir + "' && env -u TERM SDL_AUDIODRIVER=dummy '" VAGA_BIN_DIR "/" + program + "' " +
                    args + " </dev/null 2>'" + err + "' | cat; exit ${PIPESTATUS[0]}";
  std::string script = err + ".sh";
  SetFileBytes(script, cmd + "\n");
  FILE* p = popen(("bash '" + script + "'").c_str(), "r");
  Piped r;
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.Out.append(buf, n);
  int status = pclose(p);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Err = FileBytes(err);
  std::filesystem::remove(err);
  std::filesystem::remove(script);
  return r;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The entry archive-dump lists with title among its titles, as the print must give it.
std::string ListedEntry(const std::string& dump, const std::string& title) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < dump.size();) {
    size_t nl = dump.find('\n', at);
    lines.push_back(dump.substr(at, nl - at));
    at = nl == std::string::npos ? dump.size() : nl + 1;
  }
  for (size_t i = 0; i < lines.size(); i++) {
    size_t colon = lines[i].find(": ");
    if (lines[i].rfind("Entry ", 0) != 0 || colon == std::string::npos) continue;
    std::vector<std::string> titles;
    std::string rest = lines[i].substr(colon + 2);
    for (size_t bar; (bar = rest.find(" | ")) != std::string::npos; rest = rest.substr(bar + 3))
      titles.push_back(rest.substr(0, bar));
    titles.push_back(rest);
    if (std::find(titles.begin(), titles.end(), title) == titles.end()) continue;
    std::string text, refs;
    for (const std::string& t : titles) text += t + "\n";
    text += "\n";
    for (size_t k = i + 1; k < lines.size() && lines[k].find("[end of entry]") == std::string::npos; k++) {
      const std::string& l = lines[k];
      size_t mark = l.find_first_not_of(' ');
      mark = l.find(' ', mark);  // past the record number
      if (l.compare(mark, 4, "  | ") == 0) text += TrimRight(l.substr(mark + 4)) + "\n";
      if (l.compare(mark, 5, "  -> ") == 0) refs += l.substr(mark + 5) + "\n";
    }
    return refs.empty() ? text : text + "\nVedi anche:\n" + refs;
  }
  return "";
}

class TextOut : public ::testing::Test {
 protected:
  static std::string Guide;  // the shipped guide, copied
  static std::string Dump;   // archive-dump's listing of it
  static void SetUpTestSuite() {
    Guide = std::filesystem::absolute(FreshDirectory("guide")).string();
    for (const char* f : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"})
      std::filesystem::copy_file(std::string(VAGA_ARCHIVE_DIR) + "/" + f, Guide + "/" + f);
    Dump = RunPiped(Guide, "archive-dump", "print").Out;
  }
};
std::string TextOut::Guide, TextOut::Dump;

TEST_F(TextOut, AnEntryPrintsAsTheDumpListsIt) {
  const std::string zorn = ListedEntry(Dump, "Zorn");
  ASSERT_NE(zorn.find("\nVedi anche:\nDentisti di Zorn\n"), std::string::npos) << zorn;
  // A title that is not stored: the search's best match, as the screen would show it.
  Piped best = RunPiped(Guide, "archive-dump", "search zorniani");
  ASSERT_EQ(best.Code, 0);
  const std::string bestTitle = best.Out.substr(0, best.Out.find('\n'));
  struct Case {
    const char* Args;
    std::string Out;
  } cases[] = {
      {"Zorn", zorn},
      {"Pianeta Zorn", zorn},  // the entry's second title: the same entry, all its titles
      {"--print Zorn", zorn},
      {"-- Zorn", zorn},
      {"--guide . Spazzolino da denti", ListedEntry(Dump, "Spazzolino da denti")},
      {"zorniani", ListedEntry(Dump, bestTitle)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    ASSERT_FALSE(c.Out.empty());
    Piped r = RunPiped(Guide, "viewer", c.Args);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_EQ(r.Err, "");
  }
}

TEST_F(TextOut, NothingFoundAndWhatCannotBeDone) {
  std::string empty = std::filesystem::absolute(FreshDirectory("noguide")).string();
  std::string broken = std::filesystem::absolute(FreshDirectory("broken")).string();
  std::filesystem::copy_file(Guide + "/VAGA.DAT", broken + "/VAGA.DAT");  // no VAGA.IDX beside it
  // An index whose root page lies past its end: the engine's fatal report, a guide not read.
  std::string damaged = std::filesystem::absolute(FreshDirectory("damaged")).string();
  for (const char* f : {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"})
    std::filesystem::copy_file(Guide + "/" + f, damaged + "/" + f);
  std::string idx = FileBytes(damaged + "/VAGA.IDX");
  idx.replace(8, 4, std::string("\x7f\x7f\x00\x00", 4));  // TreeRoot
  SetFileBytes(damaged + "/VAGA.IDX", idx);
  struct Case {
    std::string Args;
    int Code;
    std::string ErrStart;
  } cases[] = {
      {"xyzzy", 1, "viewer: no entry for \"xyzzy\"\n"},
      {"--print xyzzy", 1, "viewer: no entry for \"xyzzy\"\n"},
      {"", 2, "Usage: "},
      {"--print", 2, "Usage: "},
      {"-g '" + std::string(empty) + "' Zorn", 2, "viewer: no guide in "},
      {"-g '" + std::string(broken) + "' Zorn", 2, "viewer: cannot open the guide in "},
      {"-g '" + std::string(broken) + "' --search zorn", 2, "viewer: cannot open the guide in "},
      {"--search xyzzy", 1, ""},
      {"-g '" + damaged + "' Zorn", 2, "viewer: fatal engine error 100"},
      {"-g '" + damaged + "' --complete Z", 2, "viewer: fatal engine error 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    Piped r = RunPiped(Guide, "viewer", c.Args);
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.rfind(c.ErrStart, 0), 0u) << r.Err;
    if (c.ErrStart.rfind("Usage: ", 0) == 0) {
      EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "one usage line: " << r.Err;
    }
  }
  EXPECT_EQ(RunPiped(Guide, "viewer", "xyzzy").Err, "viewer: no entry for \"xyzzy\"\n");
}

TEST_F(TextOut, ASearchPrintsTheDumpsTitles) {
  for (const char* words : {"zorn", "pianeta verde", "'\"stella gialla\"'", "xyzzy"}) {
    SCOPED_TRACE(words);
    Piped dump = RunPiped(Guide, "archive-dump", std::string("search ") + words);
    Piped r = RunPiped(Guide, "viewer", std::string("--search ") + words);
    EXPECT_EQ(r.Out, dump.Out);
    EXPECT_EQ(r.Code, dump.Code);
    EXPECT_EQ(r.Err, "");
  }
  EXPECT_EQ(RunPiped(Guide, "viewer", "--search zorn").Code, 0);
}

// Control characters of a text come out as their code page 437 glyphs; blanks at the right of a
// line go; a blank line stays a blank line; an entry without references has no "Vedi anche:".
TEST_F(TextOut, ControlCharactersAsGlyphs) {
  std::string dir = std::filesystem::absolute(FreshDirectory("controls")).string();
  SetFileBytes(dir + "/VAGA.TXT",
               "Bell \x07 and escape \x1b[2J here   \n\n\x01 smile\n@Strano\n@Strano bis\n\n"
               "Plain\n@Liscio\n\n");
  Piped built = RunPiped(dir, "builder", "");
  ASSERT_EQ(built.Code, 0) << built.Out << built.Err;
  Piped r = RunPiped(dir, "viewer", "Strano bis");
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "Strano\nStrano bis\n\nBell \u2022 and escape \u2190[2J here\n\n\u263a smile\n");
  Piped plain = RunPiped(dir, "viewer", "Liscio");
  EXPECT_EQ(plain.Out, "Liscio\n\nPlain\n");
}

TEST_F(TextOut, CompletionTitlesInKeyOrder) {
  struct Case {
    const char* Args;
    std::string Out;
  } cases[] = {
      {"--complete 'Spazzolino d'", "Spazzolino da denti\n"},
      {"--complete Spaz", "Spazzolino\nSpazzolino da denti\n"},
      {"--complete=Spaz", "Spazzolino\nSpazzolino da denti\n"},
      {"--complete spaz", ""},  // exactly: case counts
      {"--complete 'Spazzolino '", "Spazzolino da denti\n"},  // the blank is kept
      {"-g . --complete Zor", "Zorn\n"},
      {"--complete '\xe2\x82\xac'", ""},  // a character code page 437 lacks begins no title
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    Piped r = RunPiped(Guide, "viewer", c.Args);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_EQ(r.Err, "");
  }
  // An empty start: the first 200 titles of the index, in its order.
  Piped all = RunPiped(Guide, "viewer", "--complete ''");
  std::vector<std::string> titles;
  for (size_t at = 0, nl; (nl = all.Out.find('\n', at)) != std::string::npos; at = nl + 1)
    titles.push_back(all.Out.substr(at, nl - at));
  std::vector<std::string> keys;
  for (const auto& [key, rec] : StoredKeys(Guide))
    if (keys.size() < 200) keys.push_back(Cp437AsUtf8(key));
  EXPECT_EQ(titles, keys);
  std::string empty = std::filesystem::absolute(FreshDirectory("nocomplete")).string();
  EXPECT_EQ(RunPiped(Guide, "viewer", "-g '" + empty + "' --complete Z").Code, 2);
}

}  // namespace
