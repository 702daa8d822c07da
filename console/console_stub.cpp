// Placeholder until the console core is built.
#include "console/console.h"
#include "console/window.h"

ConsoleState Console;
void ClearTextWindow() {}
