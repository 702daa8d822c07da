// The one way out of a program. EndProgram restores the terminal (through the hook the console
// registers), runs the cleanup hook and exits with the code; RuntimeError writes the run-time
// error report for an input/output error on an ordinary file and ends with that code; FailProgram
// ends a failed run with one line on standard error.
// Tests and fuzz harnesses may install an end handler that unwinds instead of exiting.
#pragma once
#include <string>

using RestoreHook = void (*)();
using EndHandler = void (*)(int code);  // must not return (throw or longjmp), or return to exit

// Called before the program ends (the console registers its terminal restore here).
void SetRestoreHook(RestoreHook hook);
// Called at every end after the restore hook (the builder removes its unfinished build here).
void SetCleanupHook(RestoreHook hook);
// Replaces the exit: the handler runs after the hooks; if it returns, the program exits.
void SetEndHandler(EndHandler handler);
// A line for standard error at the end, whatever the end: "<program>: <line>" after the restore
// (a screen program says so what it could only show as an empty screen). An empty line takes it
// back; a later call replaces the earlier line.
void SetEndNote(const std::string& line);
const std::string& EndNote();

// The name the program was started under, for messages ("builder", "vagapedia").
const char* ProgramName();

[[noreturn]] void EndProgram(int code);
// "Runtime error <code> at XXXX:XXXX" on standard output after the restore, then on standard error
// "<program>: cannot <action> <file>: <reason>", exit code `code`. The address is the caller's
// return address folded to segment:offset form.
[[noreturn]] void RuntimeError(int code, const char* action, const std::string& file);
// After the restore, "<program>: <what>" on standard error (each line of a text of several lines
// so), then the end with `code`.
[[noreturn]] void FailProgram(int code, const std::string& what);
// After the restore, line as it is on standard error, then the end with `code`.
[[noreturn]] void EndWithLine(int code, const std::string& line);

// Ends the program with exit code 128 + n when signal n (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is sent
// to it: the signal hooks run first, inside the handler, newest first; then _exit, so output still
// buffered is lost. A hook may use only async-signal-safe calls (unlink, rmdir, tcsetattr). A
// screen program catches these signals itself, where it can restore the terminal (console/).
void EndOnSignals();
constexpr int SignalHookSlots = 4;
// Adds a hook for the end by a signal (once however often it is added); false when all
// SignalHookSlots are taken.
bool AddSignalHook(RestoreHook hook);
// The end by signal sig from inside a handler of one's own, whatever the program was doing: the
// signal hooks, newest first, the end note on standard error, then _exit(128 + sig). Only
// async-signal-safe calls; a sanitized build's leak check at exit is not run.
[[noreturn]] void EndNowBySignal(int sig);
