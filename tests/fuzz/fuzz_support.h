// What the three fuzz harnesses share: a private scratch directory, the program's end turned into
// an unwind back to the harness, the reset of every program-wide state between runs (engine, file
// faults, console and window stack, menu, browser, builder, accessories), file helpers, and the
// report of a finding. The harness owns nothing between runs; a run must start with BeginRun.
// Never let a FuzzEnded escape a harness entry point.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/files.h"

// How a run of the program's code ended: it returned, or it reached EndProgram with Code.
struct FuzzOutcome {
  bool Ended = false;
  int Code = 0;
};

// Creates a directory of its own for this process (on /dev/shm when there is one) and makes it the
// current directory; the directory and its files are removed when the process exits.
void EnterScratchDirectory(const char* harness);
// Resets every program-wide state the harnesses touch and closes the files a run left open.
void BeginRun();
// Runs body with EndProgram (EndProgram, RuntimeError, FatalError, a dry key script, Ctrl-C)
// unwinding back here instead of exiting.
FuzzOutcome RunUntilEnd(const std::function<void()>& body);
// A finding: the message on standard error, the scratch directory removed, then abort() so that
// libFuzzer keeps the input.
[[noreturn]] void Finding(const std::string& what);
// Runs a check of what a run left behind (reads through the engine) under the same end handling:
// damage found there ends the program through the fatal report, and that is a finding naming
// what and the report's error line, never the quiet end of the replay.
void CheckWithoutEnd(const std::string& what, const std::function<void()>& check);

void WriteFileBytes(const char* name, const void* data, size_t size);
bool FileExists(const char* name);
// The descriptors the process holds open now.
int OpenDescriptors();
void RemoveFile(const char* name);
// The DOS result codes the file layer gives for input/output errors, i.e. what RuntimeError
// may legitimately end the program with.
bool IsDosIoCode(int code);
