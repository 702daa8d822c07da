// Fuzz harness: the builder's conversion of an arbitrary source text. The input is VAGA.TXT. The
// run must either return (the entry count printed last) or end through ConversionTrouble (its two
// lines printed last, exit code 1, no fatal report). A run that returns leaves an archive that
// holds the invariants of a complete archive, and the console lines must agree with it: every
// stored title printed with " added.", every refused one a key already present, the count the
// entries closed in VAGA.STR. A run that fails leaves the archive of the run before byte for byte,
// and nothing of its own. Beyond that, a model of the grammar written here on its own says what the
// console, VAGA.STR, VAGA.DAT and the keys must be, byte for byte, and the reader of the archive's
// bytes (tests/support/archive_reader.h) must find the same keys in a sound tree.
// The checks read the archive through the engine under the harness's end handling, so damage the
// engine finds there is a finding. VAGA_FUZZ_DAMAGE=root in the environment sets the index's root
// past its last page before the checks: the replay must then fail (a ctest case shows it does).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/records.h"
#include "builder/convert.h"
#include "builder/output.h"
#include "ground/cp437.h"
#include "tests/fuzz/archive_check.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/archive_reader.h"

namespace {

// A model of the conversion, written from the grammar alone: the source read by line (a line ends
// at CR, CR LF or LF; Ctrl-Z or the end ends the text; lines cut to 75), the steps of the one pass,
// and what they must leave: the console text, VAGA.STR and VAGA.DAT byte for byte, the keys.
struct Model {
  const uint8_t* Src = nullptr;
  size_t Size = 0, Pos = 0;
  std::string Line, Console, Lines, Records;
  std::set<std::string> Keys;
  int32_t LineCount = 0, EntryCount = 0, FirstLine = 0;
  bool Trouble = false;

  bool EndOfText() const { return Pos >= Size || Src[Pos] == 0x1A; }
  void ReadLine() {
    Line.clear();
    while (Pos < Size && Src[Pos] != 0x1A) {
      char c = static_cast<char>(Src[Pos++]);
      if (c == '\n') return;
      if (c == '\r') {
        if (Pos < Size && Src[Pos] == '\n') Pos++;
        return;
      }
      if (Line.size() < 75) Line.push_back(c);
    }
  }
  static bool Title(const std::string& l) { return l.size() >= 2 && l[0] == '@'; }
  static bool Comment(const std::string& l) { return l.size() >= 2 && l[0] == '{'; }
  void Append(const std::string& l) {
    std::string rec(76, '\0');
    rec[0] = static_cast<char>(l.size());
    rec.replace(1, l.size(), l);
    Lines += rec;
    LineCount++;
  }
  void Print(const std::string& cp437) { Console += Cp437AsUtf8(cp437) + "\n"; }

  void Run() {
    ReadLine();
    while (!EndOfText() && Line.empty()) ReadLine();
    while (!EndOfText()) {
      FirstLine = LineCount;
      while (!EndOfText() && !Title(Line)) {
        if (!Comment(Line)) Append(Line);
        ReadLine();
      }
      Append("\f");
      if (EndOfText()) {
        Print("Having trouble converting source file.");
        Print("Please check the input grammar. ");
        Trouble = true;
        return;
      }
      EntryCount++;
      while (!EndOfText() && Title(Line)) {
        std::string t = Line.substr(1);
        if (Keys.insert(t).second) {
          std::string rec(80, '\0');
          rec[0] = static_cast<char>(t.size());
          rec.replace(1, t.size(), t);
          for (int b = 0; b < 4; b++) rec[76 + b] = static_cast<char>(static_cast<uint32_t>(FirstLine) >> (8 * b));
          Records += rec;
          Print(t + " added.");
        } else {
          Print("Trouble on " + t);
        }
        ReadLine();
      }
      while (!EndOfText() && Line.empty()) ReadLine();
    }
    Print(std::to_string(EntryCount));
  }
};

// The data file's header as a fresh table leaves it: no reusable record, record size 80.
std::string DataHeader() {
  std::string h(80, '\0');
  for (int b = 0; b < 4; b++) h[b] = '\xFF';
  h[12] = 80;
  return h;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start != text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// The damage of VAGA_FUZZ_DAMAGE=root: the header's TreeRoot (offset 8) one past the last page.
void DamageTheRoot() {
  std::string idx = FileBytes("VAGA.IDX");
  if (idx.size() < 12) return;
  uint32_t pages = static_cast<uint32_t>(idx.size() / ((75 + 9) * 38 + 5));  // records, the header's too
  for (int b = 0; b < 4; b++) idx[8 + b] = static_cast<char>(pages >> (8 * b));
  WriteFileBytes("VAGA.IDX", idx.data(), idx.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (EnterScratchDirectory("builder"), true);
  static const bool damage = [] {
    const char* d = std::getenv("VAGA_FUZZ_DAMAGE");
    return d && std::string(d) == "root";
  }();
  (void)ready;
  BeginRun();
  // A first build needs no old files; an earlier run's are replaced by the builder itself.
  WriteFileBytes(SourceFileName, data, size);
  const char* const names[3] = {LineFileName, DataFileName, IndexFileName};
  std::string before[3];
  for (int i = 0; i < 3; i++) before[i] = FileExists(names[i]) ? FileBytes(names[i]) : "<none>";
  std::string console;
  BuilderOutput.Capture = &console;
  FuzzOutcome end = RunUntilEnd([] { RunBuilder(); });
  BuilderOutput.Capture = nullptr;
  BeginRun();  // closes what a run ended by ConversionTrouble left open

  std::vector<std::string> lines = SplitLines(console);
  bool trouble = false;
  if (end.Ended) {
    if (end.Code != 1) Finding("the builder ended with code " + std::to_string(end.Code));
    if (FileExists("VORBEX.ERR")) Finding("the builder ended with a fatal error report");
    trouble = lines.size() >= 2 && lines[lines.size() - 2] == "Having trouble converting source file." &&
              lines.back() == "Please check the input grammar. ";
    if (!trouble) Finding("the builder ended without its failure lines");
    lines.resize(lines.size() - 2);
    for (int i = 0; i < 3; i++)
      if ((FileExists(names[i]) ? FileBytes(names[i]) : "<none>") != before[i])
        Finding(std::string("a failed build changed ") + names[i]);
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind(".vaga-build", 0) == 0) Finding("a failed build left its folder");
  }

  if (damage) DamageTheRoot();
  ArchiveFacts facts;
  RawArchive raw;
  if (!trouble) {
    std::string broken;
    CheckWithoutEnd("the archive check", [&] { broken = CheckArchive(facts); });
    if (!broken.empty()) Finding("archive after the build: " + broken);
    raw = ReadRawArchive();
    if (!raw.Problems.empty()) Finding("the archive's bytes: " + raw.Problems.front());
  }

  // The console lines against the archive: each key once as "<title> added.", every other title
  // line a refusal of a title that is keyed, then the count (not after a failure).
  // After a failure only the model's console is checked: the attempt left nothing to compare.
  std::multiset<std::string> rest(lines.begin(), lines.end());
  std::set<std::string> keys;
  if (trouble) rest.clear();
  for (const std::string& k : facts.Keys) {
    keys.insert(Cp437AsUtf8(k));
    auto it = rest.find(Cp437AsUtf8(k) + " added.");
    if (it == rest.end()) Finding("a stored title was not reported as added");
    rest.erase(it);
  }
  if (!trouble) {
    // A stored line of one form feed also reads as a terminator: the count lies between the
    // entries that kept a title and the terminators.
    std::set<int32_t> firstLines(facts.FirstLines.begin(), facts.FirstLines.end());
    std::string count = lines.empty() ? "" : lines.back();
    if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos ||
        (count.size() > 1 && count[0] == '0'))
      Finding("the last console line is not the entry count");
    long n = std::stol(count);
    if (n > facts.Terminators || n < static_cast<long>(firstLines.size()))
      Finding("the entry count " + count + " does not fit the archive");
    rest.erase(rest.find(count));
  }
  const std::string refused = "Trouble on ";
  for (const std::string& l : rest) {
    if (l.compare(0, refused.size(), refused) != 0) Finding("unexpected console line: " + l);
    if (!keys.count(l.substr(refused.size()))) Finding("a title was refused but is not keyed: " + l);
  }

  // And exactly what the model of the grammar says.
  Model m;
  m.Src = data;
  m.Size = size;
  m.Run();
  if (m.Trouble != trouble) Finding(trouble ? "a conversion failure the grammar does not call for" : "no failure where the grammar calls for one");
  if (console != m.Console) Finding("the console lines differ from the grammar's");
  if (trouble) return 0;
  if (FileBytes(LineFileName) != m.Lines) Finding("VAGA.STR differs from the grammar's lines");
  if (FileBytes(DataFileName) != DataHeader() + m.Records) Finding("VAGA.DAT differs from the grammar's records");
  if (std::vector<std::string>(m.Keys.begin(), m.Keys.end()) != facts.Keys) Finding("the keys differ from the grammar's titles");
  std::vector<std::string> rawKeys;
  for (const auto& k : raw.Keys) rawKeys.push_back(k.first);
  if (rawKeys != facts.Keys) Finding("the index pages hold other keys than the engine lists");
  return 0;
}
