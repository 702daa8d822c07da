/*
 * Gathers the few facts that tie an index to its archive, compares them, and finds files whatever
 * the case of their names. StampOfArchive starts from sizes and a count of -1 and fills in what it
 * can read; StampMatches then refuses what is still -1. CollectTitles is the costly one, as it
 * walks every key.
 */
#include "search/stamp.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "archive/records.h"

ArchiveStamp StampOfArchive(Table& t, int lineFd) {
  ArchiveStamp s;
  struct stat st {};
  if (lineFd >= 0 && fstat(lineFd, &st) == 0) s.LineFileSize = static_cast<int64_t>(st.st_size);
  TableFileSizes(t, s.DataFileSize, s.IndexFileSize);
  if (!DataIsOpen(t) || !IndexIsOpen(t)) return s;
  s.Titles = DataRecordCount(t);
  KeyCursor c;
  if (CursorFirst(c, t)) s.FirstKey = c.Key;
  if (CursorLast(c, t)) s.LastKey = c.Key;
  return s;
}

bool StampMatches(const ArchiveStamp& archive, const ArchiveStamp& recorded) {
  // The tests against 0 matter because two unknown sizes, both -1, would otherwise count as equal.
  return archive.LineFileSize >= 0 && archive.LineFileSize == recorded.LineFileSize &&
         archive.DataFileSize >= 0 && archive.DataFileSize == recorded.DataFileSize &&
         archive.IndexFileSize >= 0 && archive.IndexFileSize == recorded.IndexFileSize &&
         archive.Titles >= 0 && archive.Titles == recorded.Titles && archive.FirstKey == recorded.FirstKey &&
         archive.LastKey == recorded.LastKey;
}

std::string CaselessPath(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  const std::string exact = dir + "/" + name;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link of that name is found as itself, even a
  // dangling one.
  if (lstat(exact.c_str(), &st) == 0) return exact;
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // When several names differ only in case, the first that readdir gives wins.
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        found = dir + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

int64_t FileSizeOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string found = CaselessPath(folder, base);
  struct stat st {};
  return !found.empty() && stat(found.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::vector<EntryTitles> CollectTitles(Table& t) {
  std::vector<TitledRecord> all;
  uint8_t rec[EntryRecordSize];
  KeyCursor c;
  for (bool more = CursorFirst(c, t); more; more = CursorNext(c)) {
    CursorRecord(c, rec);
    EntryRecord e;
    UnpackEntry(rec, e);
    // The title is taken from the cursor's key, while the record supplies only FirstLine, by which
    // the titles are grouped.
    all.push_back({c.Key, c.RecNo, e.FirstLine});
  }
  return GroupTitles(std::move(all));
}
