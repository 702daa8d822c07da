// The builder's setter of tests/support/state.h.
#include "builder/output.h"
#include "tests/support/state.h"

void CaptureBuilderOutput(std::string* out, std::string* err) {
  BuilderOutput.Capture = out;
  BuilderOutput.ErrorCapture = err;
}
