// Shell commands run by tests (sh -c, through popen): what they print on standard output, and how
// they ended. Redirect standard error in the command itself when it matters.
#pragma once
#include <string>

struct CommandResult {
  std::string Output;  // the whole standard output
  int Code = -1;       // the exit code; -1 when the command could not start or did not exit
};
CommandResult RunCommand(const std::string& command);
// The standard output alone (empty when the command could not start).
std::string CommandOutput(const std::string& command);
