// The start-up splash on the graphics screen. Sets Shell.AdapterCode, installs the first layout
// and clears the screen.
#pragma once

void ShowSplash();
