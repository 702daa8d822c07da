// The builder's reading of its source, run as a binary: a UTF-8 source and its code page 437 form
// give the same three files, byte for byte (the shipped guide among them); which sources count as
// UTF-8; and a character that code page 437 cannot hold, reported with its line and column, stops
// the build with exit code 1 before any file is touched.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/text.h"

namespace {

const char* const ArchiveFiles[3] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"};
const std::string T = "\f";  // a terminator in the expected line lists

ProgramRun BuildIn(const std::string& dir, const std::string& source) {
  FreshDirectory(dir);
  SetFileBytes(dir + "/VAGA.TXT", source);
  return RunProgramIn(dir, "builder");
}

// Builds both forms in directories of their own; the console, the warnings and the three files must
// be the same. The code page 437 form goes the way every source went before UTF-8 was read, and
// builder_convert_test pins that way's bytes.
void ExpectSameArchive(const std::string& name, const std::string& utf8, const std::string& cp437,
                       bool sameWarnings = true) {
  SCOPED_TRACE(name);
  ProgramRun a = BuildIn(name + "_utf8", utf8), b = BuildIn(name + "_cp437", cp437);
  EXPECT_EQ(a.ExitCode, 0) << a.Errors;
  EXPECT_EQ(b.ExitCode, 0) << b.Errors;
  EXPECT_EQ(a.Output, b.Output);
  if (sameWarnings) {
    EXPECT_EQ(a.Errors, b.Errors);
  }
  for (const char* f : ArchiveFiles) {
    std::string ours = FileBytes(name + "_utf8/" + f);
    EXPECT_FALSE(ours.empty()) << f;
    EXPECT_EQ(ours, FileBytes(name + "_cp437/" + f)) << f;
  }
}

struct Pair {
  const char* Name;
  std::string Utf8, Cp437;
  bool SameWarnings = true;
};

// Every pair ends with the three fallback entries, so that only the case itself may warn.
const std::string Fallbacks = "z\n@Zorn\n\no\n@Ondessa\n\ns\n@Spazzolino da denti\n\n";
const std::string FallbacksCrLf = "z\r\n@Zorn\r\n\r\no\r\n@Ondessa\r\n\r\ns\r\n@Spazzolino da denti\r\n\r\n";

std::vector<Pair> Pairs() {
  std::string accentsUtf8 = "Il caffè è più buono.\n#Città\n@Caffè\n@Perché\n\nLa città.\n#Caffè\n@Città\n\n";
  std::string accents437 =
      "Il caff\x8A \x8A pi\x97 buono.\r\n#Citt\x85\r\n@Caff\x8A\r\n@Perch\x82\r\n\r\n"
      "La citt\x85.\r\n#Caff\x8A\r\n@Citt\x85\r\n\r\n";
  std::string crlf = accentsUtf8;
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  return {
      {"accents_lf_against_cr_lf", accentsUtf8 + Fallbacks, accents437 + FallbacksCrLf},
      {"byte_order_mark_and_cr_lf", "\xEF\xBB\xBF" + crlf + Fallbacks, accents437 + FallbacksCrLf},
      {"box_drawing_and_signs", "─────\n╔═╗ ░▒▓ ½ ¼ ± ° ² · ■\n@Simboli\n\n" + Fallbacks,
       "\xC4\xC4\xC4\xC4\xC4\n\xC9\xCD\xBB \xB0\xB1\xB2 \xAB \xAC \xF1 \xF8 \xFD \xFA \xFE\n@Simboli\n\n" + Fallbacks},
      {"latin_letters_and_no_break_space", "¿ñÑ«» ÇüÄÅÉ\xC2\xA0ÿ\n@¡Olé!\n\n" + Fallbacks,
       "\xA8\xA4\xA5\xAE\xAF \x80\x81\x8E\x8F\x90\xFF\x98\n@\xADOl\x82!\n\n" + Fallbacks},
      // Greek beta, micro, Ohm and the like are drawn with one glyph each: written either way they
      // give that byte.
      {"greek_letters_and_their_twins", "αßΓπΣσµτ β μ Ω Ω ∑ ∅\n@Greco\n\n" + Fallbacks,
       "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7 \xE1 \xE6 \xEA \xEA \xE4 \xED\n@Greco\n\n" + Fallbacks},
      // The glyphs of control bytes become those bytes (a form feed among them); only the code page
      // 437 form warns about its control characters, which the UTF-8 one does not hold.
      {"pc_glyphs_of_control_bytes", "☺ ♥ ♀x ○ ⌂ ▲\n@☺\n\n" + Fallbacks,
       "\x01 \x03 \x0Cx \x09 \x7F \x1E\n@\x01\n\n" + Fallbacks, false},
      // The 75-character cut counts code page 437 characters, not UTF-8 bytes.
      {"cut_at_75_characters",
       Repeat("è", 75) + "\n" + Repeat("à", 76) + "\n@" + Repeat("ù", 74) + "\n@" + Repeat("é", 80) + "\n\n" +
           Fallbacks,
       Repeat("\x8A", 75) + "\n" + Repeat("\x85", 76) + "\n@" + Repeat("\x97", 74) + "\n@" + Repeat("\x82", 80) +
           "\n\n" + Fallbacks},
      {"carriage_returns_and_ctrl_z",
       "Però\r@Però\r\r" + Fallbacks +
           "\x1A"
           "dopo è\r@Dopo\r\r",
       "Per\x95\r@Per\x95\r\r" + Fallbacks +
           "\x1A"
           "dopo \x8A\r@Dopo\r\r"},
      // A source with faults gives the same warnings, columns included, in both forms.
      {"faults_warn_alike",
       "Città\t\n" + Repeat("ò", 80) + "\n#Citta\n@ Città\n@Città\n\nx\n@Città\n\n" + Fallbacks + "è",
       "Citt\x85\t\n" + Repeat("\x95", 80) + "\n#Citta\n@ Citt\x85\n@Citt\x85\n\nx\n@Citt\x85\n\n" + Fallbacks +
           "\x8A"},
  };
}

TEST(SourceEncodings, Utf8AndCp437FormsGiveTheSameArchive) {
  for (const Pair& p : Pairs()) ExpectSameArchive(p.Name, p.Utf8, p.Cp437, p.SameWarnings);
}

// The faults of the last pair do warn (so the equality above compares something).
TEST(SourceEncodings, FaultsOfTheLastPairWarn) {
  ProgramRun run = BuildIn("faults", Pairs().back().Utf8);
  EXPECT_NE(run.Errors.find("VAGA.TXT:1:6: warning: a tab, which the viewer shows as '○'"), std::string::npos)
      << run.Errors;
  EXPECT_NE(run.Errors.find("VAGA.TXT:2:76: warning: line longer than 75 characters"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("VAGA.TXT:8:2: warning: title \"Città\" is already used at line 5"), std::string::npos)
      << run.Errors;
}

// The code page 437 form of a UTF-8 text through the system's own converter, with CR LF line ends.
std::string SystemCp437CrLf(const std::string& utf8) {
  iconv_t cd = iconv_open("CP437", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  char* op = out.data();
  size_t il = utf8.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &in, &il, &op, &ol), static_cast<size_t>(-1)) << "at byte " << utf8.size() - il;
  out.resize(out.size() - ol);
  iconv_close(cd);
  std::string crlf;
  for (char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

TEST(SourceEncodings, ShippedGuideInUtf8AndInCp437GivesTheSameArchive) {
  std::string utf8 = FileBytes(VAGA_SOURCE_DIR "/data/vaga.txt");
  ASSERT_GT(utf8.size(), 50000u);
  ExpectSameArchive("shipped", utf8, SystemCp437CrLf(utf8));
  for (const char* f : ArchiveFiles)
    EXPECT_EQ(FileBytes(std::string("shipped_utf8/") + f), FileBytes(std::string(VAGA_ARCHIVE_DIR "/") + f)) << f;
}

// Which sources are UTF-8: valid UTF-8 with a character of two bytes or more, or a byte order mark
// first. Anything else is code page 437, byte for byte, even when most of it was UTF-8: box
// drawing in code page 437 ("═╗" is CD BB) holds valid pairs of UTF-8 by chance.
struct Decision {
  const char* Name;
  std::string Source;
  std::vector<std::string> Lines;
};

std::vector<Decision> Decisions() {
  return {
      {"ascii_alone_is_read_as_it_is", "abc\n@T\n\n", {"abc", T}},
      {"two_bytes_that_make_one_letter", "\xC3\xA8\n@T\n\n", {"\x8A", T}},
      {"one_stray_byte_makes_it_cp437", "\xC3\xA8 \x8A\n@T\n\n", {"\xC3\xA8 \x8A", T}},
      {"box_drawing_with_a_pair_that_is_utf8",
       "\xC9\xCD\xCD\xBB\n\xBA  \xBA\n@T\n\n",
       {"\xC9\xCD\xCD\xBB", "\xBA  \xBA", T}},
      {"mark_then_ascii",
       "\xEF\xBB\xBF"
       "abc\n@T\n\n",
       {"abc", T}},
      {"mark_then_a_stray_byte",
       "\xEF\xBB\xBF"
       "abc\x8A\n@T\n\n",
       {"\xEF\xBB\xBF"
        "abc\x8A",
        T}},
      {"surrogate_is_not_utf8", "x\n\xC3\xA8\xED\xA0\x80\n@T\n\n", {"x", "\xC3\xA8\xED\xA0\x80", T}},
      {"overlong_form_is_not_utf8", "\xC3\xA8\xC0\xAF\n@T\n\n", {"\xC3\xA8\xC0\xAF", T}},
      {"beyond_u10ffff_is_not_utf8", "\xC3\xA8\xF4\x90\x80\x80\n@T\n\n", {"\xC3\xA8\xF4\x90\x80\x80", T}},
      {"character_cut_short_at_the_end", "\xC3\xA8\r\n@T\r\n\r\n{\xC3", {"\xC3\xA8", T}},
  };
}

TEST(SourceEncodings, WhichSourcesAreUtf8) {
  for (const Decision& d : Decisions()) {
    SCOPED_TRACE(d.Name);
    ProgramRun run = BuildIn(d.Name, d.Source);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(StoredLines(d.Name), d.Lines);
  }
}

// Characters code page 437 cannot hold: each an error at its line and column (characters, by the
// text's line ends), all of them, then the summary; exit code 1, nothing on standard output, the
// archive in the folder untouched.
struct Refusal {
  const char* Name;
  std::string Source;
  std::string Errors;
};

// The summary line of a source refused with n errors.
std::string Refused(int n) {
  return "VAGA.TXT: the build failed: " + std::to_string(n) + (n == 1 ? " error" : " errors") +
         ", the archive in this folder is unchanged\n";
}

std::vector<Refusal> Refusals() {
  const std::string form = " has no form in code page 437";
  const std::string at = "VAGA.TXT:";
  std::string many;
  for (int i = 0; i < 25; i++) many += "riga " + std::to_string(i) + " €\n";
  many += "@T\n\n";
  std::string listed;  // every one, as a compiler lists them
  for (int i = 0; i < 25; i++)
    listed += at + std::to_string(i + 1) + ":" + std::to_string(i < 10 ? 8 : 9) + ": error: '€' (U+20AC)" + form +
              "; write EUR instead\n";
  return {
      {"at_the_start_of_a_line", "È la fine.\n@T\n\n",
       at + "1:1: error: 'È' (U+00C8)" + form + "; write E' instead\n" + Refused(1)},
      {"in_the_middle", "Città\nPrezzo: 5 € circa\n@T\n\n",
       at + "2:11: error: '€' (U+20AC)" + form + "; write EUR instead\n" + Refused(1)},
      {"at_the_75_character_edge", "à\n" + Repeat("à", 74) + "Ж\n@T\n\n",
       at + "2:75: error: 'Ж' (U+0416)" + form + "\n" + Refused(1)},
      // Past the cut the character is refused too; the cut at the same place comes after it.
      {"past_the_edge_too", Repeat("à", 75) + "Ж\n@T\n\n",
       at + "1:76: error: 'Ж' (U+0416)" + form + "\n" + at + "1:76: warning: line longer than 75 characters, cut to \"" +
           Repeat("à", 75) + "\"\n" + Refused(1).substr(0, Refused(1).size() - 1) + "; 1 warning\n"},
      {"after_cr_lf_cr_and_lf", "à\r\nb\rc\n\r\n€ x\n@T\n\n",
       at + "5:1: error: '€' (U+20AC)" + form + "; write EUR instead\n" + Refused(1)},
      {"in_a_title_after_a_mark",
       "\xEF\xBB\xBF"
       "x\n@Àncora\n\n",
       at + "2:2: error: 'À' (U+00C0)" + form + "; write A' instead\n" + Refused(1)},
      {"glyphs_whose_bytes_end_a_line_or_the_text", "è → ◙ ♪\n@T\n\n",
       at + "1:3: error: '→' (U+2192)" + form +
           "; write -> instead (its code page 437 byte would end the text)\n" + at + "1:5: error: '◙' (U+25D9)" +
           form + "; its code page 437 byte would end the line\n" + at + "1:7: error: '♪' (U+266A)" + form +
           "; its code page 437 byte would end the line\n" + Refused(3)},
      {"a_separate_accent_and_other_scripts", "caffe\xCC\x80 Ж 😀\n@T\n\n",
       at + "1:6: error: '\xCC\x80' (U+0300)" + form + "; write the letter and its accent as one character\n" + at +
           "1:8: error: 'Ж' (U+0416)" + form + "\n" + at + "1:10: error: '😀' (U+1F600)" + form + "\n" + Refused(3)},
      {"every_one_listed", many, listed + Refused(25)},
  };
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SourceEncodings, UnmappableCharactersStopTheBuildBeforeAnyFileIsTouched) {
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.Name);
    // Over an archive that is there, and in a folder that has none.
    std::string dir = FreshDirectory(std::string(r.Name));
    SetFileBytes(dir + "/VAGA.TXT", r.Source);
    SetFileBytes(dir + "/VAGA.STR", "old lines");
    SetFileBytes(dir + "/VAGA.DAT", "old data");
    SetFileBytes(dir + "/VAGA.IDX", "old index");
    ProgramRun run = RunProgramIn(dir, "builder");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.Errors, r.Errors);
    EXPECT_EQ(FileBytes(dir + "/VAGA.STR"), "old lines");
    EXPECT_EQ(FileBytes(dir + "/VAGA.DAT"), "old data");
    EXPECT_EQ(FileBytes(dir + "/VAGA.IDX"), "old index");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"VAGA.DAT", "VAGA.IDX", "VAGA.STR", "VAGA.TXT"}));

    std::string empty = FreshDirectory(std::string(r.Name) + "_first");
    SetFileBytes(empty + "/VAGA.TXT", r.Source);
    EXPECT_EQ(RunProgramIn(empty, "builder").ExitCode, 1);
    EXPECT_EQ(Names(empty), (std::vector<std::string>{"VAGA.TXT"}));
  }
}

}  // namespace
