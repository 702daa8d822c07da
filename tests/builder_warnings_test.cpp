// The builder's findings for the author, run as a binary: each source with every finding it must
// give, in source order, as a compiler gives them (line:column, warning or error), the summary line
// after them, standard output exactly the console lines and the exit code; a source that must not
// warn gives an empty standard error. Then the run that fails, which still says everything, and
// the options -q and --strict.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/warnings.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/text.h"
#include "viewer/browser/lookup.h"

namespace {

// Lines 1 to 9 of every case: the three fallback entries, so that only the case itself may warn.
const std::string Fallbacks = "z\n@Zorn\n\no\n@Ondessa\n\ns\n@Spazzolino da denti\n\n";
const std::string FallbacksAdded = "Zorn added.\nOndessa added.\nSpazzolino da denti added.\n";
const std::string Trouble = "Having trouble converting source file.\nPlease check the input grammar. \n";

std::string At(int line, int column, const char* kind, const std::string& text) {
  return "VAGA.TXT:" + std::to_string(line) + ":" + std::to_string(column) + ": " + kind + ": " + text + "\n";
}
std::string W(int line, int column, const std::string& text) { return At(line, column, "warning", text); }
std::string E(int line, int column, const std::string& text) { return At(line, column, "error", text); }
std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
// The summary of a build that ended well, and of one that failed.
std::string Warned(int n) { return "VAGA.TXT: " + Counted(n, "warning", "warnings") + "\n"; }
std::string Failed(int errors, int warnings = 0) {
  return "VAGA.TXT: the build failed: " + Counted(errors, "error", "errors") +
         ", the archive in this folder is unchanged" +
         (warnings > 0 ? "; " + Counted(warnings, "warning", "warnings") : "") + "\n";
}

const std::string EndsOnATitle =
    "the source ends on a title line; add a blank line after it (the builder never reads the last line)";

struct Case {
  const char* Name;
  std::string Source;   // after the fallbacks, from line 10 (the whole source when Whole)
  std::string Console;  // standard output after the fallbacks' lines
  std::string Errors;   // standard error, exactly
  int Code = 0;
  std::string Args = "";
  bool Whole = false;  // Source is the whole file, the fallbacks not before it
};

std::vector<Case> Cases() {
  std::string x75 = Repeat("x", 75), t74 = Repeat("T", 74);
  const std::string spaces = " spaces; they are part of the title";
  const std::string lone = "\"@\" alone is not a title line (the title follows the \"@\"): it is stored as a line of text "
                           "and the entry runs on into the next one";
  const std::string hash = "\"#\" alone is not a reference (the title follows the \"#\"): it is stored as the text \"#\"";
  const std::string feed = "a line of a form feed alone ends the entry when read: the lines after it are not shown";
  return {
      // Lines and titles cut to the line buffer, at the first character cut; comment lines are
      // dropped whole and never warn.
      {"line_of_76_characters", x75 + "y\n@A\n\n", "A added.\n4\n",
       W(10, 76, "line longer than 75 characters, cut to \"" + x75 + "\"") + Warned(1)},
      {"line_of_75_characters_and_long_comment", x75 + "\n{" + Repeat("c", 100) + "\n@A\n\n", "A added.\n4\n", ""},
      {"title_of_75_characters", "a\n@" + t74 + "U\n\n", t74 + " added.\n4\n",
       W(11, 76, "title longer than 74 characters, cut to \"" + t74 + "\"") + Warned(1)},
      {"title_of_74_characters", "a\n@" + t74 + "\n\n", t74 + " added.\n4\n", ""},

      // References that name no title, at the title's first character: with the closest title when
      // one is near.
      {"references_that_name_no_title",
       "#Nessuno\n#zorn\n#Zorn \n#Zorm\n#Zon\n#Zoorn\n#CAFFÉ\n#Caffè\n#Nessuno\n@A\n\nx\n@Caffé\n\n",
       "A added.\nCaffé added.\n5\n",
       W(10, 2, "reference \"Nessuno\" names no title of the guide") +
           W(11, 2, "reference \"zorn\" names no title of the guide; the closest is \"Zorn\"") +
           W(12, 2, "reference \"Zorn \" names no title of the guide; the closest is \"Zorn\"") +
           W(13, 2, "reference \"Zorm\" names no title of the guide; the closest is \"Zorn\"") +
           W(14, 2, "reference \"Zon\" names no title of the guide; the closest is \"Zorn\"") +
           W(15, 2, "reference \"Zoorn\" names no title of the guide; the closest is \"Zorn\"") +
           W(16, 2, "reference \"CAFFÉ\" names no title of the guide; the closest is \"Caffé\"") +
           W(17, 2, "reference \"Caffè\" names no title of the guide; the closest is \"Caffé\"") +
           W(18, 2, "reference \"Nessuno\" names no title of the guide") + Warned(9)},
      // A title's inner quotes are escaped in a message, its ends visible.
      {"reference_with_quotes", "#Il \"Limite\"\n@Il \"Limiti\"\n\n", "Il \"Limiti\" added.\n4\n",
       W(10, 2, "reference \"Il \\\"Limite\\\"\" names no title of the guide; the closest is \"Il \\\"Limiti\\\"\"") +
           Warned(1)},
      // A lone "#" is text, not a reference that names no title: it has a warning of its own.
      {"references_back_forward_and_a_lone_hash", "#Zorn\n#Dopo\n#\n#Spazzolino da denti\n@A\n\nd\n@Dopo\n\n",
       "A added.\nDopo added.\n5\n", W(12, 1, hash) + Warned(1)},
      {"near_titles_the_closest_first", "#Cas\n@Casa\n@Case\n@cas\n\n", "Casa added.\nCase added.\ncas added.\n4\n",
       W(10, 2, "reference \"Cas\" names no title of the guide; the closest is \"cas\"") + Warned(1)},

      // Titles already used: the console's "Trouble on" line, and where the title was first used.
      {"title_used_again", "a\n@Uno\n\nb\n@Due\n@Uno\n\nc\n@Uno\n@Uno\n\n",
       "Uno added.\nDue added.\nTrouble on Uno\nTrouble on Uno\nTrouble on Uno\n6\n",
       W(15, 2, "title \"Uno\" is already used at line 11; it is not stored again") +
           W(18, 2, "title \"Uno\" is already used at line 11; it is not stored again") +
           W(19, 2, "title \"Uno\" is already used at line 11; it is not stored again") + Warned(3)},
      {"titles_that_differ_in_case", "a\n@Uno\n@uno\n@UNO\n\n", "Uno added.\nuno added.\nUNO added.\n4\n", ""},

      // Spaces around a title are part of its key: the first space that counts.
      {"titles_with_outer_spaces", "a\n@ Uno\n@Due \n@ Tre \n@ \n\n",
       " Uno added.\nDue  added.\n Tre  added.\n  added.\n4\n",
       W(11, 2, "title \" Uno\" has leading" + spaces) + W(12, 5, "title \"Due \" has trailing" + spaces) +
           W(13, 2, "title \" Tre \" has leading and trailing" + spaces) +
           W(14, 2, "title \" \" has leading and trailing" + spaces) + Warned(4)},
      {"title_with_inner_spaces", "a\n@Uno due tre\n\n", "Uno due tre added.\n4\n", ""},

      // Control characters as written (the glyphs a UTF-8 source writes are not controls).
      {"control_characters", "a\tb\n\x01x\n@T\x1B\n\n", "T\xE2\x86\x90 added.\n4\n",
       W(10, 2, "a tab, which the viewer shows as '○'") +
           W(11, 1, "control character U+0001, which the viewer shows as '☺'") +
           W(12, 3, "control character U+001B, which the viewer shows as '←'") + Warned(3)},
      {"glyphs_and_a_tab_past_the_cut", "○ ☺ ←\n" + x75 + "\t\n@T\n\n", "T added.\n4\n",
       W(11, 76, "line longer than 75 characters, cut to \"" + x75 + "\"") + Warned(1)},

      // A form feed alone ends the entry when the viewer reads it.
      {"form_feed_alone", "a\n\f\nb\n@T\n\n♀\n@U\n\n", "T added.\nU added.\n5\n",
       W(11, 1, feed) + W(15, 1, feed) + Warned(2)},
      {"form_feed_with_more", "\fa\n♀♀\n@T\n\n", "T added.\n4\n",
       W(10, 1, "control character U+000C, which the viewer shows as '♀'") + Warned(1)},
      {"at_sign_alone", "a\n@\nb\n@Voce\n\n", "Voce added.\n4\n", W(11, 1, lone) + Warned(1)},

      // Typographic quotes, dashes and the ellipsis are stored in their plain form, each place
      // said; the cut at 75 counts the plain form (the ellipsis is three characters).
      {"typographic_characters", "L’uomo “vero” – sì…\n‘a’ ‚b′ „c″ ‒ — −\n@L’uomo\n\n",
       "L'uomo added.\n4\n",
       W(10, 2, "'’' written as \"'\"") + W(10, 8, "'“' written as \"\\\"\"") + W(10, 13, "'”' written as \"\\\"\"") +
           W(10, 15, "'–' written as \"-\"") + W(10, 19, "'…' written as \"...\"") +
           W(11, 1, "'‘' written as \"'\"") + W(11, 3, "'’' written as \"'\"") + W(11, 5, "'‚' written as \"'\"") +
           W(11, 7, "'′' written as \"'\"") + W(11, 9, "'„' written as \"\\\"\"") +
           W(11, 11, "'″' written as \"\\\"\"") + W(11, 13, "'‒' written as \"-\"") +
           W(11, 15, "'—' written as \"-\"") + W(11, 17, "'−' written as \"-\"") +
           W(12, 3, "'’' written as \"'\"") + Warned(15)},
      {"ellipsis_at_the_cut", Repeat("x", 73) + "…\n@T\n\n", "T added.\n4\n",
       W(10, 74, "line longer than 75 characters, cut to \"" + Repeat("x", 73) + "..\"") +
           W(10, 74, "'…' written as \"...\"") + Warned(2)},

      // Windows-1252 and Latin-1 misread: refused, the suggestion by the bytes, the first place of
      // the byte that gave it away; nothing on standard output.
      {"euro_in_windows_1252", "Prezzo 1,50 \x80\n@Voce\n\n", "",
       E(10, 13,
         "this looks like Windows-1252 (\"€\" would read \"Ç\" as code page 437): give --encoding cp1252, or "
         "--encoding cp437 if it is code page 437") +
           Failed(1),
       1},
      {"pound_in_latin_1", "Costa 5 \xA3 al chilo.\n@Voce\n\n", "",
       E(10, 9,
         "this looks like Latin-1 (\"£\" would read \"ú\" as code page 437): give --encoding latin1, or --encoding "
         "cp437 if it is code page 437") +
           Failed(1),
       1},
      {"degrees_the_first_one", "Al 1\xB0 piano fa 20\xB0" "C.\n@Voce\n\n", "",
       E(10, 5,
         "this looks like Latin-1 (\"1°\" would read \"1░\" as code page 437): give --encoding latin1, or --encoding "
         "cp437 if it is code page 437") +
           Failed(1),
       1},
      // A control character in a message is written as its code.
      {"windows_dash_read_as_latin_1", "Uno \x96 due\n@Voce\n\n", "",
       E(10, 5,
         "U+0096 has no form in code page 437; a sign of Windows-1252 read as Latin-1: give --encoding cp1252") +
           Failed(1),
       1, "--encoding latin1"},
      {"windows_1252_named", "Uno \x96 due \x85\n@Voce\n\n", "Voce added.\n4\n",
       W(10, 5, "'–' written as \"-\"") + W(10, 11, "'…' written as \"...\"") + Warned(2), 0, "--encoding cp1252"},

      // The last line is never converted.
      {"last_line_a_second_title", "a\n@T\n@U", "T added.\n4\n",
       W(12, 1,
         "the source ends on a title line: the title \"U\" is not stored; add a blank line after it (the builder "
         "never reads the last line)") +
           Warned(1)},
      {"last_line_a_body_line", "a\n@T\n\nb", "T added.\n4\n",
       W(13, 1, "the last line is never read into the guide: the line \"b\" is not stored; end the source with a blank line") +
           Warned(1)},
      {"last_line_blank_or_a_comment", "a\n@T\n\n{ fine", "T added.\n4\n", ""},
      // The editor's end of a file: the last entry's only title is the last line. The build fails
      // there, and the same run says everything else.
      {"editor_saved_end", "a\t\n#Zorm\n@Voce\n@Voce\n\n#\nx\n@Ultima\n", "Voce added.\nTrouble on Voce\n" + Trouble,
       W(10, 2, "a tab, which the viewer shows as '○'") +
           W(11, 2, "reference \"Zorm\" names no title of the guide; the closest is \"Zorn\"") +
           W(13, 2, "title \"Voce\" is already used at line 12; it is not stored again") + W(15, 1, hash) +
           E(17, 1, EndsOnATitle) + Failed(1, 4),
       1},
      {"text_without_a_title_at_the_end", "testo\nancora\n\n", Trouble,
       E(12, 1,
         "the source ends where a title line (\"@\" and the title) was expected after the text begun at line 10") +
           Failed(1),
       1},

      // The guide as a whole, after every positioned finding.
      {"no_fallback_entries", "x\n@Zorn\n\n#Zorm\n@Altro\n\n", "Zorn added.\nAltro added.\n2\n",
       W(4, 2, "reference \"Zorm\" names no title of the guide; the closest is \"Zorn\"") +
           "VAGA.TXT: warning: no entry under \"Ondessa\", \"Spazzolino da denti\", which the viewer shows for a "
           "title it cannot find\n" +
           Warned(2),
       0, "", true},
      {"empty_source", "", "0\n",
       "VAGA.TXT: warning: the source holds no entry: the guide built from it is empty\n"
       "VAGA.TXT: warning: no entry under \"Zorn\", \"Ondessa\", \"Spazzolino da denti\", which the viewer shows for a "
       "title it cannot find\n" +
           Warned(2),
       0, "", true},
  };
}

TEST(AuthorFindings, EachSourceGivesItsFindingsInSourceOrder) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::string dir = FreshDirectory(c.Name);
    SetFileBytes(dir + "/VAGA.TXT", (c.Whole ? "" : Fallbacks) + c.Source);
    ProgramRun run = RunProgramIn(dir, "builder", c.Args);
    EXPECT_EQ(run.ExitCode, c.Code);
    std::string console = c.Whole || (c.Code != 0 && c.Console.empty()) ? c.Console : FallbacksAdded + c.Console;
    EXPECT_EQ(run.Output, console);
    EXPECT_EQ(run.Errors, c.Errors);
  }
}

// The stored lines of the typographic case: the plain forms, cut at 75 after them.
TEST(AuthorFindings, TypographicCharactersAreStoredInTheirPlainForm) {
  std::string dir = FreshDirectory("typographic_stored");
  SetFileBytes(dir + "/VAGA.TXT", "L’uomo “vero” – sì…\n" + Repeat("x", 73) + "…\n@T\n\n" + Fallbacks);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  EXPECT_EQ(StoredLines(dir), (std::vector<std::string>{"L'uomo \"vero\" - s\x8D...", Repeat("x", 73) + "..", "\f",
                                                         "z", "\f", "o", "\f", "s", "\f"}));
}

std::vector<std::pair<std::string, std::string>> FolderBytes(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files.emplace_back(e.path().filename().string(),
                       e.is_regular_file() ? FileBytes(e.path().string()) : std::string("(not a file)"));
  std::sort(files.begin(), files.end());
  return files;
}

// The editor's end of a file fails the build (the archive that was there stays); one blank line
// more and the same source builds.
TEST(AuthorFindings, TheEditorSavedSourceFailsAndBuildsWithABlankLineAdded) {
  std::string dir = FreshDirectory("editor_saved");
  SetFileBytes(dir + "/VAGA.TXT", "x\n@Vecchio\n\n" + Fallbacks);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  const std::string source = "z\n#Zorm\n@Zorn\n\no\n@Ondessa\n\ns\n@Spazzolino da denti\n";
  SetFileBytes(dir + "/VAGA.TXT", source);
  auto before = FolderBytes(dir);
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, "Zorn added.\nOndessa added.\n" + Trouble);
  EXPECT_EQ(run.Errors, W(2, 2, "reference \"Zorm\" names no title of the guide; the closest is \"Zorn\"") +
                            E(9, 1, EndsOnATitle) +
                            "VAGA.TXT: warning: no entry under \"Spazzolino da denti\", which the viewer shows for a "
                            "title it cannot find\n" +
                            Failed(1, 2));
  EXPECT_EQ(FolderBytes(dir), before) << "the archive that was there stays";

  SetFileBytes(dir + "/VAGA.TXT", source + "\n");
  run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, FallbacksAdded + "3\n");
  EXPECT_EQ(run.Errors, W(2, 2, "reference \"Zorm\" names no title of the guide; the closest is \"Zorn\"") + Warned(1));
}

// --strict: one warning fails the build, nothing lands, the summary says how many failed it; a clean
// source builds as without it. -q: no "added." line, the rest of standard output as ever.
TEST(AuthorFindings, StrictFailsOnAWarningAndQuietLeavesOutTheAddedLines) {
  std::string dir = FreshDirectory("strict");
  SetFileBytes(dir + "/VAGA.TXT", "x\n@Vecchio\n\n" + Fallbacks);
  ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
  SetFileBytes(dir + "/VAGA.TXT", Fallbacks + "a\t\n@Nuovo\n\n");
  auto before = FolderBytes(dir);
  for (const char* args : {"--strict", "-q --strict", "--strict --no-search-index"}) {
    SCOPED_TRACE(args);
    ProgramRun run = RunProgramIn(dir, "builder", args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Errors, W(10, 2, "a tab, which the viewer shows as '○'") +
                              "VAGA.TXT: the build failed: 1 warning with --strict, the archive in this folder is "
                              "unchanged\n");
    EXPECT_EQ(FolderBytes(dir), before) << "byte for byte, nothing of the attempt left";
  }

  ProgramRun quiet = RunProgramIn(dir, "builder", "-q");
  EXPECT_EQ(quiet.ExitCode, 0);
  EXPECT_EQ(quiet.Output, "4\n");
  EXPECT_EQ(quiet.Errors, W(10, 2, "a tab, which the viewer shows as '○'") + Warned(1));
  EXPECT_EQ(StoredLines(dir), (std::vector<std::string>{"z", "\f", "o", "\f", "s", "\f", "a\t", "\f"}));

  SetFileBytes(dir + "/VAGA.TXT", Fallbacks + "a\n@Nuovo\n@Nuovo\n\n");
  ProgramRun kept = RunProgramIn(dir, "builder", "--quiet --strict");
  EXPECT_EQ(kept.ExitCode, 1);
  EXPECT_EQ(kept.Output, "Trouble on Nuovo\n4\n") << "-q keeps every other line of standard output";

  SetFileBytes(dir + "/VAGA.TXT", Fallbacks + "a\n@Nuovo\n\n");
  ProgramRun clean = RunProgramIn(dir, "builder", "--strict");
  EXPECT_EQ(clean.ExitCode, 0);
  EXPECT_EQ(clean.Output, FallbacksAdded + "Nuovo added.\n4\n");
  EXPECT_EQ(clean.Errors, "") << "a clean build says nothing on standard error";
}

// References past what one run of the sort aside holds (1 MB of titles): sorted in runs, merged
// back, each missing one found at its line and none that is there.
TEST(AuthorFindings, ManyReferencesAreCheckedInRunsSetAside) {
  const std::string stored(70, 'L'), near = std::string(69, 'L') + "M";
  std::string source = Fallbacks;
  const int count = 20000;
  for (int i = 0; i < count; i++) source += "#" + (i == 5 || i == 15000 ? near : stored) + "\n";
  source += "@" + stored + "\n\n";
  std::string dir = FreshDirectory("many_references");
  SetFileBytes(dir + "/VAGA.TXT", source);
  ProgramRun run = RunProgramIn(dir, "builder", "-q --no-search-index");
  EXPECT_EQ(run.ExitCode, 0);
  const std::string note = "reference \"" + near + "\" names no title of the guide; the closest is \"" + stored + "\"";
  EXPECT_EQ(run.Errors, W(15, 2, note) + W(15010, 2, note) + Warned(2));
}

// The small guide the README shows an author builds cleanly.
TEST(AuthorFindings, TheReadmeExampleBuildsWithoutAWarning) {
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

}  // namespace
