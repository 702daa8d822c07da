/*
 * Keeps the run's one console state and forwards presenting, restoring and long steps to its
 * backend, doing nothing when there is none.
 */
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

void RedetectAdapter() {
  auto bySize = [](int a) { return a == AdapterCga || a == AdapterEga || a == AdapterVga; };
  if (!Console.Out || !bySize(Console.Adapter)) return;
  const int now = Console.Out->DetectAdapter();
  // AdapterNone is not stored, so the earlier adapter stands. VideoMode needs no update, as all
  // three adapters use VideoColour80.
  if (bySize(now)) Console.Adapter = static_cast<int16_t>(now);
}

void PresentScreen() {
  if (Console.Out) Console.Out->Present(Console.Screen);
}

void RestoreConsole() {
  if (Console.Out) Console.Out->Restore();
}

LongStep::LongStep() {
  if (Console.Out) Console.Out->LongStep(true);
}

LongStep::~LongStep() {
  if (Console.Out) Console.Out->LongStep(false);
}
