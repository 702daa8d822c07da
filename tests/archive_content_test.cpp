// The shipped guide: it builds cleanly and without a warning, holds what its source says (read from
// the files' bytes and through the engine), archive-dump finds it sound with no dangling reference,
// and its content keeps the shape the viewer is made for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/archive_fixture.h"
#include "tests/support/archive_reader.h"
#include "tests/support/engine_fixture.h"

namespace {

// Facts of data/vaga.txt, counted in the source by the grammar's rules, not taken from a build.
constexpr int ShippedEntries = 86;
constexpr int ShippedTitles = 144;
constexpr size_t ShippedLineRecords = 2270;  // the body lines, and one terminator per entry

struct TitleFact {
  const char* Title;  // CP437
  int32_t FirstLine;
  size_t Lines;       // up to the terminator
  const char* FirstText;
};
const TitleFact Facts[] = {
    {"Vagapedia", 0, 62, "Vagapedia"},
    {"Istruzioni per l'uso", 0, 62, "Vagapedia"},
    {"Archivio Iperonda", 63, 21, "Archivio Iperonda"},
    {"Zorn", 85, 74, "Zorn"},
    {"Pianeta Zorn", 85, 74, "Zorn"},
    {"Ondessa", 160, 75, "Ondessa"},
    {"Spazzolino da denti", 236, 74, "Spazzolino da denti"},
    {"42", 311, 73, "Quarantadue"},
    {"Caff\x8A", 631, 21, "Caff\x8A quantico"},
    {"W\x81rstel cosmico", 2166, 19, "W\x81rstel cosmico"},
    {"Zero Assoluto", 2249, 20, "Zero Assoluto"},
};

class ShippedArchive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = FreshDirectory("shipped");
    SetFileBytes(Dir + "/VAGA.TXT", FileBytes(VAGA_ARCHIVE_DIR "/VAGA.TXT"));
    Build = RunProgramIn(Dir, "builder");
  }
  static std::string Dir;
  static ProgramRun Build;
};
std::string ShippedArchive::Dir;
ProgramRun ShippedArchive::Build;

TEST_F(ShippedArchive, BuildsWithoutTroubleAndWithTheExpectedCount) {
  EXPECT_EQ(Build.ExitCode, 0);
  EXPECT_EQ(Build.Output.find("Trouble on"), std::string::npos) << Build.Output;
  EXPECT_EQ(Build.Output.find("Having trouble"), std::string::npos) << Build.Output;
  size_t added = 0;
  for (size_t at = Build.Output.find(" added.\n"); at != std::string::npos; at = Build.Output.find(" added.\n", at + 1))
    added++;
  EXPECT_EQ(added, static_cast<size_t>(ShippedTitles));
  EXPECT_TRUE(Build.Output.ends_with("\n" + std::to_string(ShippedEntries) + "\n"));
}

// The archive this test built and the one the build made for `make run`, each read from its bytes
// and through the engine, against the facts of the source.
TEST_F(ShippedArchive, HoldsTheSourcesEntriesTitlesAndLines) {
  for (const std::string& dir : {Dir, std::string(VAGA_ARCHIVE_DIR)}) {
    SCOPED_TRACE(dir);
    RawArchive a = ReadRawArchive(dir);
    EXPECT_EQ(ProblemText(a), "");
    EXPECT_EQ(a.Lines.size(), ShippedLineRecords);
    EXPECT_EQ(std::count(a.Lines.begin(), a.Lines.end(), "\f"), ShippedEntries);
    EXPECT_EQ(a.Entries.size(), static_cast<size_t>(ShippedTitles));
    ASSERT_EQ(a.Keys.size(), static_cast<size_t>(ShippedTitles));
    EXPECT_EQ(a.Keys.front().first, "42");
    EXPECT_EQ(a.Keys.back().first, "Zorn");
    EXPECT_GE(a.Height, 2) << "a tree of more than one page";
    EXPECT_EQ(StoredKeys(dir), a.Keys) << "the engine walks the keys the pages hold";
    for (const TitleFact& f : Facts) {
      SCOPED_TRACE(f.Title);
      auto e = std::find_if(a.Entries.begin(), a.Entries.end(), [&](const RawEntry& r) { return r.Title == f.Title; });
      ASSERT_NE(e, a.Entries.end());
      EXPECT_EQ(e->FirstLine, f.FirstLine);
      std::vector<std::string> lines = RawEntryLines(a, e->FirstLine);
      EXPECT_EQ(lines.size(), f.Lines);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], f.FirstText);
    }
    // The first entry's first two lines: its title and a rule of nine box characters.
    ASSERT_GE(a.Lines.size(), 2u);
    EXPECT_EQ(a.Lines[1], std::string(9, '\xC4'));
  }
}

TEST_F(ShippedArchive, DumpFindsItSoundWithNoDanglingReference) {
  ProgramRun check = RunProgramIn(Dir, "archive-dump", "check");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_NE(check.Output.find("naming no stored title: 0\n"), std::string::npos) << check.Output;
  EXPECT_NE(check.Output.find("Tree check: ok\n"), std::string::npos) << check.Output;
  std::string summary = "Entries: " + std::to_string(ShippedEntries) + ", titles: " + std::to_string(ShippedTitles) +
                        ", keys: " + std::to_string(ShippedTitles) + ", problems: 0\n";
  EXPECT_NE(check.Output.find(summary), std::string::npos) << check.Output;
}

// The guide is kept in UTF-8 and given to the builder as it is; it builds without a single warning
// for its author (nothing cut, no dangling reference, no repeated title, the fallbacks present).
TEST_F(ShippedArchive, BuildsFromItsUtf8SourceWithoutAnyWarning) {
  EXPECT_EQ(FileBytes(Dir + "/VAGA.TXT"), FileBytes(VAGA_SOURCE_DIR "/data/vaga.txt"));
  EXPECT_EQ(Build.Errors, "");
}

TEST_F(ShippedArchive, ContentHasTheShapeTheViewerNeeds) {
  std::vector<std::string> lines = StoredLines(Dir);
  std::vector<EntryRecord> entries = StoredEntries(Dir);

  // Entries by FirstLine: their lines up to the terminator, and their titles.
  std::map<int32_t, std::vector<std::string>> titles;
  for (const EntryRecord& e : entries) titles[e.FirstLine].push_back(e.Title);
  ASSERT_GE(titles.size(), 80u);
  int longOnes = 0, multi = 0;
  std::map<std::string, int32_t> entryOf;
  for (const EntryRecord& e : entries) entryOf[e.Title] = e.FirstLine;
  std::map<int32_t, std::set<int32_t>> refs;
  for (const auto& [first, names] : titles) {
    int32_t n = 0;
    while (lines.at(static_cast<size_t>(first + n)) != "\f") {
      const std::string& l = lines[static_cast<size_t>(first + n)];
      if (l.size() >= 2 && l[0] == '#') {
        auto it = entryOf.find(l.substr(1));
        ASSERT_NE(it, entryOf.end()) << names[0] << " refers to " << l.substr(1);
        refs[first].insert(it->second);
      }
      n++;
    }
    EXPECT_GE(n, 5) << names[0];
    EXPECT_LE(n, 80) << names[0];
    longOnes += n > 48;
    multi += names.size() >= 2;
  }
  EXPECT_GE(longOnes, 3);
  EXPECT_GE(multi * 3, static_cast<int>(titles.size()));

  // A connected web: every entry reachable from the guide's own entry and leading back to it.
  ASSERT_TRUE(entryOf.count("Vagapedia"));
  int32_t home = entryOf["Vagapedia"];
  auto reach = [&](bool backwards) {
    std::set<int32_t> seen = {home};
    std::vector<int32_t> todo = {home};
    while (!todo.empty()) {
      int32_t at = todo.back();
      todo.pop_back();
      for (const auto& [from, to] : refs) {
        if (!backwards && from == at)
          for (int32_t t : to)
            if (seen.insert(t).second) todo.push_back(t);
        if (backwards && to.count(at) && seen.insert(from).second) todo.push_back(from);
      }
    }
    return seen.size();
  };
  EXPECT_EQ(reach(false), titles.size());
  EXPECT_EQ(reach(true), titles.size());

  // The viewer's fallbacks, accented titles, initials over most of the alphabet.
  for (const char* fallback : {"Zorn", "Ondessa", "Spazzolino da denti"}) EXPECT_TRUE(entryOf.count(fallback)) << fallback;
  int accented = 0;
  std::set<char> initials;
  for (const EntryRecord& e : entries) {
    for (char c : e.Title) accented += static_cast<uint8_t>(c) >= 0x80;
    if (e.Title[0] >= 'A' && e.Title[0] <= 'Z') initials.insert(e.Title[0]);
  }
  EXPECT_GE(accented, 3);
  EXPECT_GE(initials.size(), 22u);
}

}  // namespace
