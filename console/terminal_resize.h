// A resize of the real terminal: the flag the signal handler raises (SIGWINCH), taken once per
// resize by the backend, and curses told the size the terminal has now. Owns one flag, nothing to
// free. Never call anything here but NoteResize from a signal handler.
#pragma once

// From the signal handler: a resize came (async-signal-safe).
void NoteResize();
// True once for each run of resizes caught since the last call, which lowers the flag.
bool TakeResize();
// Curses takes the terminal's present size (unchanged when the terminal gives none).
void FollowTerminalSize();
