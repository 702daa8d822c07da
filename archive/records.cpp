// The archive's records packed into and read out of their on-disk images (layouts in records.h).
#include "archive/records.h"

#include <sys/stat.h>

#include <cstring>

#include "ground/bytes.h"

namespace {

constexpr char FormFeed = '\x0C';

// A length-prefixed text of at most capacity characters, zeros behind it, into the first
// 1 + capacity bytes of rec.
void PackText(const std::string& text, size_t capacity, uint8_t* rec) {
  size_t n = text.size() < capacity ? text.size() : capacity;
  // Clearing the whole field first keeps the image independent of what rec held before: equal
  // texts give equal bytes.
  std::memset(rec, 0, 1 + capacity);
  rec[0] = static_cast<uint8_t>(n);
  std::memcpy(rec + 1, text.data(), n);
}

std::string UnpackText(const uint8_t* rec, size_t capacity) {
  // The length byte comes from the file and can be as high as 255; the cut keeps the copy inside
  // the field, so 200 is read as 75.
  size_t n = rec[0] < capacity ? rec[0] : capacity;
  return std::string(reinterpret_cast<const char*>(rec + 1), n);
}

}  // namespace

void PackLine(const std::string& line, uint8_t rec[LineRecordSize]) { PackText(line, MaxLineLength, rec); }

std::string UnpackLine(const uint8_t rec[LineRecordSize]) { return UnpackText(rec, MaxLineLength); }

// The length counts too: a longer line that merely begins with a form feed is text and does not
// end the entry.
bool IsTerminatorLine(const std::string& line) { return line.size() == 1 && line[0] == FormFeed; }

bool IsReferenceLine(const std::string& line) { return line.size() >= 2 && line[0] == '#'; }

void PackEntry(const EntryRecord& entry, uint8_t rec[EntryRecordSize]) {
  PackText(entry.Title, TitleKeyLength, rec);
  PutInt32(rec + EntryFirstLineOffset, entry.FirstLine);
}

void UnpackEntry(const uint8_t rec[EntryRecordSize], EntryRecord& entry) {
  entry.Title = UnpackText(rec, TitleKeyLength);
  entry.FirstLine = GetInt32(rec + EntryFirstLineOffset);
}

int ReadLineRecord(DosFile& f, std::string& line) {
  uint8_t rec[LineRecordSize];
  int moved = 0;
  if (int code = DosRead(f, rec, moved)) return code;
  // A read can report success and still move no record, so the count is checked before rec is
  // unpacked.
  if (moved != 1) return 100;
  line = UnpackLine(rec);
  return 0;
}

int WriteLineRecord(DosFile& f, const std::string& line) {
  uint8_t rec[LineRecordSize];
  PackLine(line, rec);
  int moved = 0;
  return DosWrite(f, rec, moved);
}

int WriteEntryTerminator(DosFile& f) { return WriteLineRecord(f, std::string(1, FormFeed)); }

bool AddLineRecord(LineBlock& block, const std::string& line) {
  // Count is raised only after packing, so it is also the new record's index: with Count 2 the
  // bytes grow to 228 and the line goes in at 152.
  block.Bytes.resize(static_cast<size_t>(block.Count + 1) * LineRecordSize);
  PackLine(line, block.Bytes.data() + static_cast<size_t>(block.Count) * LineRecordSize);
  return ++block.Count >= block.Limit;
}

bool AddEntryTerminator(LineBlock& block) { return AddLineRecord(block, std::string(1, FormFeed)); }

int FlushLineRecords(DosFile& f, LineBlock& block) {
  int moved = 0;
  // An empty block makes no transfer and gives 0, yet it still counts in Flushed below.
  int code = block.Count == 0 ? 0 : DosWriteRecords(f, block.Bytes.data(), block.Count, moved);
  block.Count = 0;
  block.Bytes.clear();
  // The blocks hold 1, 1, 2, 4 records and so on: the first flush leaves Limit at 1, the second
  // makes it 2, and the eleventh reaches 1024, where it stays.
  if (++block.Flushed >= 2 && block.Limit < LineBlock::Records) block.Limit *= 2;
  return code;
}

bool LandingRecordIn(const std::string& folder) {
  struct stat st;
  // An empty folder means the current one; without the "." the path would point into the root
  // directory.
  std::string path = (folder.empty() ? std::string(".") : folder) + "/" + LandingRecordName;
  // lstat does not follow links, so even a symbolic link that leads nowhere counts as a landing
  // record.
  return lstat(path.c_str(), &st) == 0;
}
