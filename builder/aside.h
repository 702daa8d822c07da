// The build made aside: the builder writes VAGA.STR, VAGA.DAT and VAGA.IDX under their own names in
// a private folder next to them (".vaga-build-<pid>", its working folder while it converts) and
// moves them into place only when the conversion ended normally. Every other end (run-time error,
// fatal report, conversion trouble, a signal) removes the private folder with what it holds, so the
// folder the builder was started in keeps its archive byte for byte. One build at a time per run.
#pragma once
#include <string>

// Creates the private folder in the current one (first removing those left by builders that were
// killed), makes it the working folder, and arranges its removal at every end of the program.
// VORBEX.ERR is still written in the start folder. A folder that cannot be made is the run-time
// error.
void BeginBuildAside();
// Moves the three files into the start folder (replacing the old ones, whatever the case of their
// names), returns to the start folder and removes the private one. A move that fails is the
// run-time error.
void LandBuild();
// The start folder, absolute; empty before BeginBuildAside.
const std::string& StartFolder();
