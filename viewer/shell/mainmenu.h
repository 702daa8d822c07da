// The viewer's one pull-down menu: its tree of items and command codes, its frames and colours.
// BuildMainMenu makes it once at start-up; the menu lives until the program ends and is never
// rebuilt, so it keeps its place whatever the screen layout. Callers must not change its levels.
#pragma once
#include <cstdint>

#include "console/menu.h"

// Menu command codes (the main loop compares their low 16 bits).
constexpr int32_t CodeAbout = 1, CodeHelp = 2, CodePuzzle = 3, CodeCalculator = 4, CodeConnect = 5,
                  CodeConsultGuide = 6, CodeConsultIndex = 7, CodeBoss = 8,
                  CodeConfiguration = 9, CodeScreenOptions = 10, CodeClock = 997,
                  CodeDoNotChoose = 998, CodeExit = 999;

// The menu's fixed colours (frame, header, body, selected item, selection letter, help line) and
// frame characters; they do not follow the screen layout.
constexpr MenuColours MainMenuColours{0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0E};
constexpr MenuFrame BarFrame{0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};
constexpr MenuFrame ListFrame{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};

// The one menu of the viewer, built at start-up and never freed.
extern Menu* MainMenu;
// Frees the menu (when built) and leaves MainMenu nullptr, for a run cut short (tests).
void ResetMainMenu();

// Builds the whole menu with every level's first item current. When memory runs out, menu may be
// nullptr or incomplete and MenuOutOfMemory() is true.
void BuildMainMenu(Menu*& menu);
