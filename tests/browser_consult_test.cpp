// The consultation commands: the refusal before "Collega", the title box and its editing rules,
// the reading loop across references and the index, the index left at once, the menu rewound.
#include "viewer/browser/consult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/menu.h"
#include "console/placement.h"
#include "console/system.h"
#include "engine/indexfile.h"
#include "tests/support/guide_screen.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/select.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

namespace {

std::vector<MiniEntry> Guide() {
  std::vector<std::string> terra = {"La Terra: praticamente innocua."};
  for (int i = 2; i <= 30; ++i) terra.push_back("Terra riga " + std::to_string(i));
  terra.push_back("#Zorn");
  terra.push_back("#Fine ");
  return {
      {{"Zorn"}, {"Zorn: un tipo poco raccomandabile."}},                    // FirstLine 0
      {{"Ondessa"}, {"Ondessa: una bevanda."}},                              // 2
      {{"Spazzolino da denti"}, {"Lo spazzolino da denti."}},                // 4
      {{"Terra"}, terra},                                                    // 6
      {{"Fine "}, {"Raggiungibile solo dall'indice."}},                     // 39
  };
}

class ConsultTest : public GuideScreenTest {
 protected:
  // Moves every level of the menu off its first item.
  void UnrewindMenu() {
    MainMenu->Root->Current = 2;
    for (MenuItem& item : MainMenu->Root->Items)
      if (item.Sub) item.Sub->Current = 1;
  }
  bool MenuRewound() const {
    if (MainMenu->Root->Current != 0) return false;
    for (const MenuItem& item : MainMenu->Root->Items)
      if (item.Sub && item.Sub->Current != 0) return false;
    return true;
  }
  // The text view's first row holds text.
  bool Reading(size_t key, const std::string& text) {
    if (!ShowKey(key)) return false;
    bool ok = TextAt(2, 3, static_cast<int>(text.size())) == text;
    if (!ok) ADD_FAILURE() << ScreenDump();
    ShowLive();
    return ok;
  }
  std::string TopRow(size_t key) {
    if (!ShowKey(key)) return "";
    std::string s = TextAt(1, 1, 80);
    ShowLive();
    return s;
  }
};

TEST_F(ConsultTest, BothCommandsRefuseBeforeCollega) {
  for (auto command : {ConsultGuide, ConsultIndex}) {
    ResetScript();
    UnrewindMenu();
    ScriptRandom({0});
    Keys({'x'});
    ASSERT_EQ(RunProgram([&] { command(Browser.IndexList); }), -1);
    EXPECT_EQ(KeysLeft(), 0u);
    ASSERT_TRUE(ShowKey(0));
    EXPECT_SCREEN(12, 24, "╒══════════ ATTENZIONE ══════════╕");
    EXPECT_SCREEN(14, 26, "Archivio Iperonda scollegato.");
    EXPECT_EQ(TextAt(10, 1, 23), std::string(23, ' '));  // no title box, no window
    ShowLive();
    EXPECT_EQ(Console.Windows.size(), 0u);
    EXPECT_FALSE(MenuRewound());  // the menu opens where it was
    EXPECT_EQ(Random(100), 0);    // no lookup drew a number
  }
}

TEST_F(ConsultTest, ReadingSessionOfThreeEntriesEndsWithOneEsc) {
  Connect(Guide());
  UnrewindMenu();
  // Each lookup draws the network number, each viewer the page number.
  ScriptRandom({50, 1, 50, 2, 50, 3, 4242});
  Keys({"Terra", KeyReturn,        // the title box
        KeySpace, KeyReturn,       // references window: Zorn
        KeyReturn, "O", KeyReturn, // index window: Ondessa
        KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_TRUE(Reading(6, "La Terra: praticamente innocua."));
  EXPECT_NE(TopRow(6).find(" Pag.60001 "), std::string::npos);
  EXPECT_TRUE(Reading(8, "Zorn: un tipo poco raccomandabile."));
  EXPECT_NE(TopRow(8).find(" Pag.2 "), std::string::npos);
  EXPECT_TRUE(Reading(11, "Ondessa: una bevanda."));
  EXPECT_NE(TopRow(11).find(" Pag.20003 "), std::string::npos);
  EXPECT_EQ(Random(10000), 4242);  // three lookups, three viewers, no fallback
  EXPECT_TRUE(MenuRewound());
  EXPECT_EQ(Console.Windows.size(), 0u);
  EXPECT_EQ(TextAt(1, 1, 80), std::string(80, ' '));
}

// A 24-row terminal shows the consultation's 25-row screens without their blank row 24: the title
// box, the entry with its key-help line on the terminal's last row, the index window.
TEST_F(ConsultTest, ATwentyFourRowTerminalLeavesOutTheBlankRow24) {
  Connect(Guide());
  ScriptRandom({50, 1, 50, 2});
  Keys({"Terra", KeyReturn,  // the title box (keys 0 to 5)
        KeyReturn,           // the entry: the index window
        "O", KeyReturn,      // the index window: Ondessa
        KeyEsc});            // the entry
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  for (size_t key : {0, 6, 7, 9}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(ShowKey(key));
    const ScreenPlacement p = PlaceScreen(Console.Screen, 24, 80);
    EXPECT_TRUE(p.Fits);
    EXPECT_EQ(p.Hidden, 24) << ScreenDump();
    EXPECT_EQ(TerminalRowOf(p, 25), 23);
    ShowLive();
  }
  ASSERT_TRUE(ShowKey(6));
  EXPECT_SCREEN(25, 6, "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce");
  ShowLive();
}

TEST_F(ConsultTest, TitleBoxEditingRules) {
  Connect(Guide());
  ScriptRandom({50, 99, 0});  // the 75 x's are missing: Spazzolino da denti
  std::string eighty(80, 'x');
  Keys({"abc", KeyEsc, KeyReturn, "   ", KeyReturn, eighty, KeyReturn, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  // The box: whole width, rows 10 to 12, its title on the top edge.
  ASSERT_TRUE(ShowKey(0));
  EXPECT_EQ(CharAt(10, 1), "╒");
  EXPECT_EQ(CharAt(12, 80), "╛");
  EXPECT_NE(TextAt(10, 1, 80).find("Accesso Iperonda"), std::string::npos);
  EXPECT_EQ(TextAt(10, 1, 80).find(" Accesso Iperonda "), std::string::npos);
  ShowLive();
  for (size_t k : {4u, 5u, 9u}) {  // after Esc, after an empty Return, after blanks only
    SCOPED_TRACE(k);
    ASSERT_TRUE(ShowKey(k));
    EXPECT_EQ(CharAt(10, 1), "╒");
    EXPECT_EQ(TextAt(11, 3, 10), std::string(10, ' '));
    ShowLive();
  }
  ASSERT_TRUE(ShowKey(89));  // 80 x's typed: the field holds 75
  EXPECT_EQ(TextAt(11, 3, 75), std::string(75, 'x'));
  EXPECT_EQ(TextAt(11, 78, 2), "  ");
  EXPECT_TRUE(AttrRun(11, 3, 75, 0x0F));
  ShowLive();
  EXPECT_TRUE(Reading(90, "Lo spazzolino da denti."));
}

TEST_F(ConsultTest, BlanksAroundATitleAreDropped) {
  Connect(Guide());
  struct Case {
    const char* Typed;
    std::vector<int32_t> Draws;
    const char* Shown;
  } cases[] = {
      {"  Terra  ", {50, 0}, "La Terra: praticamente innocua."},
      {"Fine ", {50, 1, 0}, "Zorn: un tipo poco raccomandabile."},  // unreachable from the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    ResetScript();
    ScriptRandom(c.Draws);
    Keys({c.Typed, KeyReturn, KeyEsc});
    ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
    EXPECT_TRUE(Reading(std::string(c.Typed).size() + 1, c.Shown));
  }
  // From the index the title with its blank is reached.
  ResetScript();
  ScriptRandom({50, 0});
  Keys({KeyReturn, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultIndex(Browser.IndexList); }), -1);
  EXPECT_TRUE(Reading(1, "Raggiungibile solo dall'indice."));
}

TEST_F(ConsultTest, IndexLeftAtOnceLooksNothingUp) {
  Connect(Guide());
  UnrewindMenu();
  ScriptRandom({0});  // a lookup would show the network message
  Keys({KeyDown, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultIndex(Browser.IndexList); }), -1);
  EXPECT_EQ(Rec.ClockMs, 0);
  EXPECT_EQ(Random(100), 0);
  EXPECT_TRUE(MenuRewound());
  EXPECT_EQ(Console.Windows.size(), 0u);
}

TEST_F(ConsultTest, IndexSessionReadsUntilEsc) {
  Connect(Guide());
  ScriptRandom({50, 5, 50, 6});
  Keys({"t", KeyReturn, KeySpace, KeyReturn, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultIndex(Browser.IndexList); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_TRUE(Reading(2, "La Terra: praticamente innocua."));
  EXPECT_TRUE(Reading(4, "Zorn: un tipo poco raccomandabile."));
}

TEST_F(ConsultTest, EmptyIndexWarnsInTheIndexAndStillAsksInTheGuide) {
  Connect({});
  Keys({'x'});
  ASSERT_EQ(RunProgram([] { ConsultIndex(Browser.IndexList); }), -1);
  ASSERT_TRUE(ShowKey(0));
  EXPECT_SCREEN(14, 27, "Non esistono riferimenti !");
  ShowLive();
  // The guide asks for a title; the entry shown is empty, its page title the random part alone.
  ResetScript();
  ScriptRandom({50, 20, 7});
  Keys({"Zorn", KeyReturn, KeyPgDn, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_NE(TopRow(5).find(" Pag.7 "), std::string::npos);
  EXPECT_TRUE(Reading(5, std::string(20, ' ')));
}

TEST_F(ConsultTest, ASecondCommandStartsAfresh) {
  Connect(Guide());
  ScriptRandom({50, 0, 50, 0});
  Keys({"Terra", KeyReturn, KeyEsc, "Zorn", KeyReturn, KeyPgDn, KeyEsc});
  ASSERT_EQ(RunProgram([] {
              ConsultGuide(Browser.IndexList);
              ConsultGuide(Browser.IndexList);
            }),
            -1);
  ASSERT_TRUE(ShowKey(7));  // the title box of the second command is empty
  EXPECT_EQ(TextAt(11, 3, 10), std::string(10, ' '));
  ShowLive();
  EXPECT_TRUE(Reading(12, "Zorn: un tipo poco raccomandabile."));
  ASSERT_TRUE(ShowKey(12));
  EXPECT_EQ(TextAt(3, 3, 10), std::string(10, ' '));  // nothing of Terra remains
}

// Down in the title box (an extended key its editor does nothing with) opens the index window at
// the first title at or after the text typed, highlighted on the window's first row; Return reads
// it as a choice from the index; Esc goes back to the box with the text and the cursor as they
// were. Tab is still typed into the field as a control character.
TEST_F(ConsultTest, DownInTheTitleBoxDropsTheIndexDown) {
  std::vector<MiniEntry> guide = Guide();
  guide.push_back({{"Spazzolino"}, {"Lo spazzolino e basta."}});
  Connect(guide);  // the index: "Fine ", Ondessa, Spazzolino, Spazzolino da denti, Terra, Zorn
  const WindowSpec& w = Shell.Scheme.IndexWindow;
  const int row = w.Y1 + 1, col = w.X1 + 2;  // the window's first line
  auto highlighted = [&](size_t key, const std::string& title, const std::string& next) {
    if (!ShowKey(key)) return false;
    bool ok = TextAt(row, col, static_cast<int>(title.size())) == title &&
              AttrRun(row, col, static_cast<int>(title.size()), SelectionHighlightAttr()) &&
              TextAt(row + 1, col, static_cast<int>(next.size())) == next &&
              TextAt(w.Y1, w.X1, 80).find("Indice") != std::string::npos;
    if (!ok) ADD_FAILURE() << ScreenDump();
    ShowLive();
    return ok;
  };
  struct Case {
    std::string Typed;
    std::string First, Next;  // the highlighted title and the line below it
  } cases[] = {
      {"Spaz", "Spazzolino", "Spazzolino da denti"},
      {"Spazzolino ", "Spazzolino", "Spazzolino da denti"},  // blanks around it go, as on Return
      {"Spazzolino d", "Spazzolino da denti", "Terra"},
      {"P", "Spazzolino", "Spazzolino da denti"},  // not a start of any: the next title
      {"", "Fine ", "Ondessa"},
      {"zz", "Zorn", ""},  // after every title: the last one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    ResetScript();
    ScriptRandom({50, 0});
    Keys({c.Typed, KeyDown, KeyReturn, KeyEsc});
    ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
    EXPECT_EQ(KeysLeft(), 0u);
    EXPECT_TRUE(highlighted(c.Typed.size() + 1, c.First, c.Next));
  }
  // Return reads the highlighted title, as the index window does.
  ResetScript();
  ScriptRandom({50, 0});
  Keys({"Spaz", KeyDown, KeyReturn, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  EXPECT_TRUE(Reading(6, "Lo spazzolino e basta."));
  // Esc: the box again, "Spaz" with the cursor where Left put it; what is typed goes in there.
  ResetScript();
  ScriptRandom({50, 0, 0});
  Keys({"Spaz", KeyLeft, KeyDown, KeyDown, KeyEsc, "X", "\t", KeyReturn, KeyEsc});
  ASSERT_EQ(RunProgram([] { ConsultGuide(Browser.IndexList); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  ASSERT_TRUE(ShowKey(7));  // the index window with Spazzolino da denti, after one Down in it
  EXPECT_EQ(TextAt(row + 1, col, 19), "Spazzolino da denti");
  EXPECT_TRUE(AttrRun(row + 1, col, 19, SelectionHighlightAttr()));
  ShowLive();
  ASSERT_TRUE(ShowKey(8));  // Esc: the box as it was, nothing of the window left
  EXPECT_EQ(TextAt(10, 1, 80).find("Accesso Iperonda") != std::string::npos, true);
  EXPECT_EQ(TextAt(11, 3, 6), "Spaz  ");
  EXPECT_EQ(Console.Screen.CursorRow, 11);
  EXPECT_EQ(Console.Screen.CursorCol, 3 + 3);
  EXPECT_EQ(TextAt(row + 2, col, 10), std::string(10, ' ')) << ScreenDump();
  ShowLive();
  ASSERT_TRUE(ShowKey(10));  // X went in before the z; Tab is a control character of the field
  EXPECT_EQ(TextAt(11, 3, 6), "SpaXIz");
  EXPECT_EQ(AttrAt(11, 7), 0x84);
  ShowLive();
}

}  // namespace
