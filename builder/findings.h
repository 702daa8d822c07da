// The author's findings about the source: warnings, and the errors that fail a build, each at its
// line and column (characters from 1, a tab counting one) or, for the guide as a whole, at none.
// Every pass over the source adds its findings as a run in source order; they are kept aside (an
// unlinked file, so that a source of a million warnings costs no memory) and printed once the run
// ends, merged by line and column, as "VAGA.TXT:LINE:COLUMN: warning: ..." on standard error, then
// one summary line. Owns Findings; BeginFindings starts a run of the program afresh.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

enum class FindingKind { Warning, Error };

struct FindingsState {
  std::FILE* Aside = nullptr;         // the positioned findings, run after run; null until the first
  std::string Held;                   // the same while no file could be made
  bool TriedAside = false;
  std::vector<long> RunStarts;        // where each run begins
  long LastLine = 0, LastColumn = 0;  // of the run being written, which must not go back
  std::vector<std::pair<FindingKind, std::string>> Whole;  // findings about the guide as a whole
  long Warnings = 0, Errors = 0;
  bool Printed = false;
  bool Strict = false;  // --strict: a warning fails the build
  bool Quiet = false;   // -q: no "added." lines
};
extern FindingsState Findings;

// Forgets every finding; the options (-q, --strict) stay as set (tests run many builds in one process).
void BeginFindings();
// The state of a program that has not started: no finding, the options off.
void ResetFindings();
// Begins a new run: the findings added after it may start again from line 1.
void BeginFindingRun();
// Adds a finding at line:column (both from 1); within a run, in source order. text is UTF-8.
void AddFinding(long line, long column, FindingKind kind, const std::string& text);
// Adds a finding about the guide as a whole, printed after the positioned ones.
void AddGuideFinding(FindingKind kind, const std::string& text);
// True when the build must fail for its findings: an error, or a warning under --strict.
bool FindingsFailBuild();
// Prints every finding in order, once; then, when summary, the summary line: "VAGA.TXT: 3
// warnings", or for a failed build "VAGA.TXT: the build failed: ...; 3 warnings". Nothing at all
// for a clean build. Later calls print nothing.
void PrintFindings(bool failed, bool summary = true);
// The same, findings alone, for a run that a run-time or fatal error ends (its report follows).
void PrintFindingsSoFar();
