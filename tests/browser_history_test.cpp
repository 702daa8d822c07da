// The reading history: Left and Right in the text view through entries reached by a typed title,
// references, the index and the search (the results window a place between), each coming back on
// the page it was left on; beeps at both ends; a
// new title after going back drops the places after it; a step back looks the title up again
// (the network message's draw included, a vanished title taking the fallback); 64 places kept.
#include "viewer/browser/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/menu.h"
#include "console/system.h"
#include "tests/support/guide_screen.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/consult.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

namespace {

std::vector<std::string> Lines(const std::string& name, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(name + " riga " + std::to_string(i));
  return out;
}

// Alfa refers to Beta, Beta to Gamma; Delta is reached from the index, Epsilon by a search for
// "cometa" (its line 30, so it opens at the page from line 22). 21 rows a page.
std::vector<MiniEntry> Chain(bool withBeta = true) {
  std::vector<std::string> alfa = Lines("Alfa", 50), beta = Lines("Beta", 50), gamma = Lines("Gamma", 30);
  std::vector<std::string> epsilon = Lines("Epsilon", 50);
  epsilon[29] = "Epsilon riga 30 e la cometa";
  alfa.push_back("#Beta");
  beta.push_back("#Gamma");
  std::vector<MiniEntry> guide = {
      {{"Alfa"}, alfa},
      {{"Gamma"}, gamma},
      {{"Delta"}, Lines("Delta", 10)},
      {{"Epsilon"}, epsilon},
      {{"Zorn"}, {"Zorn: il ripiego."}},
      {{"Ondessa"}, {"Ondessa: il ripiego."}},
      {{"Spazzolino da denti"}, {"Spazzolino: il ripiego."}},
  };
  if (withBeta) guide.push_back({{"Beta"}, beta});
  return guide;
}

int NetworkMessages = 0;
void CountNetworkMessage() { NetworkMessages++; }

class HistoryTest : public GuideScreenTest {
 protected:
  std::vector<KeyItem> Script;
  int Beeps = 0;
  void SetUp() override {
    GuideScreenTest::SetUp();
    ResetHistory();
    NetworkMessages = 0;
    SetNetworkMessage(CountNetworkMessage);
  }
  void TearDown() override {
    SetNetworkMessage(nullptr);
    ResetHistory();
    GuideScreenTest::TearDown();
  }
  // Adds keys to the script; the index of the key read next after them.
  size_t Then(std::initializer_list<KeyItem> keys) {
    Script.insert(Script.end(), keys);
    return KeyCount();
  }
  size_t KeyCount() const {
    size_t n = 0;
    for (const KeyItem& k : Script) n += k.Codes.size();
    return n;
  }
  void Run() {
    AddKeys(Rec, Script);
    // Every lookup draws 50 (no network message), every page number 0.
    std::vector<int32_t> draws;
    for (int i = 0; i < 200; ++i) draws.push_back(i % 2 == 0 ? 50 : 0);
    ScriptRandom(draws);
    ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
    EXPECT_EQ(KeysLeft(), 0u);
    for (const ToneEvent& t : Rec.Tones) Beeps += t.Hz == 440;
  }
  // The text view, when key k is read, shows entry name from line first on its first row.
  ::testing::AssertionResult Shows(size_t k, const std::string& name, int first) {
    if (!ShowKey(k)) return ::testing::AssertionFailure() << "no screen at key " << k;
    std::string want = name + " riga " + std::to_string(first);
    std::string got = TextAt(2, 3, static_cast<int>(want.size()) + 1);
    ::testing::AssertionResult r = got == want + " " ? ::testing::AssertionSuccess()
                                                     : ::testing::AssertionFailure() << ScreenDump();
    ShowLive();
    return r;
  }
};

TEST_F(HistoryTest, LeftAndRightThroughFiveEntriesKeepTheirPages) {
  Connect(Chain());
  const KeyItem PD = KeyPgDn, L = KeyLeft, R = KeyRight;
  Then({"Alfa", KeyReturn, PD});                      // Alfa, page 2
  Then({KeySpace, KeyReturn, PD, PD});                // its reference Beta, page 3
  Then({KeySpace, KeyReturn, PD});                    // Beta's reference Gamma, page 2
  const size_t atDelta = Then({KeyReturn, "D", KeyReturn});        // Delta from the index
  const size_t atEpsilon = Then({KeyF7, "cometa", KeyReturn, KeyReturn});  // Epsilon found
  // Each index below is the key read next, so its screen shows what the keys before it did.
  // The results window Epsilon was chosen in is a place between Delta and Epsilon.
  const size_t results = Then({L});
  const size_t back0 = Then({L}), back1 = Then({L}), back2 = Then({L}), back3 = Then({L});
  const size_t oldest = Then({L});                    // beeps: Alfa is the oldest
  const size_t fwd1 = Then({R}), fwd2 = Then({R}), fwd3 = Then({R});
  const size_t resultsAgain = Then({R}), fwd4 = Then({R});
  const size_t newest = Then({R});                    // beeps: Epsilon is the newest
  Then({KeyEsc});
  Run();
  EXPECT_TRUE(Shows(atDelta, "Delta", 1));
  EXPECT_TRUE(Shows(atEpsilon, "Epsilon", 22));       // the page of the match
  for (size_t k : {results, resultsAgain}) {
    ASSERT_TRUE(ShowKey(k));
    EXPECT_SCREEN(3, 1, "╒═══════════════════════════════ Trovata 1 voce ═══");
    EXPECT_SCREEN(4, 1, "│ Epsilon ");
    EXPECT_TRUE(AttrRun(4, 3, 7, 0x1F));
    ShowLive();
  }
  EXPECT_TRUE(Shows(back0, "Delta", 1));
  EXPECT_TRUE(Shows(back1, "Gamma", 22));
  EXPECT_TRUE(Shows(back2, "Beta", 43));
  EXPECT_TRUE(Shows(back3, "Alfa", 22));
  EXPECT_TRUE(Shows(oldest, "Alfa", 22));
  EXPECT_TRUE(Shows(fwd1, "Beta", 43));
  EXPECT_TRUE(Shows(fwd2, "Gamma", 22));
  EXPECT_TRUE(Shows(fwd3, "Delta", 1));
  EXPECT_TRUE(Shows(fwd4, "Epsilon", 22));            // the page it was left on
  EXPECT_TRUE(Shows(newest, "Epsilon", 22));
  EXPECT_EQ(Beeps, 2);
  // The page Beta was come back to, whole: its last eight lines, then blank rows.
  ASSERT_TRUE(ShowKey(back2));
  EXPECT_SCREEN(1, 34, " Pag.1510000 ");  // Beta's lines start at record 151
  EXPECT_SCREEN(2, 1,
                "│ Beta riga 43 \n"
                "│ Beta riga 44 \n"
                "│ Beta riga 45 \n"
                "│ Beta riga 46 \n"
                "│ Beta riga 47 \n"
                "│ Beta riga 48 \n"
                "│ Beta riga 49 \n"
                "│ Beta riga 50 \n"
                "│              \n");
  EXPECT_SCREEN(25, 6, "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce");
  ShowLive();
  EXPECT_EQ(Console.Windows.size(), 0u);
}

TEST_F(HistoryTest, ANewTitleAfterGoingBackDropsTheForwardPart) {
  Connect(Chain());
  const KeyItem L = KeyLeft, R = KeyRight;
  Then({"Alfa", KeyReturn, KeySpace, KeyReturn, KeySpace, KeyReturn});  // Alfa, Beta, Gamma
  const size_t atBeta = Then({L});
  Then({KeyReturn, "D", KeyReturn});  // Delta from the index, read from Beta
  const size_t forward = Then({R});    // beeps: Gamma went
  const size_t back = Then({L});
  const size_t back2 = Then({L});
  const size_t oldest = Then({L});     // beeps
  Then({KeyEsc});
  Run();
  EXPECT_TRUE(Shows(atBeta, "Beta", 1));
  EXPECT_TRUE(Shows(forward, "Delta", 1));
  EXPECT_TRUE(Shows(back, "Beta", 1));
  EXPECT_TRUE(Shows(back2, "Alfa", 1));
  EXPECT_TRUE(Shows(oldest, "Alfa", 1));
  EXPECT_EQ(Beeps, 2);
  ASSERT_EQ(History.Places.size(), 3u);
  EXPECT_EQ(History.Places[2].Title, "Delta");
}

// The history is the run's: a second consultation goes back into the first one. A step back looks
// the title up again, with the network message's draw, and a title gone from the guide since
// (rebuilt and connected again) takes the lookup's fallback.
TEST_F(HistoryTest, AStepBackIsALookupWithItsDrawsAndItsFallback) {
  Connect(Chain());
  Keys({"Alfa", KeyReturn, KeySpace, KeyReturn, KeyPgDn, KeyEsc});  // Alfa, then Beta on page 2
  ScriptRandom({50, 0, 50, 0});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  Connect(Chain(/*withBeta=*/false));
  ResetScript();
  Keys({"Gamma", KeyReturn, KeyLeft, KeyLeft, KeyEsc});
  // Gamma (no message); back to Beta: the message (3 < 5), Beta missing: fallback 31 is Ondessa;
  // back to Alfa: the message again.
  ScriptRandom({50, 0, 3, 31, 0, 4, 0});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_EQ(NetworkMessages, 2);
  ASSERT_TRUE(ShowKey(7));
  EXPECT_SCREEN(2, 1, "│ Ondessa: il ripiego.");
  ShowLive();
  ASSERT_TRUE(ShowKey(8));
  EXPECT_SCREEN(2, 1, "│ Alfa riga 1 ");
  ShowLive();
}

TEST_F(HistoryTest, SixtyFourPlacesAreKept) {
  for (int i = 1; i <= 70; ++i) HistoryVisit("T" + std::to_string(i));
  ASSERT_EQ(History.Places.size(), HistoryPlaces);
  EXPECT_EQ(History.Places.front().Title, "T7");
  EXPECT_EQ(History.Places.back().Title, "T70");
  HistoryPlace p;
  int steps = 0;
  while (HistoryStep(-1, p)) steps++;
  EXPECT_EQ(steps, 63);
  EXPECT_EQ(p.Title, "T7");
  EXPECT_FALSE(HistoryCanStep(-1));
  EXPECT_TRUE(HistoryCanStep(+1));
  // A visit from the oldest place drops the 63 after it.
  HistoryVisit("Nuovo");
  ASSERT_EQ(History.Places.size(), 2u);
  EXPECT_FALSE(HistoryCanStep(+1));
}

}  // namespace
