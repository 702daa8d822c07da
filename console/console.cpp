#include "console/console.h"

#include "ground/program.h"

ConsoleState Console;

void InitConsole(Backend* out) {
  Console = ConsoleState{};
  Console.Out = out;
  Console.Adapter = out ? out->DetectAdapter() : 1;
  Console.VideoMode = Console.Adapter == 7 ? 7 : 3;
  SetRestoreHook(RestoreConsole);
}

void PresentScreen() {
  if (Console.Out) Console.Out->Present(Console.Screen);
}

void RestoreConsole() {
  if (Console.Out) Console.Out->Restore();
}
