// The console's and the engine's setters of tests/support/state.h.
#include "console/console.h"
#include "engine/engine.h"
#include "tests/support/state.h"

void SetAdapter(int adapter) { Console.Adapter = static_cast<int16_t>(adapter); }
void SetVideoMode(int mode) { Console.VideoMode = mode; }
void SetTextAttr(uint8_t attr) { Console.TextAttr = attr; }
void SetPendingScan(int scan) { Console.PendingScan = scan; }
// Sets the position only; a hidden cursor stays hidden until SetCursorShape changes it.
void SetCursor(int row, int col) {
  Console.Screen.CursorRow = row;
  Console.Screen.CursorCol = col;
}
void SetCursorShape(CursorShape shape) { Console.Screen.Cursor = shape; }
// Replaces cells, size and cursor together, so SetCell and SetCursor calls made earlier are lost.
void SetScreen(const TextScreen& screen) { Console.Screen = screen; }
void SetCell(int row, int col, Cell cell) { ScreenCell(Console.Screen, row, col) = cell; }
void SetCellAttr(int row, int col, uint8_t attr) { ScreenCell(Console.Screen, row, col).Attr = attr; }

void SetEngineError(int code) { Engine.EngineError = code; }
// Sets these two fields only. EngineError keeps its value, so a test that needs a code as well
// calls SetEngineError.
void SetInsertResult(int32_t recNo, bool engineOK) {
  Engine.TableRecNo = recNo;
  Engine.EngineOK = engineOK;
}
