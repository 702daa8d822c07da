// Fuzz harness: connecting to and reading an arbitrary archive. The input holds the three files:
//   offset  width  field
//   0       4      length of VAGA.STR (little-endian; cut to what follows)
//   4       4      length of VAGA.DAT (likewise)
//   8       ...    VAGA.STR, then VAGA.DAT, then the rest is VAGA.IDX
// The run connects ("Collega"), looks up every title of the index list, every reference of every
// entry read and one missing title, and closes the archive as the viewer's shutdown does. Only the
// defined outcomes may happen: an entry found, a fallback or an empty entry, the run-time error
// (a DOS input/output code), or the fatal error report (exit code 1 with VORBEX.ERR written).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/records.h"
#include "console/system.h"
#include "engine/fatal.h"
#include "ground/dosfile.h"
#include "tests/fuzz/fuzz_support.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/linelist.h"
#include "viewer/browser/lookup.h"

namespace {

constexpr int MaxLookups = 400;  // titles and references looked up in one run

uint32_t Le32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Lists {
  LineList Text, Refs;
  Lists() {
    InitLineList(Text);
    InitLineList(Refs);
  }
  ~Lists() {
    ClearLineList(Text);
    ClearLineList(Refs);
  }
};

void CheckList(const LineList& list) {
  if (list.Packed) {
    LineList view = list;
    std::string text;
    for (int32_t i = 1; i <= LineCount(view); ++i) {
      GetLine(view, i, text);
      if (text.size() > LineTextMax) Finding("a line longer than 75 characters");
    }
    return;
  }
  int32_t n = 0;
  for (const LineNode* p = list.First; p; p = p->Next) {
    if (p->Text.size() > LineTextMax) Finding("a line longer than 75 characters");
    if (p->Number != ++n) Finding("line list numbered out of order");
  }
}

// Looks up one title; the first draw keeps the network message away, the second picks the
// fallback title.
void LookUp(const std::string& title, int32_t fallbackDraw, Lists& l, int& budget, bool followRefs) {
  if (budget-- <= 0) return;
  EntryRecord entry;
  entry.Title = title;
  ScriptRandom({50, fallbackDraw});
  LookUpEntry(entry, l.Text, l.Refs);
  CheckList(l.Text);
  CheckList(l.Refs);
  if (!followRefs) return;
  std::vector<std::string> refs;
  for (const LineNode* p = l.Refs.First; p && static_cast<int>(refs.size()) < 8; p = p->Next) refs.push_back(p->Text);
  Lists inner;
  for (const std::string& r : refs) LookUp(r, 0, inner, budget, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (EnterScratchDirectory("archive"), true);
  (void)ready;
  if (size < 8) return 0;
  BeginRun();
  size_t left = size - 8;
  size_t strLen = Le32At(data) % (left + 1);
  left -= strLen;
  size_t datLen = Le32At(data + 4) % (left + 1);
  left -= datLen;
  const uint8_t* p = data + 8;
  WriteFileBytes(LineFileName, p, strLen);
  WriteFileBytes(DataFileName, p + strLen, datLen);
  WriteFileBytes(IndexFileName, p + strLen + datLen, left);

  FuzzOutcome end;
  {
    Lists lists;
    end = RunUntilEnd([&] {
      ConnectArchive();
      CheckList(Browser.IndexList);
      int budget = MaxLookups;
      int32_t draw = 0;
      LineList index = Browser.IndexList;
      std::string title;
      for (int32_t i = 1; i <= LineCount(index) && budget > 0; ++i) {
        GetLine(index, i, title);
        LookUp(title, draw++ % 100, lists, budget, true);
      }
      LookUp("\x01 not a title", 45, lists, budget, false);
      CloseArchive();
    });
  }
  bool fatal = FileExists(ErrorFileName);
  if (end.Ended) {
    if (fatal && end.Code != 1) Finding("a fatal report but exit code " + std::to_string(end.Code));
    if (!fatal && (end.Code == 1 || !IsDosIoCode(end.Code)))
      Finding("the run ended with code " + std::to_string(end.Code) + " without a fatal report");
  } else if (fatal) {
    Finding("a fatal report was written but the run went on");
  }
  if (Engine.CallDepth != 0 && !end.Ended) Finding("the engine's call depth is not back to 0");
  BeginRun();
  // Whatever way the run ended, it leaves no descriptor open (a lock held past a fatal report
  // would run the process out of them): a few of the fuzzer's own may come and go.
  static int baseline = -1;
  int open = OpenDescriptors();
  if (baseline < 0) baseline = open;
  if (open > baseline + 16) Finding("runs left " + std::to_string(open - baseline) + " descriptors open");
  return 0;
}
