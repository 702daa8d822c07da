// F1's key lists, through the whole viewer from a new start: on the menu bar and in an open list, in
// the search results, in the text view and in the index window, each in its box, closed by Esc or
// F1 with the screen as it was; and where F1 keeps the meaning every key has: a notice closes, the
// clock stops, the title box takes no text from it.
#include "viewer/shell/keyhelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "tests/support/viewer_run.h"

namespace {

class KeyHelpTest : public ViewerRunTest {
 protected:
  std::vector<MiniEntry> Guide() const override {
    return {{{"Zorn"}, {"Zorn: un tipo poco raccomandabile.", "#Ondessa"}},
            {{"Ondessa"}, {"Ondessa: la bevanda di Zorn."}}};
  }
  // The box of place's list shown when key k was read: its caption on the top edge, its lines in
  // the title and body colours, the closing words on its last row.
  bool ShowsList(size_t k, KeyPlace place) {
    const std::vector<KeyHelpLine> lines = KeyHelpLines(place);
    const int h = static_cast<int>(lines.size()) + 4, top = (25 - h) / 2;
    bool ok = Shows(k, top, 10, "╒══════════════════════════ Tasti ══════════════════════════╕");
    ok = Shows(k, top + h, 10, "╘═══════════════════════════════════════════════════════════╛") && ok;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int row = top + 2 + static_cast<int>(i);
      ok = Shows(k, row, 13, lines[i].Key) && ok;
      ok = Shows(k, row, 26, lines[i].Does) && ok;
    }
    ok = Shows(k, top + h - 1, 10, "│                      Esc, F1 chiude                       │") && ok;
    return ok;
  }
};

TEST_F(KeyHelpTest, F1ListsTheKeysOfEachPlaceAndEscOrF1LeavesTheScreenAsItWas) {
  KeyScript s;
  const size_t bar = s.Add("xx");                 // the splash
  const size_t barList = s.Add(KeyF1);
  const size_t barAfter = s.Add(KeyEsc);
  const size_t open = s.Add(KeyDown);              // "Sistema"'s list
  const size_t openList = s.Add(KeyF1);
  const size_t openAfter = s.Add(KeyF1);
  s.Add(KeyEsc);
  s.Add(KeyF7);                                    // connects, the box
  const size_t results = s.Add("zorn\r");
  const size_t resultsList = s.Add(KeyF1);
  const size_t resultsAfter = s.Add(KeyEsc);
  const size_t text = s.Add(KeyReturn);            // the first result
  const size_t textList = s.Add(KeyF1);
  const size_t textAfter = s.Add(KeyEsc);
  const size_t index = s.Add(KeyReturn);           // the index window
  const size_t indexList = s.Add(KeyF1);
  const size_t indexAfter = s.Add(KeyF1);
  s.Add(KeyEsc);
  s.Add(KeyEsc);                                   // the reading ends
  s.Add("ai");                                     // Esci
  ASSERT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);

  EXPECT_TRUE(ShowsList(barList, KeyPlace::Menu));
  EXPECT_TRUE(SameAt(bar, barAfter));
  EXPECT_TRUE(ShowsList(openList, KeyPlace::Menu));
  EXPECT_TRUE(SameAt(open, openAfter));
  EXPECT_TRUE(Shows(open, 6, 3, "│ Informazioni su..."));
  EXPECT_TRUE(ShowsList(resultsList, KeyPlace::Results));
  EXPECT_TRUE(SameAt(results, resultsAfter));
  EXPECT_TRUE(Shows(results, 3, 33, " Trovate 2 voci "));
  EXPECT_TRUE(ShowsList(textList, KeyPlace::Text));
  EXPECT_TRUE(Shows(textList, 14, 13, "Shift-F8     parola trovata precedente"));
  EXPECT_TRUE(SameAt(text, textAfter));
  EXPECT_TRUE(Shows(text, 25, 6, "PgUp, PgDn per leggere, Spazio riferimenti, Return indice, Esc esce"));
  EXPECT_TRUE(ShowsList(indexList, KeyPlace::Selection));
  EXPECT_TRUE(SameAt(index, indexAfter));
  EXPECT_TRUE(Shows(index, 3, 1, "╒═══════════════════════════════════ Indice ═══"));
  EXPECT_EQ(Beeps(), 0);
}

// In a notice and in the clock F1 is any key: it closes them (its scan code, left pending, is a
// character the menu has no item for); in the title box it types nothing.
TEST_F(KeyHelpTest, F1KeepsTheMeaningOfAnyKeyInTheNoticesTheClockAndTheTitleBox) {
  KeyScript s;
  s.Add("xx");
  const size_t about = s.Add("si");                // "Sistema", "Informazioni su..."
  const size_t afterAbout = s.Add(KeyF1);
  const size_t clock = s.Add("so");                // "Ora di sistema"
  const size_t afterClock = s.Add(KeyF1);
  s.Add("ac");                                     // Collega
  const size_t titleBox = s.Add("cc");             // "Consulta Vagapedia"
  const size_t afterF1 = s.Add(KeyF1);
  const size_t typed = s.Add("zorn");
  s.Add(KeyReturn);
  s.Add(KeyEsc);
  s.Add("ai");
  ASSERT_EQ(RunViewerWith(s), 0) << ScreenDump();
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_TRUE(Shows(about, 25, 29, "Premere un tasto per uscire."));
  EXPECT_TRUE(Shows(clock, 9, 15, "╒═════════════════ Ora di Morvia"));
  // Each closed, and no list opened: the menu bar alone.
  for (size_t k : {afterAbout, afterClock}) {
    EXPECT_TRUE(Shows(k, 3, 1, "│ Sistema              Archivio "));
    for (int row = 5; row <= 25; ++row) EXPECT_TRUE(Shows(k, row, 1, std::string(80, ' ')));
  }
  EXPECT_TRUE(Shows(titleBox, 10, 1, "╒═══════════════════════════════Accesso Iperonda"));
  EXPECT_TRUE(SameAt(titleBox, afterF1));
  EXPECT_TRUE(Shows(typed, 11, 1, "│ zorn "));
  EXPECT_EQ(Beeps(), 0);
}

}  // namespace
