// Placeholder until the terminal backend is built.
#include "console/backend.h"

Backend* NewTerminalBackend() { return nullptr; }
