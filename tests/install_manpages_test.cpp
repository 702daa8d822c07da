// The manual pages as man renders them from the source tree: no warning under a plain ASCII locale
// nor under UTF-8, and the examples that show characters beyond ASCII still say what they show
// when the terminal has only ASCII.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include "tests/support/command.h"

namespace {


// The text with each run of blanks and line ends as one blank: man justifies and wraps its lines.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  return out;
}

const std::string Pages = "cd '" VAGA_SOURCE_DIR "' && ";

TEST(ManualPages, RenderWithoutAWarning) {
  ASSERT_NE(CommandOutput("command -v man"), "") << "man is missing (make deps-test installs man-db)";
  for (const char* lang : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(lang);
    std::string env = std::string("LC_ALL= LANG=") + lang + " MANWIDTH=80 ";
    EXPECT_EQ(CommandOutput(Pages + env + "man -l man/*.[15] 2>&1 >/dev/null"), "");
  }
}

// Every page: the version in its header, every page of the system named in the section it is
// installed in, the search index among its files when it has a FILES section, and man's own
// warnings quiet.
TEST(ManualPages, HeadersCrossReferencesAndFiles) {
  const std::string sections[][2] = {{"vagapedia", "1"}, {"vagapedia\\-builder", "1"}, {"vagapedia\\-dump", "1"},
                                     {"vagapedia\\-source", "5"}};
  for (const char* page : {"vagapedia.1", "vagapedia-builder.1", "vagapedia-dump.1", "vagapedia-source.5"}) {
    SCOPED_TRACE(page);
    std::string text = CommandOutput(Pages + "cat man/" + page);
    std::string head = text.substr(0, text.find('\n'));
    EXPECT_NE(head.find("\"Vagapedia " VAGA_VERSION "\""), std::string::npos) << head;
    for (const auto& [name, section] : sections)
      for (size_t at = text.find(".BR " + name + " ("); at != std::string::npos; at = text.find(".BR " + name + " (", at + 1))
        EXPECT_EQ(text.substr(at + 6 + name.size(), 2), section + ")") << text.substr(at, 40);
    // A page of ours with its hyphen written plain would pass the test above unseen.
    EXPECT_EQ(text.find(".BR vagapedia-"), std::string::npos);
    size_t files = text.find(".SH FILES");
    if (files != std::string::npos) {
      EXPECT_NE(text.find("VAGA.FTS", files), std::string::npos);
    }
  }
  EXPECT_EQ(CommandOutput(Pages + "LC_ALL= LANG=C.UTF-8 MANWIDTH=80 man --warnings -l man/*.[15] 2>&1 >/dev/null"), "");
}

TEST(ManualPages, ExamplesKeepTheirMeaningInAscii) {
  std::string page = Squeezed(CommandOutput(Pages + "LC_ALL= LANG=C MANWIDTH=200 man -l man/vagapedia-source.5 2>/dev/null"));
  for (const char* part : {
           "(\"caffe\" would read \"caff<Phi>\" as code page 437): give --encoding latin1",
           "(here \"caffe\" with a grave accent on the e)",
           "(here a capital E with a grave accent, U+00C8)",
           "(U+25D9, U+266A and U+2192: a white",
           "a quaver and a right arrow)",
           "(E' for E with a grave accent)",
           "EUR for the euro sign",
           "(a tab as a white circle, U+25CB)",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  std::string dump = CommandOutput(Pages + "LC_ALL= LANG=C MANWIDTH=200 man -l man/vagapedia-dump.1 2>/dev/null");
  EXPECT_NE(dump.find("vagapedia-dump -g /usr/share/vagapedia check"), std::string::npos) << dump;
}

}  // namespace
