// What the end-to-end tests of the real viewer share: starting it in tmux and passing its splash,
// and a directory of the test's own holding a copy of the shipped archive. Nothing here keeps state;
// the Tmux stays the caller's.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

// Waits for each of the splash's two screens and presses a key on it, then waits for the menu bar.
// On failure the message is the screen last seen.
::testing::AssertionResult PassSplash(Tmux& t);
// Starts the built viewer in dir under TERM=term with extraEnv (as Tmux::Start) and passes its
// splash.
::testing::AssertionResult StartViewerPastSplash(Tmux& t, const std::string& dir,
                                                 const std::string& term = "tmux-256color",
                                                 const std::vector<std::string>& extraEnv = {});
// "Archivio", "Collega" from the menu bar: no message of its own, the bar comes back.
::testing::AssertionResult Collega(Tmux& t);
// "Consulta", "Consulta Vagapedia" from the menu bar, until the title box "Accesso Iperonda" shows.
::testing::AssertionResult OpenTitleBox(Tmux& t);
// "Archivio", "Collega" from the menu bar on a damaged archive, until the fatal report's box shows.
::testing::AssertionResult CollegaUntilFatalBox(Tmux& t);
// "Archivio", "Esci" from the menu bar; code is the exit code the viewer ends with within timeoutMs.
::testing::AssertionResult ArchivioEsci(Tmux& t, int& code, int timeoutMs = 10000);
// Starts a program as Tmux::Start does (an installed viewer, one run by another user, one whose
// standard error goes to a file through sh -c) and passes the viewer's splash.
::testing::AssertionResult StartPastSplash(Tmux& t, const std::string& program, const std::string& dir,
                                           const std::vector<std::string>& args = {},
                                           const std::vector<std::string>& extraEnv = {});
// The first child of the process pid (as pgrep -P lists them); -1 when it has none.
pid_t ChildOf(const std::string& pid);
// The pid of the program the pane's shell runs (its child); -1 when none shows within a second.
pid_t ViewerPid(Tmux& t);
// Runs a shell command; its exit status, and in out (when given) its standard output and error.
int Shell(const std::string& cmd, std::string* out = nullptr);
// The copy of the shipped archive's three files in the folder "archive" of the current one, made
// at the first call (CopyOfShippedArchive).
const std::string& ShippedArchiveDir();
// "Archivio", "Esci" from the menu bar, and the viewer's exit code 0 within timeoutMs; failures
// are the calling test's.
void Esci(Tmux& t, int timeoutMs = 10000);
// tmux pastes text into the pane as a terminal does: inside the bracketed paste's marks when the
// program asked for them.
void PasteText(Tmux& t, const std::string& text);
// A fresh directory of that name in the current one (removed first if present) holding copies of
// the shipped archive's files, all three unless named; its absolute path, or "" when the archive
// has not been built.
std::string CopyOfShippedArchive(const std::string& name,
                                 std::initializer_list<const char*> files = {"VAGA.STR", "VAGA.DAT",
                                                                             "VAGA.IDX"});
