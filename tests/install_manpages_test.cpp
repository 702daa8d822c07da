// The manual pages as man renders them from the source tree: no warning under a plain ASCII locale
// nor under UTF-8, and the examples that show characters beyond ASCII still say what they show
// when the terminal has only ASCII.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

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
  ASSERT_NE(Output("command -v man"), "") << "man is missing (make deps-test installs man-db)";
  for (const char* lang : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(lang);
    std::string env = std::string("LC_ALL= LANG=") + lang + " MANWIDTH=80 ";
    EXPECT_EQ(Output(Pages + env + "man -l man/*.[15] 2>&1 >/dev/null"), "");
  }
}

TEST(ManualPages, ExamplesKeepTheirMeaningInAscii) {
  std::string page = Squeezed(Output(Pages + "LC_ALL= LANG=C MANWIDTH=200 man -l man/vagapedia-source.5 2>/dev/null"));
  for (const char* part : {
           "(\"caffe\" would read \"caff<Phi>\"): give --encoding cp1252, latin1 or cp437",
           "(here \"caffe\" with a grave accent on the e)",
           "(here a capital E with a grave accent, U+00C8)",
           "(U+25D9, U+266A and U+2192: a white",
           "a quaver and a right arrow)",
           "(E' for E with a grave accent)",
           "EUR for the euro sign",
           "(a tab as a white circle, U+25CB)",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  std::string dump = Output(Pages + "LC_ALL= LANG=C MANWIDTH=200 man -l man/vagapedia-dump.1 2>/dev/null");
  EXPECT_NE(dump.find("vagapedia-dump -g /usr/share/vagapedia check"), std::string::npos) << dump;
}

}  // namespace
