#include "tests/support/mini_archive.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "ground/dosfile.h"
#include "engine/table.h"

void WriteMiniArchive(const std::vector<MiniEntry>& entries, const std::string& base) {
  DosFile str;
  DosRewrite(str, base + ".STR", 76);
  Table t;
  VXCreate(t, base + ".DAT", 80, base + ".IDX", 75);
  int32_t next = 0;
  auto put = [&](const std::string& line) {
    uint8_t rec[76] = {};
    size_t n = line.size() > 75 ? 75 : line.size();
    rec[0] = static_cast<uint8_t>(n);
    std::memcpy(rec + 1, line.data(), n);
    int moved = 0;
    DosWrite(str, rec, moved);
    ++next;
  };
  for (const MiniEntry& e : entries) {
    int32_t first = next;
    for (const std::string& l : e.Lines) put(l);
    put(std::string(1, '\x0C'));
    for (const std::string& title : e.Titles) {
      uint8_t rec[80] = {};
      size_t n = title.size() > 75 ? 75 : title.size();
      rec[0] = static_cast<uint8_t>(n);
      std::memcpy(rec + 1, title.data(), n);
      PutInt32(rec + 76, first);
      std::string key = title;
      VXInsert(t, rec, key);
    }
  }
  VXClose(t);
  DosClose(str);
}

void RemoveArchiveFiles(const std::string& base) {
  for (const char* ext : {".STR", ".DAT", ".IDX"}) DosErase(base + ext);
  DosErase("VORBEX.ERR");
}

int OpenDescriptorCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n - 1;  // the directory stream itself
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> t;
  for (int i = 1; i <= n; ++i) t.push_back("Riga " + std::to_string(i));
  return t;
}

LineList MakeLineList(const std::vector<std::string>& texts) {
  LineList l;
  InitLineList(l);
  for (const std::string& s : texts) AppendLine(l, s);
  return l;
}

std::vector<std::string> LineTexts(LineList list) {
  std::vector<std::string> out;
  std::string s;
  for (int32_t i = 1, n = LineCount(list); i <= n; ++i) {
    GetLine(list, i, s);
    out.push_back(s);
  }
  return out;
}
