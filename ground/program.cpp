#include "ground/program.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
RestoreHook Restore = nullptr;
EndHandler Handler = nullptr;
}  // namespace

void SetRestoreHook(RestoreHook hook) { Restore = hook; }
void SetEndHandler(EndHandler handler) { Handler = handler; }

[[noreturn]] void EndProgram(int code) {
  if (Restore) Restore();
  std::fflush(stdout);
  if (Handler) Handler(code);
  std::exit(code);
}

// The address is folded to the segment:offset form of the old report: the high 16 bits of the
// low 32 as segment, the low 16 as offset.
[[noreturn]] __attribute__((noinline)) void RuntimeError(int code) {
  auto addr = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  if (Restore) Restore();
  std::printf("Runtime error %d at %04X:%04X\n", code, static_cast<unsigned>((addr >> 16) & 0xFFFF),
              static_cast<unsigned>(addr & 0xFFFF));
  std::fflush(stdout);
  Restore = nullptr;
  EndProgram(code);
}
