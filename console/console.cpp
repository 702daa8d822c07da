#include "console/console.h"

#include "ground/program.h"

ConsoleState Console;

void InitConsole(Backend* out) {
  Console = ConsoleState{};
  Console.Out = out;
  Console.Adapter = static_cast<int16_t>(out ? out->DetectAdapter() : AdapterCga);
  Console.VideoMode = TextModeOf(Console.Adapter);
  SetRestoreHook(RestoreConsole);
}

void PresentScreen() {
  if (Console.Out) Console.Out->Present(Console.Screen);
}

void RestoreConsole() {
  if (Console.Out) Console.Out->Restore();
}
