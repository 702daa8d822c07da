// A program (the built viewer unless told otherwise) on a pseudo-terminal that the test plays
// itself: everything the program writes is read into Out, keys and terminal answers are written.
// A PtyRun owns its program: the destructor ends one still running and closes the terminal.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct PtyRun {
  // How it starts; set before Start.
  std::string Program;  // empty: the built viewer
  std::vector<std::string> Args;  // its arguments
  std::vector<std::string> Env = {"TERM=xterm-256color", "SDL_AUDIODRIVER=dummy"};
  int Rows = 25, Cols = 80, XPixels = 0, YPixels = 0;
  int Keyboard = -1;  // when not -1, the program's standard input instead of the terminal
  // When true, the program's standard input is a second pseudo-terminal in raw mode that is not
  // its controlling one (closing it sends no hang-up); KeyboardSide is ours.
  bool OwnKeyboard = false;
  std::string OutputFile;  // when set, the program's standard output (made or emptied) instead
  std::string ErrorFile;   // the same for its standard error ("/dev/null" to drop it)
  int FileLimit = -1;      // when not -1, the most descriptors the program may hold open

  pid_t Pid = -1;
  int Master = -1;  // the terminal's side
  int KeyboardSide = -1;  // the second terminal's side, with OwnKeyboard
  std::string Out;  // everything the program wrote
  int EndStatus = -1;  // the wait status, once Running has seen the end

  PtyRun() = default;
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;
  ~PtyRun();

  // Starts the program in dir, holding no descriptor of the test but its terminal (and Keyboard).
  // False when it could not fork; a child that cannot enter dir ends with 98, one that cannot run
  // the program with 99.
  bool Start(const std::string& dir);
  // Reads what comes for ms milliseconds, or until the terminal reports its end.
  void Drain(int ms);
  // Reads until ms milliseconds pass without output.
  void DrainUntilQuiet(int ms);
  // Reads until text has been written at or after position from; false after ms without it.
  bool WaitFor(const std::string& text, size_t from = 0, int ms = 10000);
  // Writes bytes to the terminal, as a terminal's answer or a paste arrives.
  void Write(const std::string& bytes);
  // Types keys 32 bytes at a time, then lets the program answer for ms; an Esc needs a pause
  // after it to stand alone.
  void Type(const std::string& keys, int ms = 150);
  // How often text occurs in Out.
  size_t Count(const std::string& text) const;
  // Whether the program still runs; once it has ended (and been reaped), false, and Wait gives its
  // code at once.
  bool Running();
  // Waits up to ten seconds for the program to end, reading meanwhile; its exit code, -1 when a
  // signal ended it, -2 when it had to be killed.
  int Wait();
  // Waits for the program's end without a limit; its wait status.
  int Reap();
  // Closes the terminal's side: the hang-up of the terminal.
  void CloseTerminal();
  // Closes the second terminal's side: the end of the program's input.
  void CloseKeyboard();
};
