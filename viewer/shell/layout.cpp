// Placeholder until the layouts are built.
#include "viewer/shell/layout.h"

ShellState Shell;

void SetMonoLayout() {}
void SetColourLayout() {}
void SetLayout43() {}
void SetLayout50() {}
void SetInitialLayout() {}
void ScreenOptions() {}
