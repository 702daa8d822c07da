#include "builder/output.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "builder/findings.h"
#include "ground/speaker.h"
#include "engine/engine.h"
#include "ground/cp437.h"
#include "ground/program.h"

BuilderOutputState BuilderOutput;

void ResetBuilderOutput() { BuilderOutput = BuilderOutputState{}; }

namespace {

void Write(const std::string& utf8) {
  if (BuilderOutput.Capture) {
    *BuilderOutput.Capture += utf8;
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void BeepTone(int hz, int ms) {
  SpeakerOpen();
  SpeakerTone(hz);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  SpeakerTone(0);
}

// The findings gathered so far come first: the report ends the program.
void DrawBoxAsText(const std::string rows[6]) {
  PrintFindingsSoFar();
  for (int i = 0; i < 6; i++) PrintLine(rows[i]);
  std::fflush(stdout);
}

// One key from a terminal, read without echo and without waiting for Return; nothing otherwise,
// so a builder run from a script or a pipe never hangs on its error report.
// The terminal's modes while the key wait has changed them, for an end by a signal meanwhile.
termios SavedModes;
volatile sig_atomic_t ModesChanged = 0;

void RestoreModesOnSignal() {
  if (ModesChanged) tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
}

void WaitKeyOnTerminal() {
  std::fflush(stdout);
  if (!isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &SavedModes) != 0) return;
  AddSignalHook(RestoreModesOnSignal);
  termios raw = SavedModes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ModesChanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char c;
  while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  ModesChanged = 0;
}

}  // namespace

void PrintLine(const std::string& cp437) { Write(Cp437AsUtf8(cp437) + "\n"); }

void PrintErrorLine(const std::string& utf8) {
  if (BuilderOutput.ErrorCapture) {
    *BuilderOutput.ErrorCapture += utf8 + "\n";
    return;
  }
  std::string line = utf8 + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void InstallBuilderFatalHooks() {
  FatalHooks hooks;
  hooks.Beep = BeepTone;
  hooks.DrawErrorBox = DrawBoxAsText;
  hooks.WaitKey = WaitKeyOnTerminal;
  hooks.ResetScreen = nullptr;
  SetFatalHooks(hooks);
}
