// The builder's encodings and the mistakes that must not pass silently, run as a binary over an
// archive that is there: Italian, German and French texts in code page 437, Latin-1 and
// Windows-1252 (with curly quotes, the euro sign and the ellipsis), with and without --encoding,
// each read right or refused, never built garbled; "@" and "#" alone, a Ctrl-Z in the middle, an
// empty source and a text without a title at the end. Each case: the exit code, standard error
// line for line (the place as file:line[:col]), and the archive afterwards: byte for byte the old
// one, or the new one holding the text as code page 437.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

// The archive and its search index.
const char* const ArchiveFiles[4] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"};

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
const std::string T = "\f";  // a terminator in the expected line lists

// The three fallback entries after every case's first entry, so that only the case warns.
const std::string Fallbacks = "z\n@Zorn\n\no\n@Ondessa\n\ns\n@Spazzolino da denti\n\n";
const std::vector<std::string> FallbackLines = {"z", T, "o", T, "s", T};

// A UTF-8 text in another encoding through the system's own converter.
std::string Encoded(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* op = out.data();
  size_t il = utf8.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &in, &il, &op, &ol), static_cast<size_t>(-1)) << encoding << " at byte " << utf8.size() - il;
  out.resize(out.size() - ol);
  iconv_close(cd);
  return out;
}

// Characters of a UTF-8 text.
long Chars(const std::string& utf8) {
  long n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

const std::string Italian = "Il caffè è più buono in città, perché sì.";
const std::string German = "Die Größe der Straße ist für Mädchen schön.";
const std::string French = "L'été à Noël, un garçon très âgé.";
// What Windows-1252 adds that code page 437 lacks.
const std::string Extras = " “5 €…”";

struct Case {
  std::string Name;
  std::string Source;            // VAGA.TXT
  std::string Args;              // of the builder
  int Code;
  std::string Errors;            // standard error, exactly
  std::vector<std::string> Lines;  // the new archive's lines; empty: the old archive stays
};

// The summary of a build that failed.
std::string Failed(int errors, int warnings = 0) {
  return "VAGA.TXT: the build failed: " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
         ", the archive in this folder is unchanged" +
         (warnings > 0 ? "; " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") : "") + "\n";
}

// A source refused as Windows-1252 (a byte 80h-9Fh in it) or Latin-1.
std::string Refused(const std::string& at, const std::string& as1252, const std::string& as437, bool windows) {
  return "VAGA.TXT:" + at + ": error: this looks like " + (windows ? "Windows-1252" : "Latin-1") + " (\"" + as1252 +
         "\" would read \"" + as437 + "\" as code page 437): give --encoding " + (windows ? "cp1252" : "latin1") +
         ", or --encoding cp437 if it is code page 437\n" + Failed(1);
}

std::string NoForm(long column, const std::string& ch, const char* code, const char* hint) {
  return "VAGA.TXT:1:" + std::to_string(column) + ": error: '" + ch + "' (" + code + ") has no form in code page 437; " +
         hint + "\n";
}
std::string Folded(long column, const std::string& ch, const std::string& plain) {
  return "VAGA.TXT:1:" + std::to_string(column) + ": warning: '" + ch + "' written as \"" + plain + "\"\n";
}

std::vector<Case> Cases() {
  struct Text {
    const char* Name;
    std::string Utf8;
    std::string At, As1252, As437;  // the strongest evidence for Windows-1252, by the weighing's rules
  };
  // Italian: "caffè" read in code page 437 puts a Greek letter (E8h, Phi) inside a Latin word.
  // German: the sharp s (DFh) reads as a half block there, between letters. French: "été" starts
  // with E9h, Theta in code page 437, beside a letter.
  const std::vector<Text> texts = {
      {"italian", Italian, "1:8", "caffè", "caffΦ"},
      {"german", German, "1:8", "Größe", "Gr÷▀e"},
      {"french", French, "1:3", "L'été", "L'ΘtΘ"},
  };
  std::vector<Case> cases;
  for (const Text& t : texts) {
    std::string n = t.Name;
    std::vector<std::string> lines = {Encoded(t.Utf8, "CP437"), T};
    lines.insert(lines.end(), FallbackLines.begin(), FallbackLines.end());
    const std::string rest = "\n@Voce\n\n" + Fallbacks;
    std::string latin1 = Encoded(t.Utf8, "LATIN1") + rest;
    std::string cp1252 = Encoded(t.Utf8 + Extras, "CP1252") + rest;
    long extra = Chars(t.Utf8) + 2;  // the column of the opening quote
    // Named, the quotes and the ellipsis are written in their plain form; the euro sign is refused.
    std::string noForms = Folded(extra, "“", "\\\"") + NoForm(extra + 3, "€", "U+20AC", "write EUR instead") +
                          Folded(extra + 4, "…", "...") + Folded(extra + 5, "”", "\\\"") + Failed(1, 3);
    cases.push_back({n + "_cp437", Encoded(t.Utf8, "CP437") + rest, "", 0, "", lines});
    cases.push_back({n + "_cp437_named", Encoded(t.Utf8, "CP437") + rest, "--encoding cp437", 0, "", lines});
    cases.push_back({n + "_latin1", latin1, "", 1, Refused(t.At, t.As1252, t.As437, false), {}});
    cases.push_back({n + "_latin1_named", latin1, "--encoding latin1", 0, "", lines});
    cases.push_back({n + "_latin1_named_cp1252", latin1, "--encoding=cp1252", 0, "", lines});
    cases.push_back({n + "_cp1252", cp1252, "", 1, Refused(t.At, t.As1252, t.As437, true), {}});
    cases.push_back({n + "_cp1252_named", cp1252, "--encoding cp1252", 1, noForms, {}});
    cases.push_back({n + "_utf8", t.Utf8 + rest, "", 0, "", lines});
  }
  // A named encoding the bytes are not in: each such byte at its place.
  cases.push_back({"latin1_named_utf8", Encoded(Italian, "LATIN1") + "\n@Voce\n\n" + Fallbacks, "--encoding utf-8", 1,
                   "VAGA.TXT:1:8: error: byte E8h is not UTF-8\nVAGA.TXT:1:10: error: byte E8h is not UTF-8\n"
                   "VAGA.TXT:1:14: error: byte F9h is not UTF-8\nVAGA.TXT:1:29: error: byte E0h is not UTF-8\n"
                   "VAGA.TXT:1:37: error: byte E9h is not UTF-8\nVAGA.TXT:1:40: error: byte ECh is not UTF-8\n" +
                       Failed(6),
                   {}});
  // Curly quotes alone: in code page 437 they are letters at the edges of a word (ô, ö), which
  // must not pass for a plausible reading.
  cases.push_back({"curly_quotes_alone", "\x93" "Ciao\x94 disse.\n@Voce\n\n" + Fallbacks, "", 1,
                   Refused("1:1", "“Ciao”", "ôCiaoö", true), {}});
  // At the verdict's threshold: one accented word alone is the only sign, "è" (E8h) as a word of its
  // own in Latin-1 and a lone Phi in code page 437. Refused.
  cases.push_back({"one_accented_word", "Roma \xe8 una citta antica.\n@Voce\n\n" + Fallbacks, "", 1,
                   Refused("1:6", "è", "Φ", false), {}});
  // Code page 437's sharp s (E1h) is "á" in Windows-1252, a letter among letters too: both read
  // well, so code page 437 with a warning that names --encoding.
  cases.push_back({"cp437_sharp_s", "Stra\xE1" "e\n@Voce\n\n" + Fallbacks, "", 0,
                   "VAGA.TXT:1:5: warning: read as code page 437 (\"Straße\"); in Windows-1252 or Latin-1 it would "
                   "read \"Straáe\": give --encoding cp437 or cp1252 to say which\nVAGA.TXT: 1 warning\n",
                   {"Stra\xE1" "e", T, "z", T, "o", T, "s", T}});
  cases.push_back({"cp437_sharp_s_named", "Stra\xE1" "e\n@Voce\n\n" + Fallbacks, "--encoding IBM437", 0, "",
                   {"Stra\xE1" "e", T, "z", T, "o", T, "s", T}});

  // Mistakes of the grammar that build, with a warning at their line.
  cases.push_back({"at_sign_alone", "a\n@\nb\n@Voce\n\n" + Fallbacks, "", 0,
                   "VAGA.TXT:2:1: warning: \"@\" alone is not a title line (the title follows the \"@\"): it is stored "
                   "as a line of text and the entry runs on into the next one\nVAGA.TXT: 1 warning\n",
                   {"a", "@", "b", T, "z", T, "o", T, "s", T}});
  cases.push_back({"hash_alone", "a\n#\n@Voce\n\n" + Fallbacks, "", 0,
                   "VAGA.TXT:2:1: warning: \"#\" alone is not a reference (the title follows the \"#\"): it is stored "
                   "as the text \"#\"\nVAGA.TXT: 1 warning\n",
                   {"a", "#", T, "z", T, "o", T, "s", T}});
  cases.push_back({"ctrl_z_in_the_middle", Fallbacks + "dopo\n@Dopo\n\n\x1A" "altro\n@Altro\n\n", "", 0,
                   "VAGA.TXT:13:1: warning: a Ctrl-Z (1Ah) ends the text here: what follows it is not read\n"
                   "VAGA.TXT: 1 warning\n",
                   {"z", T, "o", T, "s", T, "dopo", T}});
  cases.push_back({"ctrl_z_inside_a_line", Fallbacks + "dopo\n@Dopo\n\nab\x1A" "cd\n", "", 0,
                   "VAGA.TXT:13:1: warning: the last line is never read into the guide: the line \"ab\" is not stored; "
                   "end the source with a blank line\n"
                   "VAGA.TXT:13:3: warning: a Ctrl-Z (1Ah) ends the text here: what follows it is not read\n"
                   "VAGA.TXT: 2 warnings\n",
                   {"z", T, "o", T, "s", T, "dopo", T}});
  cases.push_back({"ctrl_z_at_the_very_end", Fallbacks + "\x1A", "", 0, "", FallbackLines});
  cases.push_back({"empty_source", "", "", 0,
                   "VAGA.TXT: warning: the source holds no entry: the guide built from it is empty\n"
                   "VAGA.TXT: warning: no entry under \"Zorn\", \"Ondessa\", \"Spazzolino da denti\", which the viewer "
                   "shows for a title it cannot find\nVAGA.TXT: 2 warnings\n",
                   {}});
  // The grammar's failure: the line where a title line was expected.
  cases.push_back({"text_without_a_title_at_the_end", Fallbacks + "testo\nancora\n\n", "", 1,
                   "VAGA.TXT:12:1: error: the source ends where a title line (\"@\" and the title) was expected after "
                   "the text begun at line 10\n" +
                       Failed(1),
                   {}});
  return cases;
}

TEST(SourceEncodingsAndMistakes, EachSourceIsReadRightOrRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::string dir = FreshDirectory(c.Name);
    SetFileBytes(dir + "/VAGA.TXT", "vecchio\n@Vecchio\n\n" + Fallbacks);
    ASSERT_EQ(RunProgramIn(dir, "builder").ExitCode, 0);
    std::string old[4];
    for (int i = 0; i < 4; i++) old[i] = FileBytes(dir + "/" + ArchiveFiles[i]);
    std::vector<std::string> before = Names(dir);
    SetFileBytes(dir + "/VAGA.TXT", c.Source);
    ProgramRun run = RunProgramIn(dir, "builder", c.Args);
    EXPECT_EQ(run.ExitCode, c.Code);
    EXPECT_EQ(run.Errors, c.Errors);
    bool kept = true;
    for (int i = 0; i < 4; i++) kept = kept && FileBytes(dir + "/" + ArchiveFiles[i]) == old[i];
    if (c.Code != 0) {
      EXPECT_TRUE(kept) << "a refused or failed build changed the archive";
      EXPECT_EQ(Names(dir), before) << "nothing of the attempt is left";
      if (c.Name.find("_named") != std::string::npos || c.Name.find("latin1") != std::string::npos ||
          c.Name.find("cp1252") != std::string::npos || c.Name.find("curly") != std::string::npos) {
        EXPECT_EQ(run.Output, "") << "refused before anything was converted";
      }
    } else if (!c.Lines.empty()) {
      EXPECT_EQ(StoredLines(dir), c.Lines);
    } else {
      EXPECT_FALSE(kept) << "a build that ended normally left the old archive";
    }
  }
}

TEST(SourceEncodingsAndMistakes, AnEncodingIconvDoesNotKnowIsAWrongArgument) {
  std::string dir = FreshDirectory("unknown_encoding");
  SetFileBytes(dir + "/VAGA.TXT", "a\n@A\n\n");
  ProgramRun run = RunProgramIn(dir, "builder", "--encoding no-such-encoding");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Errors,
            "builder: iconv knows no encoding \"no-such-encoding\" (iconv -l lists them)\n"
            "Try 'builder --help' for more information.\n");
  EXPECT_EQ(RunProgramIn(dir, "builder", "--encoding").ExitCode, 2);
}

// The generated source of the speed test, whose titles are random bytes of code page 437, builds
// as code page 437: bytes that Windows-1252 leaves undefined rule it out at once.
TEST(SourceEncodingsAndMistakes, RandomBytesOfTitlesAreCodePage437) {
  std::string source;
  for (int i = 0; i < 200; i++) {
    std::string title;
    for (int k = 0; k < 12; k++) title += static_cast<char>(0x80 + (i * 31 + k * 17) % 0x7F);
    source += "testo\n@" + title + "\n\n";
  }
  std::string dir = FreshDirectory("random_titles");
  SetFileBytes(dir + "/VAGA.TXT", source + Fallbacks);
  ProgramRun run = RunProgramIn(dir, "builder");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Errors.find("Windows-1252"), std::string::npos) << run.Errors;
}

}  // namespace
