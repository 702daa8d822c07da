// Pull-down menus: a tree of levels (a horizontal bar, vertical lists below it) built once, run
// over the virtual screen, and taken off it again. The menu owns its levels and the screen it saved
// under them; MenuDispose frees the whole tree. Callers must build levels strictly nested
// (MenuOpenLevel after the item it belongs to, one MenuCloseLevel for each) and never draw into a
// level's rectangle expecting it to survive MenuHide: the saved screen is put back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

enum class MenuOrientation : uint8_t { Horizontal, Vertical };

// Frame characters in the order upper-left, lower-left, upper-right, lower-right, horizontal,
// vertical.
struct MenuFrame {
  uint8_t UpperLeft, LowerLeft, UpperRight, LowerRight, Horizontal, Vertical;
};

// Attributes in the order frame, header, body, selected item, selection letter, help line.
struct MenuColours {
  uint8_t Frame, Header, Body, Selected, Letter, Help;
};

struct MenuLevel;

struct MenuItem {
  std::string Text;
  int Position;      // bar: column offset from the level's X; list: row offset from its Y
  int LetterIndex;   // 1-based index into Text of the selection letter
  int32_t Code;
  std::string Help;
  MenuLevel* Sub = nullptr;  // owned
};

struct MenuLevel {
  int X, Y;                  // upper-left frame corner
  int HelpRow;
  MenuOrientation Orientation;
  MenuFrame Frame;
  MenuColours Colours;
  std::string Header;
  std::vector<MenuItem> Items;
  int Current = 0;           // index into Items
  MenuLevel* Parent = nullptr;
  // While shown: the rectangle it covers and the cells that were under it.
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  SavedCells Under;
};

struct Menu {
  MenuLevel* Root = nullptr;           // the first level opened (the bar)
  std::vector<MenuLevel*> Building;    // levels opened and not yet closed while building
  std::vector<MenuLevel*> Open;        // levels on screen, bar first
  bool HelpSaved = false;
  SavedCells UnderHelp;                // the help row as it was before the menu showed
  int HelpRowSaved = 1;
  // An extended key (its scan code; 0 for none) that ends a run from any level: MenuRun then
  // returns 0 with key 0 and HotKeyEnded true, the menu still on screen.
  uint8_t HotScan = 0;
  bool HotKeyEnded = false;
  // An extended key (0 for none) that runs Help from any level without ending the run; Help must
  // leave the screen as it found it.
  uint8_t HelpScan = 0;
  void (*Help)() = nullptr;
};

// The menu component's error state: set when memory runs out; from then on every menu operation
// does nothing and MenuRun returns 0 at once.
struct MenuSystemState {
  bool OutOfMemory = false;
  int AllocationsLeft = -1;  // test seam: allocations allowed before a simulated failure; -1 = any
};
extern MenuSystemState MenuSystem;
// No error, and the test seam back to any number of allocations.
void ResetMenuSystem();

// Clears the error state (start-up); the test seam stays as set.
void MenuInit();
bool MenuOutOfMemory();
// Tests: the next n allocations of the menu component succeed, the one after fails.
void MenuFailAfterAllocations(int n);

// A new empty menu; nullptr (and the error state set) when memory runs out.
Menu* MenuNew();
// Opens a level: the first one is the root; later ones become the sub-level of the last item added
// to the innermost open level.
void MenuOpenLevel(Menu* m, int x, int y, int helpRow, MenuOrientation orientation,
                   const MenuFrame& frame, const MenuColours& colours, const std::string& header);
// Adds an item to the innermost open level.
void MenuAddItem(Menu* m, const std::string& text, int position, int letterIndex, int32_t code,
                 const std::string& help);
void MenuCloseLevel(Menu* m);
// Makes the first item current at every level.
void MenuRewind(Menu* m);
// Shows the bar (if the menu is not on screen) and reads keys until an item without a sub-level is
// chosen (key CharReturn) or Esc is pressed on the bar (key CharEsc); returns the item's code. The menu stays on
// screen. With the error state set, returns 0 at once with key 0. The hot key ends it as above.
int32_t MenuRun(Menu* m, uint8_t& key);
// Takes every open level off the screen and restores the help row; rewind also makes every level's
// first item current. Works in the error state too, so that nothing is left on the screen.
void MenuHide(Menu* m, bool rewind);
// Frees the whole tree (after MenuHide); nullptr is ignored.
void MenuDispose(Menu* m);
