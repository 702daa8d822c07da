// The program-wide state as tests arrange it: one reset of the whole program's state, and small
// named setters for what a test puts in place before it runs a command. Tests change a module's
// state only through these (or the module's own reset and calls), never field by field, so that
// a field added to a state struct is reset in one place.
#pragma once
#include <cstdint>
#include <string>

#include "console/screen.h"

struct ColourScheme;
struct Menu;

// Every subsystem back to its start state: what a run left open is dropped (writing nothing), what
// it allocated is freed, the hooks are cleared, the engine is started again and the console is
// brought up without a backend. The random generator is seeded with 1, no draws scripted.
void ResetProgramState();

// The console.
void SetAdapter(int adapter);                 // Console.Adapter
void SetVideoMode(int mode);                  // Console.VideoMode
void SetTextAttr(uint8_t attr);               // Console.TextAttr
void SetPendingScan(int scan);                // Console.PendingScan: the key's second half to come
void SetCursor(int row, int col);             // the cursor's place on the screen
void SetCursorShape(CursorShape shape);
void SetScreen(const TextScreen& screen);     // the whole screen, cursor included
void SetCell(int row, int col, Cell cell);    // one cell of the screen
void SetCellAttr(int row, int col, uint8_t attr);  // one cell's attribute, its character kept

// The viewer's shell.
void SetScheme(const ColourScheme& scheme);   // Shell.Scheme
void SetMainMenu(Menu* menu);                 // MainMenu, the previous one not freed

// The engine.
void SetEngineError(int code);                       // Engine.EngineError
void SetInsertResult(int32_t recNo, bool engineOK);  // as a VXInsert leaves Engine

// The browser.
// As at the end of a run: the archive closed, the index list freed, not connected.
void DisconnectArchive();
void SetNetworkMessage(void (*show)());       // Browser.NetworkMessage
void SetArchiveBase(const std::string& base); // Browser.ArchiveBase, the base "Collega" opens
void SetGuideFolder(const std::string& folder);

// The builder: its standard output and standard error lines appended to out and err (UTF-8, LF)
// instead of printed; nullptr prints them again.
void CaptureBuilderOutput(std::string* out, std::string* err = nullptr);
