// The viewer's side of the engine's fatal error report: the error box drawn on the virtual screen,
// the beep through the speaker, one key wait and the final screen reset. Installed once at
// start-up; the hooks own nothing and keep no state.
#pragma once

void InstallFatalHooks();
