#include "archive/records.h"

#include <cstring>

#include "engine/datafile.h"

void PackLine(const std::string& line, uint8_t rec[LineRecordBytes]) {
  size_t n = line.size() < MaxLineLength ? line.size() : MaxLineLength;
  std::memset(rec, 0, LineRecordBytes);
  rec[0] = static_cast<uint8_t>(n);
  std::memcpy(rec + 1, line.data(), n);
}

std::string UnpackLine(const uint8_t rec[LineRecordBytes]) {
  size_t n = rec[0] < MaxLineLength ? rec[0] : MaxLineLength;
  return std::string(reinterpret_cast<const char*>(rec + 1), n);
}

void PackTerminator(uint8_t rec[LineRecordBytes]) { PackLine(std::string(1, FormFeed), rec); }

bool IsTerminatorLine(const std::string& line) { return line.size() == 1 && line[0] == FormFeed; }

bool IsReferenceText(const std::string& line) { return line.size() >= 2 && line[0] == '#'; }

void SetEntryTitle(uint8_t rec[EntryRecordBytes], const std::string& title) {
  size_t n = title.size() < TitleKeyLength ? title.size() : TitleKeyLength;
  std::memset(rec, 0, 1 + TitleKeyLength);
  rec[0] = static_cast<uint8_t>(n);
  std::memcpy(rec + 1, title.data(), n);
}

void SetEntryFirstLine(uint8_t rec[EntryRecordBytes], int32_t firstLine) {
  PutInt32(rec + EntryFirstLineOffset, firstLine);
}

void PackEntry(const std::string& title, int32_t firstLine, uint8_t rec[EntryRecordBytes]) {
  SetEntryTitle(rec, title);
  SetEntryFirstLine(rec, firstLine);
}

void UnpackEntry(const uint8_t rec[EntryRecordBytes], std::string& title, int32_t& firstLine) {
  size_t n = rec[0] < TitleKeyLength ? rec[0] : TitleKeyLength;
  title.assign(reinterpret_cast<const char*>(rec + 1), n);
  firstLine = GetInt32(rec + EntryFirstLineOffset);
}
