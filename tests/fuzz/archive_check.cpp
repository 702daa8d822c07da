/*
 * Reads the line and data files whole as raw bytes, then walks the index through the engine in key
 * order and compares each key with those bytes. The sizes are tested first, so the record offsets
 * computed later stay inside the buffers. A check that fails supplies the message returned, and
 * facts keeps what was gathered until then.
 */
#include "tests/fuzz/archive_check.h"

#include <set>

#include "archive/records.h"
#include "engine/btree.h"
#include "engine/fatal.h"
#include "engine/indexfile.h"
#include "engine/table.h"
#include "tests/fuzz/fuzz_support.h"

std::string CheckArchive(ArchiveFacts& facts) {
  facts = ArchiveFacts{};
  std::string str = FileBytes(LineFileName), dat = FileBytes(DataFileName);
  if (str.size() % LineRecordSize != 0) return "VAGA.STR is not whole records";
  facts.LineRecords = static_cast<int>(str.size() / LineRecordSize);
  const uint8_t* lines = reinterpret_cast<const uint8_t*>(str.data());
  for (int i = 0; i < facts.LineRecords; i++)
    if (IsTerminatorLine(UnpackLine(lines + i * LineRecordSize))) facts.Terminators++;
  // An empty line file passes; the count test keeps the index from becoming -1.
  if (facts.LineRecords > 0 && !IsTerminatorLine(UnpackLine(lines + (facts.LineRecords - 1) * LineRecordSize)))
    return "VAGA.STR does not end with a terminator";
  if (dat.size() % EntryRecordSize != 0 || dat.empty()) return "VAGA.DAT is not whole records";
  // Record 0 is the header and is counted here: 240 bytes at 80 each give 3, so keys may point at
  // 1 and 2.
  int records = static_cast<int>(dat.size() / EntryRecordSize);

  InitEngine();
  Table t;
  VXOpen(t, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength);
  if (!Engine.EngineOK) return "the table does not open";
  if (t.Data.FreeHead != -1 || t.Data.FreeCount != 0) return "VAGA.DAT has reusable records";
  std::string why;
  if (!CheckTree(t.Index, &why)) {
    VXClose(t);
    return "CheckTree: " + why;
  }
  std::set<int32_t> used;
  int32_t rec = 0;
  std::string key, problem;
  ResetPosition(t.Index);
  for (NextKey(t.Index, rec, key); Engine.EngineOK && problem.empty(); NextKey(t.Index, rec, key)) {
    facts.Keys.push_back(key);
    // Must come before UnpackEntry, which reads dat at this offset.
    if (rec < 1 || rec >= records) {
      problem = "key points outside VAGA.DAT";
      break;
    }
    if (!used.insert(rec).second) problem = "two keys share a data record";
    EntryRecord entry;
    UnpackEntry(reinterpret_cast<const uint8_t*>(dat.data()) + rec * EntryRecordSize, entry);
    facts.FirstLines.push_back(entry.FirstLine);
    if (entry.Title != key) problem = "a data record's Title differs from its key";
    if (entry.FirstLine < 0 || entry.FirstLine >= facts.LineRecords) problem = "a FirstLine lies outside VAGA.STR";
  }
  VXClose(t);
  // The set holds distinct numbers from 1 to records - 1, so an equal count proves that each data
  // record has its key.
  if (problem.empty() && static_cast<int>(used.size()) != records - 1) problem = "a data record has no key";
  return problem;
}
