// Placeholder until the graphics display is built.
#include "console/graphics.h"

void ShowFramebufferOnTerminal(const Framebuffer&, int, int) {}
void LeaveFramebufferOnTerminal() {}
