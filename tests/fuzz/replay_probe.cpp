// A harness for testing the replay itself: an input "return" returns; an input "fatal" ends the
// program through the engine's fatal report (exit code 1) outside any end handling, as a check run
// outside RunUntilEnd would. Its replay must fail on the second kind.
#include <cstdint>
#include <cstring>

#include "engine/fatal.h"
#include "tests/support/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 5 && std::memcmp(data, "fatal", 5) == 0) {
    SetEngineError(100);
    FatalError("", 0);
  }
  return 0;
}
