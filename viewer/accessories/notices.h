// The fixed notices of the viewer: about, help, do-not-choose, configuration, the boss screen with
// its siren, and the network message with its countdown. Each opens its box, waits as it must, and
// closes the box before it returns; they own nothing that outlives the call. A layout must be
// installed first; the network message reads no key, so keys typed meanwhile stay for the next reader.
#pragma once

void ShowAbout(bool connected);   // menu code 1
void ShowHelp();                  // menu code 2
void ShowDoNotChoose();           // menu code 998
void ShowConfiguration();         // menu code 9
void ShowBoss();                  // menu code 8
void ShowNetworkMessage();        // shown now and then by the entry lookup
