// Entry lookup: the exact read, the fallback titles and their ranges, how lines are sorted into
// text and references, the network message one time in twenty, damaged line files.
#include "viewer/browser/lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "console/system.h"
#include "engine/indexfile.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/accessories/notices.h"
#include "viewer/browser/connect.h"
#include "viewer/shell/layout.h"

namespace {

using Texts = std::vector<std::string>;

const std::string FF(1, '\x0C');

std::vector<MiniEntry> Guide() {
  return {
      {{"Zorn"}, {"Zorn riga 1", "#Ondessa"}},
      {{"Ondessa"}, {"Ondessa riga 1"}},
      {{"Spazzolino da denti"}, {"Spazzolino riga 1", "Spazzolino riga 2"}},
      {{"Terra", "Pianeta Terra"},
       {"Praticamente innocua.", "#", "#Zorn", "testo", "##", FF + "non finisce qui", "",
        "#Ondessa", "#Pianeta Terra"}},
      {{"Vuota"}, {}},
      {{"Tronca"}, {"prima", FF, "mai vista", "#Zorn"}},
  };
}

class LookupTest : public ScreenShotTest {
 protected:
  EntryRecord Entry;
  LineList Text, Refs;
  void SetUp() override {
    ScreenShotTest::SetUp();
    SetColourLayout();
    RemoveArchiveFiles();
    InitEngine();
    SetNetworkMessage(ShowNetworkMessage);
    Rec.MinPauseMs = 1000000;  // no screen copies during the countdowns
  }
  void TearDown() override {
    ClearLineList(Text);
    ClearLineList(Refs);
    DisconnectArchive();
    RemoveArchiveFiles();
    ScreenShotTest::TearDown();
  }
  void Open(const std::vector<MiniEntry>& entries) {
    WriteMiniArchive(entries);
    ConnectArchive();
  }
  void Look(const std::string& title, std::vector<int32_t> draws) {
    draws.push_back(4242);  // the marker: the next draw after the lookup's own
    ScriptRandom(draws);
    Entry.Title = title;
    ASSERT_EQ(RunProgram([&] { LookUpEntry(Entry, Text, Refs); }), -1);
    EXPECT_EQ(Random(10000), 4242) << "the lookup took another number of draws";
    ScriptRandom({});
  }
};

TEST(IsReferenceLine, NeedsAHashAndOneMoreCharacter) {
  struct Case {
    std::string Line;
    bool Ref;
  } cases[] = {{"#Zorn", true}, {"##", true}, {"#", false}, {"", false}, {"Zorn", false},
               {" #Zorn", false}, {"# ", true}};
  for (const Case& c : cases) EXPECT_EQ(IsReferenceLine(c.Line), c.Ref) << c.Line;
}

TEST_F(LookupTest, TitleFoundAtOnceNeedsNoFallbackDraw) {
  Open(Guide());
  Look("Pianeta Terra", {50});
  EXPECT_EQ(Entry.Title, "Pianeta Terra");
  EXPECT_EQ(Entry.FirstLine, 3 + 2 + 3);  // after Zorn, Ondessa and Spazzolino with terminators
  EXPECT_EQ(LineTexts(Text), (Texts{"Praticamente innocua.", "#", "testo", FF + "non finisce qui", ""}));
  EXPECT_EQ(LineTexts(Refs), (Texts{"Zorn", "#", "Ondessa", "Pianeta Terra"}));
  EXPECT_EQ(Rec.ClockMs, 0);  // no network message
}

TEST_F(LookupTest, MissingTitlesFallBackByTheDrawnRange) {
  Open(Guide());
  struct Case {
    std::string Title;
    int32_t R;
    const char* Fallback;
    Texts FirstText;
  } cases[] = {
      {"terra", 1, "Zorn", {"Zorn riga 1"}},               // other capitals
      {"Terra ", 30, "Zorn", {"Zorn riga 1"}},             // a trailing blank
      {"Nessuno", 31, "Ondessa", {"Ondessa riga 1"}},
      {"Nessuno", 60, "Ondessa", {"Ondessa riga 1"}},
      {"Nessuno", 0, "Spazzolino da denti", {"Spazzolino riga 1", "Spazzolino riga 2"}},
      {"Nessuno", 61, "Spazzolino da denti", {"Spazzolino riga 1", "Spazzolino riga 2"}},
      {"Nessuno", 99, "Spazzolino da denti", {"Spazzolino riga 1", "Spazzolino riga 2"}},
      {"", 45, "Ondessa", {"Ondessa riga 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title + " / " + std::to_string(c.R));
    Look(c.Title, {50, c.R});
    EXPECT_EQ(Entry.Title, c.Fallback);
    EXPECT_EQ(LineTexts(Text), c.FirstText);
  }
}

TEST_F(LookupTest, EntryRecordAndLinesOfEachKind) {
  Open(Guide());
  Look("Terra", {99});
  EXPECT_EQ(Entry.Title, "Terra");
  // Zorn: 2 lines + terminator; Ondessa 1 + 1; Spazzolino 2 + 1.
  EXPECT_EQ(Entry.FirstLine, 3 + 2 + 3);
  Look("Vuota", {99});
  EXPECT_TRUE(LineListEmpty(Text));  // an entry without lines
  EXPECT_TRUE(LineListEmpty(Refs));
  Look("Tronca", {99});
  EXPECT_EQ(LineTexts(Text), (Texts{"prima"}));  // a lone form feed ends the entry
  EXPECT_TRUE(LineListEmpty(Refs));
}

TEST_F(LookupTest, ListsOfThePreviousEntryAreCleared) {
  Open(Guide());
  Look("Terra", {99});
  ASSERT_EQ(LineCount(Refs), 4);
  Look("Zorn", {99});
  EXPECT_EQ(LineTexts(Text), (Texts{"Zorn riga 1"}));
  EXPECT_EQ(LineTexts(Refs), (Texts{"Ondessa"}));
}

TEST_F(LookupTest, NeitherTitleNorFallbackShowsAnEmptyEntry) {
  Open({{{"Altro"}, {"riga"}}});
  AppendLine(Text, "vecchia");
  AppendLine(Refs, "vecchio");
  Entry.FirstLine = 4321;  // far past the line file: nothing is read from there either
  Look("Nessuno", {50, 10});
  EXPECT_EQ(Entry.Title, "Nessuno");  // the record keeps its contents
  EXPECT_EQ(Entry.FirstLine, 4321);
  EXPECT_TRUE(LineListEmpty(Text));
  EXPECT_TRUE(LineListEmpty(Refs));
}

TEST_F(LookupTest, MissingTableFilesShowAnEmptyEntry) {
  WriteMiniArchive(Guide());
  unlink("VAGA.IDX");
  ConnectArchive();
  Look("Zorn", {50, 10});
  EXPECT_TRUE(LineListEmpty(Text));
  EXPECT_TRUE(LineListEmpty(Refs));
}

TEST_F(LookupTest, NetworkMessageBeforeTheLookupWhenTheDrawIsBelow5) {
  Open(Guide());
  struct Case {
    int32_t Draw;
    int64_t WaitMs;
  } cases[] = {{0, 10000}, {4, 10000}, {5, 0}, {99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Draw);
    int64_t t0 = Rec.ClockMs;
    Look("Zorn", {c.Draw});
    EXPECT_EQ(Rec.ClockMs - t0, c.WaitMs);
    EXPECT_EQ(Entry.Title, "Zorn");
  }
  int64_t t0 = Rec.ClockMs;
  Look("Nessuno", {3, 40});  // a missing title gets the message all the same
  EXPECT_EQ(Rec.ClockMs - t0, 10000);
  EXPECT_EQ(Entry.Title, "Ondessa");
}

TEST_F(LookupTest, OddsOverManyLookupsWithARealSeed) {
  Open(Guide());
  SeedRandom(0x5EED1234);
  const int runs = 3000;
  int messages = 0;
  std::map<std::string, int> fallbacks;
  for (int i = 0; i < runs; ++i) {
    int64_t t0 = Rec.ClockMs;
    Entry.Title = (i % 2) ? "Terra" : "Nessuno";
    ASSERT_EQ(RunProgram([&] { LookUpEntry(Entry, Text, Refs); }), -1);
    if (Rec.ClockMs - t0 == 10000) ++messages;
    if (i % 2 == 0) ++fallbacks[Entry.Title];
  }
  // One in twenty: 150 expected, a standard deviation of about 12.
  EXPECT_GT(messages, 105);
  EXPECT_LT(messages, 195);
  // 1500 fallbacks at 30/30/40 in 100: 450, 450, 600, deviations of about 18 and 19.
  EXPECT_NEAR(fallbacks["Zorn"], 450, 60);
  EXPECT_NEAR(fallbacks["Ondessa"], 450, 60);
  EXPECT_NEAR(fallbacks["Spazzolino da denti"], 600, 60);
}

TEST_F(LookupTest, FirstLineBeyondTheLineFileIsRunTimeError100) {
  Open(Guide());
  CloseArchive();
  // Cut VAGA.STR after Zorn's first line: Zorn has no terminator and the other entries lie
  // beyond the end.
  ASSERT_EQ(truncate("VAGA.STR", 76), 0);
  ConnectArchive();
  for (const char* title : {"Zorn", "Terra"}) {
    SCOPED_TRACE(title);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          ScriptRandom({50});
          Entry.Title = title;
          LookUpEntry(Entry, Text, Refs);
        },
        testing::ExitedWithCode(100), "Runtime error 100 at");
  }
}

}  // namespace
