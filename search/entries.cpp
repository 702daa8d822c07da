/*
 * Groups the titles of the key index by their entry's first line, then reads the line file once
 * and pairs its entries with those groups. CollectTitles comes first: ForEachEntry moves through
 * file and groups together and needs the groups in ascending FirstLine. A terminator line ends
 * each entry.
 */
#include "search/entries.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/records.h"

namespace {

struct TitledRecord {
  int32_t FirstLine;
  int32_t RecNo;
  std::string Title;
};

// Lines of VAGA.STR read in large blocks.
struct LineReader {
  int Fd;
  std::vector<uint8_t> Buf = std::vector<uint8_t>(LineRecordSize * 4096);
  // Buf[At, Have) is still unread; Offset is where the next pread starts.
  size_t Have = 0, At = 0;
  off_t Offset = 0;
  bool Failed = false;

  // False at the end of the file (a partial last record is no record) or on a failure.
  bool Next(std::string& line) {
    if (Have - At < LineRecordSize) {
      // Moves the start of a split record to the front, so that the next read completes it.
      std::copy(Buf.begin() + static_cast<long>(At), Buf.begin() + static_cast<long>(Have), Buf.begin());
      Have -= At;
      At = 0;
      for (;;) {
        ssize_t n = pread(Fd, Buf.data() + Have, Buf.size() - Have, Offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Failed = true;
        if (n <= 0) break;
        Have += static_cast<size_t>(n);
        Offset += n;
        if (Have >= LineRecordSize) break;
      }
      if (Have - At < LineRecordSize) return false;
    }
    line = UnpackLine(Buf.data() + At);
    At += LineRecordSize;
    return true;
  }
};

}  // namespace

bool CollectTitles(Table& t, std::vector<TitleGroup>& groups, KeyWalk& walk) {
  groups.clear();
  walk = KeyWalk{};
  std::vector<TitledRecord> all;
  uint8_t rec[EntryRecordSize];
  KeyCursor c;
  for (bool more = CursorFirst(c, t); more; more = CursorNext(c)) {
    CursorRecord(c, rec);  // a record number that is no entry's is the fatal report
    EntryRecord e;
    UnpackEntry(rec, e);
    if (walk.Keys++ == 0) walk.FirstKey = c.Key;
    walk.LastKey = c.Key;
    all.push_back({e.FirstLine, c.RecNo, c.Key});
  }
  // The sort makes equal FirstLines neighbours for the grouping below, and RecNo puts an entry's
  // titles back in stored order.
  std::sort(all.begin(), all.end(), [](const TitledRecord& a, const TitledRecord& b) {
    return a.FirstLine != b.FirstLine ? a.FirstLine < b.FirstLine : a.RecNo < b.RecNo;
  });
  for (TitledRecord& r : all) {
    if (groups.empty() || groups.back().FirstLine != r.FirstLine) groups.push_back({r.FirstLine, {}});
    groups.back().Titles.push_back(std::move(r.Title));
  }
  return true;
}

bool ForEachEntry(int fd, const std::vector<TitleGroup>& groups, const std::function<void(const GuideEntry&)>& each) {
  LineReader rd{fd};
  size_t g = 0;
  int32_t record = 0;
  std::string line;
  GuideEntry entry;
  bool atStart = true;  // the next record begins an entry
  bool wanted = false;
  while (g < groups.size() && rd.Next(line)) {
    // With groups 0, 5 and 9 and terminators at records 3 and 8, entries start at 0, 4 and 9:
    // group 5 stays pending at 4 and is skipped at 9, where group 9 matches.
    if (atStart) {
      while (g < groups.size() && groups[g].FirstLine < record) ++g;  // not the start of an entry
      wanted = g < groups.size() && groups[g].FirstLine == record;
      entry.FirstLine = record;
      entry.Lines.clear();
      atStart = false;
    }
    ++record;
    if (IsTerminatorLine(line)) {
      if (wanted) {
        entry.Titles = &groups[g].Titles;
        each(entry);
        ++g;
      }
      atStart = true;
    } else if (wanted && !IsReferenceLine(line)) {
      entry.Lines.push_back(line);
    }
  }
  // An entry cut off by the end of the file before its terminator is dropped without counting as a
  // failure.
  return !rd.Failed;
}
