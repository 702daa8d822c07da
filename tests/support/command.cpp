/*
 * Drains a popen pipe to its end, then takes the exit code from pclose.
 */
#include "tests/support/command.h"

#include <sys/wait.h>

#include <cstdio>

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Output.append(buf, n);
  int status = pclose(p);
  // A shell killed by a signal has no exit status, so Code keeps its -1.
  if (status != -1 && WIFEXITED(status)) r.Code = WEXITSTATUS(status);
  return r;
}

std::string CommandOutput(const std::string& command) { return RunCommand(command).Output; }
