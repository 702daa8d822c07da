/*
 * Builds the menu tree from a local table: a horizontal bar whose titles each carry a vertical
 * list. Nesting comes only from the order in which levels are opened and closed. Building writes
 * to the caller's pointer, while resetting acts on the global one.
 */
#include "viewer/shell/mainmenu.h"

#include <string>
#include <vector>

Menu* MainMenu = nullptr;

void ResetMainMenu() {
  MenuDispose(MainMenu);
  // Cleared so that a second reset cannot dispose of the same tree again.
  MainMenu = nullptr;
}

namespace {

struct ItemSpec {
  const char* Text;
  int Position;
  // "Consulta indici" uses 10, its "i", because "Consulta Vagapedia" already takes the C.
  int Letter;  // 1-based index of the selection letter
  int32_t Code;
};

struct ListSpec {
  ItemSpec Title;  // the bar item
  // Set apart from the title's position: a 27-character item starting at column 70 would pass
  // column 80.
  int X, Y;        // the list's upper-left corner
  std::vector<ItemSpec> Items;
};

constexpr int HelpRow = 1;

}  // namespace

void BuildMainMenu(Menu*& menu) {
  // Texts are code page 437: 0x85 is "à".
  const ListSpec lists[] = {
      {{"Sistema", 2, 1, 0},
       3,
       5,
       {{"Informazioni su...", 1, 1, CodeAbout},
        {"Aiuto", 2, 1, CodeHelp},
        {" ", 3, 1, CodeDoNotChoose},
        {"Puzzle", 4, 1, CodePuzzle},
        {"Calcolatrice", 5, 1, CodeCalculator},
        {"Ora di sistema", 6, 1, CodeClock}}},
      {{"Archivio", 23, 1, 0},
       24,
       5,
       {{"Collega", 1, 1, CodeConnect},
        {"Interruzione disponibilit\x85 di accesso", 2, 1, CodeExit},
        {"Disattivazione operativit\x85", 3, 1, CodeExit},
        {"Spento", 4, 1, CodeExit},
        {"Esci", 5, 1, CodeExit}}},
      {{"Consulta", 47, 1, 0},
       48,
       5,
       {{"Consulta Vagapedia", 1, 1, CodeConsultGuide},
        {"Consulta indici", 2, 10, CodeConsultIndex}}},
      {{"Opzioni", 70, 1, 0},
       49,
       5,
       {{"Hide, the Boss is comin'...", 1, 1, CodeBoss},
        {"Configurazione", 2, 1, CodeConfiguration},
        {"Opzioni schermo", 3, 1, CodeScreenOptions}}},
  };
  menu = MenuNew();
  MenuOpenLevel(menu, 1, 2, HelpRow, MenuOrientation::Horizontal, BarFrame, MainMenuColours, "");
  for (const ListSpec& l : lists) {
    MenuAddItem(menu, l.Title.Text, l.Title.Position, l.Title.Letter, l.Title.Code, "");
    // Must follow its title's MenuAddItem, the item this list hangs from.
    MenuOpenLevel(menu, l.X, l.Y, HelpRow, MenuOrientation::Vertical, ListFrame, MainMenuColours,
                  "");
    for (const ItemSpec& it : l.Items) MenuAddItem(menu, it.Text, it.Position, it.Letter, it.Code, "");
    // Back to the bar, so the next title becomes its sibling.
    MenuCloseLevel(menu);
  }
  MenuCloseLevel(menu);
  MenuRewind(menu);
}
