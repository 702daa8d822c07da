// Placeholder: silent until the sound card speaker is built.
#include "console/speaker.h"

void SpeakerOpen() {}
void SpeakerTone(int) {}
void SpeakerClose() {}
