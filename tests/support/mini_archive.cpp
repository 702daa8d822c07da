/*
 * Lays out a small archive directly: each entry's lines and a terminator go to the line file, and
 * each of its titles becomes a table record that points at the entry's first line.
 * WriteMiniSearchIndex counts through the same entries again, so both functions must number the
 * lines alike. It has to run after WriteMiniArchive, because the index is stamped from the
 * finished files.
 */
#include "tests/support/mini_archive.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <set>

#include "archive/records.h"
#include "engine/table.h"
#include "ground/dosfile.h"
#include "search/search.h"

void WriteMiniArchive(const std::vector<MiniEntry>& entries, const std::string& base) {
  DosFile str;
  DosRewrite(str, base + LineFileExtension, LineRecordSize);
  Table t;
  VXCreate(t, base + DataFileExtension, EntryRecordSize, base + IndexFileExtension, TitleKeyLength);
  int32_t next = 0;
  for (const MiniEntry& e : entries) {
    // Line records count from 0 and the terminator takes one too: entries of 2, 0 and 1 lines
    // start at 0, 3 and 4.
    int32_t first = next;
    for (const std::string& l : e.Lines) {
      WriteLineRecord(str, l);
      ++next;
    }
    WriteEntryTerminator(str);
    ++next;
    for (const std::string& title : e.Titles) {
      uint8_t rec[EntryRecordSize];
      PackEntry(EntryRecord{title, first}, rec);
      std::string key = title;
      VXInsert(t, rec, key);
    }
  }
  VXClose(t);
  DosClose(str);
}

void WriteMiniSearchIndex(const std::vector<MiniEntry>& entries, const std::string& base) {
  DosErase(base + SearchIndexExtension);
  SearchIndexWriter w;
  BeginSearchIndex(w, base + SearchIndexExtension);
  int32_t next = 0, record = 0;
  std::set<std::string> stored;  // a title stored twice gets no second record
  for (const MiniEntry& e : entries) {
    std::vector<std::string> titles;
    int32_t first = 0;
    for (const std::string& t : e.Titles) {
      // Titles A, B and then B, C give records 1, 2 and 3: the second entry passes only C, with
      // first at 3. An entry whose titles are all repeats passes none, and first stays 0.
      if (!stored.insert(t).second) continue;
      ++record;
      if (titles.empty()) first = record;
      titles.push_back(t);
    }
    AddSearchEntry(w, next, titles, first, e.Lines);
    next += static_cast<int32_t>(e.Lines.size()) + 1;
  }
  std::string why;
  FinishSearchIndex(w, base + LineFileExtension, base + DataFileExtension, base + IndexFileExtension, why);
}

void RemoveArchiveFiles(const std::string& base) {
  for (const char* ext : {LineFileExtension, DataFileExtension, IndexFileExtension, SearchIndexExtension})
    DosErase(base + ext);
  DosErase("VORBEX.ERR");
}

int OpenDescriptorCount() {
  int n = 0;
  // When the folder cannot be opened the count stays 0 and the result is -1.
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
