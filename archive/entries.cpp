/*
 * Groups titled records into entries and walks the line file once, handing each wanted entry to a
 * callback. Both public walks share Walk, which pulls records through a LineRecordReader, cuts
 * them into entries at the stored form feeds and moves a cursor over an ascending list of
 * FirstLines, so that list and file advance together. StartLineRecords must set the reader up
 * before NextLineRecord is called. A group the walk passes without handing it out shows up in the
 * missing index.
 */
#include "archive/entries.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::vector<EntryTitles> GroupTitles(std::vector<TitledRecord> records) {
  std::sort(records.begin(), records.end(), [](const TitledRecord& a, const TitledRecord& b) {
    // std::sort does not keep the order of equal elements, so the record number breaks ties and
    // keeps an entry's titles in record order.
    return a.FirstLine != b.FirstLine ? a.FirstLine < b.FirstLine : a.Record < b.Record;
  });
  std::vector<EntryTitles> groups;
  for (TitledRecord& r : records) {
    // After the sort equal FirstLines are neighbours, so comparing with the last group is enough.
    if (groups.empty() || groups.back().FirstLine != r.FirstLine) groups.push_back({r.FirstLine, {}});
    groups.back().Titles.push_back(std::move(r.Title));
  }
  return groups;
}

void StartLineRecords(LineRecordReader& r, int fd) {
  r.Fd = fd;
  r.Buf.assign(LineRecordSize * LineRecordReader::Block, 0);
  r.Have = r.At = 0;
  r.Offset = 0;
  r.Next = 0;
  r.Errno = 0;
}

const uint8_t* NextLineRecord(LineRecordReader& r) {
  // A short read can leave part of a record behind. With 100 bytes read, one record of 76 is
  // handed out, the other 24 move to the front and reading goes on at Offset 100.
  if (r.Have - r.At < LineRecordSize) {
    std::memmove(r.Buf.data(), r.Buf.data() + r.At, r.Have - r.At);
    r.Have -= r.At;
    r.At = 0;
    while (r.Have < LineRecordSize) {
      // pread takes its own offset, so the walk neither depends on the descriptor's file position
      // nor moves it.
      ssize_t n = pread(r.Fd, r.Buf.data() + r.Have, r.Buf.size() - r.Have, static_cast<off_t>(r.Offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) r.Errno = errno;
      if (n <= 0) return nullptr;
      r.Have += static_cast<size_t>(n);
      r.Offset += n;
    }
  }
  const uint8_t* rec = r.Buf.data() + r.At;
  r.At += LineRecordSize;
  ++r.Next;
  return rec;
}

namespace {

// The walk over count entries whose FirstLines firstLineOf gives (ascending); titlesOf gives each
// one's titles, or null.
bool Walk(int fd, size_t count, const std::function<int32_t(size_t)>& firstLineOf,
          const std::function<const std::vector<std::string>*(size_t)>& titlesOf,
          const std::function<bool(const ArchiveEntry&)>& each, size_t* missing, int* readErrno) {
  LineRecordReader rd;
  StartLineRecords(rd, fd);
  size_t g = 0;
  size_t firstMissing = count;
  ArchiveEntry entry;
  bool atStart = true;  // the next record begins an entry
  bool wanted = false, stopped = false;
  // The loop ends with the last group, so lines behind the last wanted entry need not be read.
  while (g < count) {
    const int32_t record = rd.Next;
    const uint8_t* rec = NextLineRecord(rd);
    if (!rec) break;
    if (atStart) {
      // Entries whose FirstLine was passed lie inside another.
      for (; g < count && firstLineOf(g) < record; ++g) firstMissing = std::min(firstMissing, g);
      // With FirstLines 0, 3 and 5 and a terminator in record 4, the entry starting at 5 passes
      // over 3: firstMissing becomes 1 and g stops at 2, which matches. A repeated FirstLine is
      // passed over the same way.
      wanted = g < count && firstLineOf(g) == record;
      entry.FirstLine = record;
      entry.Group = g;
      entry.Text.clear();
      entry.References.clear();
      entry.ReferenceRecords.clear();
      atStart = false;
    }
    std::string line = UnpackLine(rec);
    if (IsTerminatorLine(line)) {
      if (wanted) {
        entry.Titles = titlesOf(g);
        // g moves on only at the terminator, so an entry cut off by the end of the file still
        // counts as missing below.
        ++g;
        if (!each(entry)) {
          stopped = true;
          break;
        }
      }
      atStart = true;
    } else if (wanted) {
      if (IsReferenceLine(line)) {
        entry.References.push_back(line.substr(1));
        entry.ReferenceRecords.push_back(record);
      } else {
        entry.Text.push_back(std::move(line));
      }
    }
  }
  // Groups left over are missing only if the file really ended; after a stop by the callback or a
  // read error nothing is known about them.
  if (!stopped && g < count && rd.Errno == 0) firstMissing = std::min(firstMissing, g);
  if (missing) *missing = firstMissing;
  if (readErrno) *readErrno = rd.Errno;
  return rd.Errno == 0;
}

}  // namespace

bool ForEachEntry(int fd, const std::vector<EntryTitles>& groups, const std::function<bool(const ArchiveEntry&)>& each,
                  size_t* missing, int* readErrno) {
  return Walk(
      fd, groups.size(), [&](size_t g) { return groups[g].FirstLine; }, [&](size_t g) { return &groups[g].Titles; },
      each, missing, readErrno);
}

bool ForEachEntryAt(int fd, const std::vector<int32_t>& firstLines, const std::function<bool(const ArchiveEntry&)>& each,
                    size_t* missing, int* readErrno) {
  return Walk(
      fd, firstLines.size(), [&](size_t g) { return firstLines[g]; },
      [](size_t) -> const std::vector<std::string>* { return nullptr; }, each, missing, readErrno);
}
