// The one way out of a program. EndProgram restores the terminal (through the hook the console
// registers) and exits with the code; RuntimeError writes the platform's run-time error report for
// an input/output error on an ordinary file and ends with that code.
// Tests and fuzz harnesses may install an end handler that unwinds instead of exiting.
#pragma once

using RestoreHook = void (*)();
using EndHandler = void (*)(int code);  // must not return (throw or longjmp), or return to exit

// Called before the program ends (the console registers its terminal restore here).
void SetRestoreHook(RestoreHook hook);
// Replaces the exit: the handler runs after the restore hook; if it returns, the program exits.
void SetEndHandler(EndHandler handler);

[[noreturn]] void EndProgram(int code);
// "Runtime error <code> at XXXX:XXXX" on standard output after the restore, exit code `code`.
// The address is the caller's return address folded to segment:offset form.
[[noreturn]] void RuntimeError(int code);
