/*
 * Packs each positioned finding into a byte record and appends it to a temporary file, or to a
 * string in memory when no file can be made. A run is known only by the offset where it starts, so
 * adding findings needs no sorting; printing reads the head of every run and repeatedly takes the
 * smallest position. Findings without a position wait in a separate list and come last. The counts
 * kept while adding decide whether the build fails and how the summary reads.
 */
#include "builder/findings.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "builder/output.h"
#include "builder/source.h"

FindingsState Findings;

namespace {

// One finding aside: line, column (8 bytes each), kind (1), text length (4), the text.
constexpr size_t HeadBytes = 8 + 8 + 1 + 4;

struct Stored {
  long Line = 0, Column = 0;
  FindingKind Kind = FindingKind::Warning;
  std::string Text;
};

// The offset where the next record will go. The file is only appended to through the stream, and
// reads use pread, which leaves the stream's position alone, so ftell keeps giving the end.
long Size() {
  if (!Findings.Aside) return static_cast<long>(Findings.Held.size());
  return std::ftell(Findings.Aside);
}

void Put(const void* bytes, size_t n) {
  if (Findings.Aside && std::fwrite(bytes, 1, n, Findings.Aside) == n) return;
  if (Findings.Aside) {  // the file failed: what it held goes on in memory
    std::fflush(Findings.Aside);
    long had = std::ftell(Findings.Aside);
    std::string all(static_cast<size_t>(had > 0 ? had : 0), '\0');
    if (had > 0) {
      ssize_t got = pread(fileno(Findings.Aside), all.data(), all.size(), 0);
      all.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    std::fclose(Findings.Aside);
    Findings.Aside = nullptr;
    Findings.Held = std::move(all);
  }
  Findings.Held.append(static_cast<const char*>(bytes), n);
}

// Reads n bytes at offset of what is kept aside; false when they are not there.
bool Get(long offset, void* into, size_t n) {
  if (!Findings.Aside) {
    if (offset < 0 || static_cast<size_t>(offset) + n > Findings.Held.size()) return false;
    std::memcpy(into, Findings.Held.data() + offset, n);
    return true;
  }
  return pread(fileno(Findings.Aside), into, n, offset) == static_cast<ssize_t>(n);
}

// A run read back in order.
struct RunReader {
  long At = 0, End = 0;
  bool Has = false;
  Stored Current;
};

// Loads the record at At and steps past it: with a text of 5 bytes, At grows by 21 + 5 = 26. Has
// is cleared first and set last, so the end of the run or a record that cannot be read whole ends
// that run.
void Advance(RunReader& r) {
  r.Has = false;
  uint8_t head[HeadBytes];
  if (r.At >= r.End || !Get(r.At, head, HeadBytes)) return;
  int64_t line, column;
  uint32_t length;
  std::memcpy(&line, head, 8);
  std::memcpy(&column, head + 8, 8);
  std::memcpy(&length, head + 17, 4);
  r.Current.Line = static_cast<long>(line);
  r.Current.Column = static_cast<long>(column);
  r.Current.Kind = head[16] ? FindingKind::Error : FindingKind::Warning;
  r.Current.Text.assign(length, '\0');
  if (length > 0 && !Get(r.At + static_cast<long>(HeadBytes), r.Current.Text.data(), length)) return;
  r.At += static_cast<long>(HeadBytes + length);
  r.Has = true;
}

const char* KindName(FindingKind k) { return k == FindingKind::Error ? "error: " : "warning: "; }

std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

void PrintAll() {
  // pread bypasses the stream's buffer, so records still buffered must reach the file before any
  // run is read.
  if (Findings.Aside) std::fflush(Findings.Aside);
  std::vector<RunReader> runs;
  long end = Size();
  for (size_t i = 0; i < Findings.RunStarts.size(); i++) {
    RunReader r;
    r.At = Findings.RunStarts[i];
    // A run ends where the next one starts; one that got no findings has At equal to End and never
    // takes part in the merge.
    r.End = i + 1 < Findings.RunStarts.size() ? Findings.RunStarts[i + 1] : end;
    Advance(r);
    runs.push_back(std::move(r));
  }
  const std::string& name = SourceForm.Name;
  for (;;) {
    RunReader* next = nullptr;
    // The comparison is strict, so at equal positions the earlier run goes first: runs 3:1, 9:2
    // and 3:1, 5:4 print as 3:1 (first run), 3:1 (second), 5:4, 9:2.
    for (RunReader& r : runs)
      if (r.Has && (!next || r.Current.Line < next->Current.Line ||
                    (r.Current.Line == next->Current.Line && r.Current.Column < next->Current.Column)))
        next = &r;
    if (!next) break;
    const Stored& s = next->Current;
    PrintErrorLine(name + ":" + std::to_string(s.Line) + ":" + std::to_string(s.Column) + ": " + KindName(s.Kind) +
                   s.Text);
    // Overwrites the record that s refers to, so it must come after the line is printed.
    Advance(*next);
  }
  for (const auto& [kind, text] : Findings.Whole) PrintErrorLine(name + ": " + KindName(kind) + text);
}

}  // namespace

void BeginFindings() {
  // Closing also deletes a tmpfile; the assignment below would lose the only pointer to it.
  if (Findings.Aside) std::fclose(Findings.Aside);
  bool strict = Findings.Strict, quiet = Findings.Quiet;
  Findings = FindingsState{};
  Findings.Strict = strict;
  Findings.Quiet = quiet;
}

void ResetFindings() {
  if (Findings.Aside) std::fclose(Findings.Aside);
  Findings = FindingsState{};
}

void BeginFindingRun() {
  Findings.RunStarts.push_back(Size());
  Findings.LastLine = Findings.LastColumn = 0;
}

void AddFinding(long line, long column, FindingKind kind, const std::string& text) {
  // After 7:3, another finding at 7:3 stays in the run, while one at 7:2 opens a new run.
  if (Findings.RunStarts.empty() || line < Findings.LastLine ||
      (line == Findings.LastLine && column < Findings.LastColumn))
    BeginFindingRun();  // out of order: a run of its own keeps the merge right
  Findings.LastLine = line;
  Findings.LastColumn = column;
  // One attempt only: offsets in RunStarts must all refer to the same store, so a file is never
  // opened once records have gone to memory.
  if (!Findings.TriedAside) {  // before the first finding: none can be made, they stay in memory
    Findings.TriedAside = true;
    Findings.Aside = std::tmpfile();
  }
  uint8_t head[HeadBytes];
  auto l = static_cast<int64_t>(line), c = static_cast<int64_t>(column);
  auto n = static_cast<uint32_t>(text.size());
  std::memcpy(head, &l, 8);
  std::memcpy(head + 8, &c, 8);
  head[16] = kind == FindingKind::Error;
  std::memcpy(head + 17, &n, 4);
  Put(head, HeadBytes);
  Put(text.data(), text.size());
  (kind == FindingKind::Error ? Findings.Errors : Findings.Warnings)++;
}

void AddGuideFinding(FindingKind kind, const std::string& text) {
  Findings.Whole.emplace_back(kind, text);
  (kind == FindingKind::Error ? Findings.Errors : Findings.Warnings)++;
}

bool FindingsFailBuild() { return Findings.Errors > 0 || (Findings.Strict && Findings.Warnings > 0); }

void PrintFindings(bool failed, bool summary) {
  if (Findings.Printed) return;
  // Set before printing, so findings printed ahead of a fatal report are not repeated by a later
  // call, which then leaves out its summary too.
  Findings.Printed = true;
  PrintAll();
  if (!summary) return;
  const std::string& name = SourceForm.Name;
  const std::string unchanged = ", the archive in this folder is unchanged";
  long w = Findings.Warnings, e = Findings.Errors;
  if (!failed) {
    if (w > 0) PrintErrorLine(name + ": " + Count(w, "warning", "warnings"));
  } else if (e > 0) {
    // With 2 errors and 1 warning this ends "2 errors, the archive in this folder is unchanged; 1
    // warning".
    PrintErrorLine(name + ": the build failed: " + Count(e, "error", "errors") + unchanged +
                   (w > 0 ? "; " + Count(w, "warning", "warnings") : ""));
  } else if (Findings.Strict && w > 0) {
    PrintErrorLine(name + ": the build failed: " + Count(w, "warning", "warnings") + " with --strict" + unchanged);
  } else {
    PrintErrorLine(name + ": the build failed" + unchanged);
  }
}

void PrintFindingsSoFar() { PrintFindings(false, false); }
