// The builder's warnings for the author, run as a binary: each one with a source that provokes it
// and one that must not, the exact lines on standard error, while standard output keeps exactly
// the console lines and the exit code stays 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/warnings.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "viewer/browser/lookup.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Lines 1 to 9 of every case: the three fallback entries, so that only the case itself may warn.
const std::string Fallbacks = "z\n@Zorn\n\no\n@Ondessa\n\ns\n@Spazzolino da denti\n\n";
const std::string FallbacksAdded = "Zorn added.\nOndessa added.\nSpazzolino da denti added.\n";

std::string W(int line, const std::string& text) { return "VAGA.TXT:" + std::to_string(line) + ": " + text + "\n"; }

struct Case {
  const char* Name;
  std::string Source;   // after the fallbacks, from line 10
  std::string Console;  // after the fallbacks' lines, the count included
  std::string Errors;
};

std::vector<Case> Cases() {
  std::string x75 = Repeat("x", 75), t74 = Repeat("T", 74);
  const std::string spaces = " spaces; they are part of the title";
  return {
      // Lines and titles cut to the line buffer; comment lines are dropped whole and never warn.
      {"line_of_76_characters", x75 + "y\n@A\n\n", "A added.\n4\n",
       W(10, "line longer than 75 characters, cut to \"" + x75 + "\"")},
      {"line_of_75_characters_and_long_comment", x75 + "\n{" + Repeat("c", 100) + "\n@A\n\n", "A added.\n4\n", ""},
      {"title_of_75_characters", "a\n@" + t74 + "U\n\n", t74 + " added.\n4\n",
       W(11, "title longer than 74 characters, cut to \"" + t74 + "\"")},
      {"title_of_74_characters", "a\n@" + t74 + "\n\n", t74 + " added.\n4\n", ""},

      // References that name no title: with the closest title when one is near.
      {"references_that_name_no_title",
       "#Nessuno\n#zorn\n#Zorn \n#Zorm\n#Zon\n#Zoorn\n#CAFFÉ\n#Caffè\n#Nessuno\n@A\n\nx\n@Caffé\n\n",
       "A added.\nCaffé added.\n5\n",
       W(10, "reference \"Nessuno\" names no title of the guide") +
           W(11, "reference \"zorn\" names no title of the guide; the closest is \"Zorn\"") +
           W(12, "reference \"Zorn \" names no title of the guide; the closest is \"Zorn\"") +
           W(13, "reference \"Zorm\" names no title of the guide; the closest is \"Zorn\"") +
           W(14, "reference \"Zon\" names no title of the guide; the closest is \"Zorn\"") +
           W(15, "reference \"Zoorn\" names no title of the guide; the closest is \"Zorn\"") +
           W(16, "reference \"CAFFÉ\" names no title of the guide; the closest is \"Caffé\"") +
           W(17, "reference \"Caffè\" names no title of the guide; the closest is \"Caffé\"") +
           W(18, "reference \"Nessuno\" names no title of the guide")},
      // A lone "#" is text, not a reference that names no title: it has a warning of its own.
      {"references_back_forward_and_a_lone_hash", "#Zorn\n#Dopo\n#\n#Spazzolino da denti\n@A\n\nd\n@Dopo\n\n",
       "A added.\nDopo added.\n5\n",
       W(12, "\"#\" alone is not a reference (the title follows the \"#\"): it is stored as the text \"#\"")},
      {"near_titles_the_closest_first", "#Cas\n@Casa\n@Case\n@cas\n\n", "Casa added.\nCase added.\ncas added.\n4\n",
       W(10, "reference \"Cas\" names no title of the guide; the closest is \"cas\"")},

      // Titles already used: the console's "Trouble on" line, and where the title was first used.
      {"title_used_again", "a\n@Uno\n\nb\n@Due\n@Uno\n\nc\n@Uno\n@Uno\n\n",
       "Uno added.\nDue added.\nTrouble on Uno\nTrouble on Uno\nTrouble on Uno\n6\n",
       W(15, "title \"Uno\" is already used at line 11; it is not stored again") +
           W(18, "title \"Uno\" is already used at line 11; it is not stored again") +
           W(19, "title \"Uno\" is already used at line 11; it is not stored again")},
      {"titles_that_differ_in_case", "a\n@Uno\n@uno\n@UNO\n\n", "Uno added.\nuno added.\nUNO added.\n4\n", ""},

      // Spaces around a title are part of its key.
      {"titles_with_outer_spaces", "a\n@ Uno\n@Due \n@ Tre \n@ \n\n",
       " Uno added.\nDue  added.\n Tre  added.\n  added.\n4\n",
       W(11, "title \" Uno\" has leading" + spaces) + W(12, "title \"Due \" has trailing" + spaces) +
           W(13, "title \" Tre \" has leading and trailing" + spaces) +
           W(14, "title \" \" has leading and trailing" + spaces)},
      {"title_with_inner_spaces", "a\n@Uno due tre\n\n", "Uno due tre added.\n4\n", ""},

      // Control characters as written (the glyphs a UTF-8 source writes are not controls).
      {"control_characters", "a\tb\n\x01x\n@T\x1B\n\n", "T\xE2\x86\x90 added.\n4\n",
       W(10, "a tab at column 2; the viewer shows it as '○'") +
           W(11, "control character 01h at column 1; the viewer shows it as '☺'") +
           W(12, "control character 1Bh at column 3; the viewer shows it as '←'")},
      {"glyphs_and_a_tab_past_the_cut", "○ ☺ ←\n" + x75 + "\t\n@T\n\n", "T added.\n4\n",
       W(11, "line longer than 75 characters, cut to \"" + x75 + "\"")},

      // A form feed alone ends the entry when the viewer reads it.
      {"form_feed_alone", "a\n\f\nb\n@T\n\n♀\n@U\n\n", "T added.\nU added.\n5\n",
       W(11, "a line of a form feed alone ends the entry when read: the lines after it are not shown") +
           W(15, "a line of a form feed alone ends the entry when read: the lines after it are not shown")},
      {"form_feed_with_more", "\fa\n♀♀\n@T\n\n", "T added.\n4\n",
       W(10, "control character 0Ch at column 1; the viewer shows it as '♀'")},

      // The last line is never converted.
      {"last_line_a_second_title", "a\n@T\n@U", "T added.\n4\n",
       W(12,
         "the last line is never read into the guide: the title \"U\" is not stored; end the source with a blank "
         "line")},
      {"last_line_a_body_line", "a\n@T\n\nb", "T added.\n4\n",
       W(13,
         "the last line is never read into the guide: the line \"b\" is not stored; end the source with a blank line")},
      {"last_line_blank_or_a_comment", "a\n@T\n\n{ fine", "T added.\n4\n", ""},
  };
}

TEST(AuthorWarnings, EachWarningWithASourceThatProvokesItAndOneThatMustNot) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::string dir = FreshDirectory(c.Name);
    SetFileBytes(dir + "/VAGA.TXT", Fallbacks + c.Source);
    ProgramRun run = RunProgramIn(dir, "builder");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, FallbacksAdded + c.Console);
    EXPECT_EQ(run.Errors, c.Errors);
  }
}

TEST(AuthorWarnings, MissingFallbackEntriesAreNamed) {
  struct Fallback {
    std::string Source, Errors;
  };
  const std::string tail = ", which the viewer shows for a title it cannot find\n";
  for (const Fallback& f :
       std::vector<Fallback>{{"", "VAGA.TXT: the source holds no entry: the guide built from it is empty\n"
                                  "VAGA.TXT: no entry under \"Zorn\", \"Ondessa\", \"Spazzolino da denti\"" + tail},
                             {"z\n@Zorn\n\ns\n@Spazzolino da denti\n\n", "VAGA.TXT: no entry under \"Ondessa\"" + tail},
                             {Fallbacks, ""}}) {
    std::string dir = FreshDirectory("fallbacks");
    SetFileBytes(dir + "/VAGA.TXT", f.Source);
    ProgramRun run = RunProgramIn(dir, "builder");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Errors, f.Errors) << f.Source;
  }
}

// The small guide the README shows an author builds cleanly.
TEST(AuthorWarnings, TheReadmeExampleBuildsWithoutAWarning) {
  std::string readme = FileBytes(VAGA_SOURCE_DIR "/README.md");
  size_t section = readme.find("### The source format");
  ASSERT_NE(section, std::string::npos);
  size_t from = readme.find("```text\n", section);
  ASSERT_NE(from, std::string::npos);
  from += 8;
  size_t to = readme.find("```\n", from);
  ASSERT_NE(to, std::string::npos);
  std::string dir = FreshDirectory("readme");
  SetFileBytes(dir + "/VAGA.TXT", readme.substr(from, to - from));
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, "Zorn added.\nPianeta Zorn added.\nOndessa added.\nSpazzolino da denti added.\n3\n");
  EXPECT_EQ(run.Errors, "");
}

// A conversion that fails still gets the warnings about its lines, which say why.
TEST(AuthorWarnings, LineWarningsComeAlsoWhenTheConversionFails) {
  std::string dir = FreshDirectory("trouble");
  SetFileBytes(dir + "/VAGA.TXT", Fallbacks + "a\n@T");
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.Output, FallbacksAdded + "Having trouble converting source file.\nPlease check the input grammar. \n");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Errors,
      W(11,
        "the last line is never read into the guide: the title \"T\" is not stored; end the source with a blank line") +
          "builder: VAGA.TXT could not be converted; the archive in this folder is unchanged\n");
}

}  // namespace
