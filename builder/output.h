// The builder's console: its lines as UTF-8 on standard output (CP437 bytes through the code page
// table, each line ended with LF), the author's warnings and errors on standard error, and the
// engine's fatal error report rendered for a program without a full-screen console. Owns
// BuilderOutput; a caller that sets a capture must clear it before the string goes away. Never
// write CP437 bytes to standard output directly.
#pragma once
#include <string>

struct BuilderOutputState {
  std::string* Capture = nullptr;       // when set, lines are appended here (UTF-8, LF) instead
  std::string* ErrorCapture = nullptr;  // the same for the lines of standard error
};
extern BuilderOutputState BuilderOutput;
// Lines to standard output and standard error again, nothing captured.
void ResetBuilderOutput();

// Prints one CP437 line and a line feed.
void PrintLine(const std::string& cp437);
// Writes one UTF-8 line and a line feed to standard error (warnings and errors for the author).
void PrintErrorLine(const std::string& utf8);
// Installs the fatal hooks: a beep on the speaker, the error box as six text lines, a key wait
// only when standard input is a terminal, no cursor step.
void InstallBuilderFatalHooks();
