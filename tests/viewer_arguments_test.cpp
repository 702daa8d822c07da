// The viewer's command line: --guide in its three spellings, a title of one or more words, --search
// and its words, and every wrong form with its reason; the title in code page 437, the search's
// words as given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/main.h"

namespace {

struct Parsed {
  bool Ok = false;
  std::string Guide, Title, Words, Why;
  bool Search = false;
  bool Print = false, Complete = false;
  std::string Prefix;
};

Parsed Read(std::vector<std::string> words) {
  std::vector<char*> argv;
  static std::string name = "vagapedia";
  argv.push_back(name.data());
  for (std::string& w : words) argv.push_back(w.data());
  ViewerArguments a;
  Arguments given;
  Parsed p;
  p.Ok = ParseArguments(static_cast<int>(argv.size()), argv.data(), ViewerRules, given, p.Why) &&
         ReadViewerArguments(given, a, p.Why);
  p.Guide = a.Guide;
  p.Title = a.Title;
  p.Search = a.Search;
  p.Words = a.Words;
  p.Print = a.Print;
  p.Complete = a.Complete;
  p.Prefix = a.PrefixHeld ? a.Prefix : "(none)";
  return p;
}

TEST(ViewerArguments, TheFormsThatAreRead) {
  struct Case {
    std::vector<std::string> Args;
    std::string Guide, Title;
    bool Search;
    std::string Words;
  };
  const Case cases[] = {
      {{}, "", "", false, ""},
      {{"Zorn"}, "", "Zorn", false, ""},
      {{"Spazzolino", "da", "denti"}, "", "Spazzolino da denti", false, ""},
      {{"  Zorn "}, "", "Zorn", false, ""},  // as the title box: no blanks around it
      {{"-g", "/srv/g", "Ondessa"}, "/srv/g", "Ondessa", false, ""},
      {{"--guide", "g"}, "g", "", false, ""},
      {{"--guide=g", "Zorn"}, "g", "Zorn", false, ""},
      {{"--", "-Zorn"}, "", "-Zorn", false, ""},
      {{"-"}, "", "-", false, ""},
      {{"Città"}, "", "Citt\x85", false, ""},
      {{"--search", "pianeta"}, "", "", true, "pianeta"},
      {{"-g", "g", "--search", "pianeta", "verde"}, "g", "", true, "pianeta verde"},
      {{"--search", "--guide"}, "", "", true, "--guide"},  // after --search, all words are words
      {{"--search", "-x", "--", "y"}, "", "", true, "-x -- y"},
      {{"--gu", "g", "--se", "x"}, "g", "", true, "x"},  // long options by their start
      {{"-gg", "Zorn"}, "g", "Zorn", false, ""},
      {{"--search", "“pianeta”"}, "", "", true, "\"pianeta\""},  // typographic quotes plain
      {{"--search", "città…"}, "", "", true, "città..."},       // otherwise UTF-8 as given
      {{"l’anno", "–", "“x”"}, "", "l'anno - \"x\"", false, ""},
      {{"non\u00A0va"}, "", "non\xFFva", false, ""},  // the non-breaking blank is CP437's
      {{"Zorn", "-g", "g"}, "g", "Zorn", false, ""},             // options anywhere before "--"
      {{"--", "--search", "-g"}, "", "--search -g", false, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.Args) line += " [" + a + "]";
    SCOPED_TRACE(line);
    Parsed p = Read(c.Args);
    EXPECT_TRUE(p.Ok) << p.Why;
    EXPECT_EQ(p.Guide, c.Guide);
    EXPECT_EQ(p.Title, c.Title);
    EXPECT_EQ(p.Search, c.Search);
    EXPECT_EQ(p.Words, c.Words);
  }
}

TEST(ViewerArguments, WrongFormsAndTheirReasons) {
  struct Case {
    std::vector<std::string> Args;
    std::string Why;
  };
  const Case cases[] = {
      {{"-x"}, "invalid option -- 'x'"},
      {{"--frobnicate", "Zorn"}, "unrecognized option '--frobnicate'"},
      {{"Zorn", "-x"}, "invalid option -- 'x'"},
      {{"-g", "", "Zorn"}, "-g needs the folder of a guide"},
      {{"-g"}, "option requires an argument -- 'g'"},
      {{"--guide"}, "option '--guide' requires an argument"},
      {{"--guide="}, "--guide needs the folder of a guide"},
      {{"--search=x"}, "option '--search' doesn't allow an argument"},
      {{"--search"}, "--search needs the words to look for"},
      {{"Zorn", "--search", "x"}, "a title and --search cannot go together"},
      {{"   "}, "the title is empty"},
      {{std::string(76, 'x')}, "a title holds at most 75 characters"},
      {{"--complete"}, "option '--complete' requires an argument"},
      {{"--complete", "Z", "Zorn"}, "--complete takes no title or search"},
      {{"--complete", "Z", "--search", "x"}, "--complete takes no title or search"},
      {{"Zorn €"}, "the title \"Zorn €\" cannot be read: '€' (U+20AC) has no form in code page 437"},
      {{"\xff"}, "the title \"\xff\" cannot be read: it is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    Parsed p = Read(c.Args);
    EXPECT_FALSE(p.Ok);
    EXPECT_EQ(p.Why, c.Why);
  }
  EXPECT_TRUE(Read({std::string(75, 'x')}).Ok);
}

// --print asks for the text on a terminal too; --complete takes the start of a title as it is
// (blanks kept, empty allowed) into code page 437, and one that code page 437 cannot hold is
// marked as beginning no title.
TEST(ViewerArguments, PrintAndComplete) {
  struct Case {
    std::vector<std::string> Args;
    bool Print, Complete;
    std::string Prefix, Title;
  };
  const Case cases[] = {
      {{"--print", "Zorn"}, true, false, "", "Zorn"},
      {{"Zorn", "--print"}, true, false, "", "Zorn"},
      {{"--complete", "Spazzolino d"}, false, true, "Spazzolino d", ""},
      {{"--complete", " Spaz "}, false, true, " Spaz ", ""},
      {{"--complete", ""}, false, true, "", ""},
      {{"--complete=Citt\xc3\xa0"}, false, true, "Citt\x85", ""},
      {{"-g", "g", "--complete", "--guide"}, false, true, "--guide", ""},
      {{"--complete", "\xe2\x82\xac"}, false, true, "(none)", ""},
      {{"--complete", "Istruzioni per l\xe2\x80\x99u"}, false, true, "Istruzioni per l'u", ""},  // typographic: plain
      {{"--comp", "Zo"}, false, true, "Zo", ""},  // a long option by its start
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.Args) line += " [" + a + "]";
    SCOPED_TRACE(line);
    Parsed p = Read(c.Args);
    EXPECT_TRUE(p.Ok) << p.Why;
    EXPECT_EQ(p.Print, c.Print);
    EXPECT_EQ(p.Complete, c.Complete);
    if (c.Complete) {
      EXPECT_EQ(p.Prefix, c.Prefix);
    }
    EXPECT_EQ(p.Title, c.Title);
  }
}

}  // namespace
