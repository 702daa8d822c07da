// Placeholder bodies until the notices are built.
#include "viewer/accessories/notices.h"

void ShowAbout(bool) {}
void ShowHelp() {}
void ShowDoNotChoose() {}
void ShowConfiguration() {}
void ShowBoss() {}
void ShowNetworkMessage() {}
