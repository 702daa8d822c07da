// VAGA.FTS, the search index beside the archive: its writer (the builder, in the folder of the
// build made aside) and its reader (the viewer and the dump, read-only and immutable: SQLite writes
// no journal, no -wal or -shm file, and no byte of the folder). The caller owns a SearchIndex and
// closes it; an index is used only when its stamp matches the archive opened beside it. Nothing
// here ends the program: every failure is handed back with its reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "search/query.h"

struct sqlite3;
struct sqlite3_stmt;

constexpr const char* SearchIndexFileName = "VAGA.FTS";
constexpr const char* SearchIndexExtension = ".FTS";

// Whose index it is: the archive it was built from. -1 and empty keys: not known (not compared).
struct ArchiveStamp {
  int64_t LineFileSize = -1, DataFileSize = -1, IndexFileSize = -1;
  int64_t Entries = -1, Titles = -1;
  std::string FirstKey, LastKey;  // CP437
};

struct SearchHit {
  int32_t FirstLine = 0;  // the entry's first record in VAGA.STR
  std::string Title;      // its first title, CP437
  bool InTitle = false;   // a phrase of the query stands in its titles
};

struct TokenCounts;

struct SearchIndex {
  sqlite3* Db = nullptr;
  sqlite3_stmt* TitleOf = nullptr;  // IndexTitle's lookup, prepared at its first use
  TokenCounts* Counts = nullptr;    // the ranking's entry sizes, owned by the connection
  ArchiveStamp Stamp;  // as recorded in the file
};

// What the search index has done, for tests and measurements.
struct SearchIndexCounters {
  int64_t TitlesRead = 0;  // the titles IndexTitle has read
};
extern SearchIndexCounters SearchCounters;
// Every counter back to 0.
void ResetSearchCounters();

// The archive files' sizes in bytes (-1 for a file that is not there).
ArchiveStamp StampOfFiles(const std::string& lineFile, const std::string& dataFile, const std::string& indexFile);
// The writer, fed by the conversion as each entry closes: the file is made at Begin (ftsPath must
// not exist), filled in one transaction, and stamped and closed at Finish. Every failure is kept
// in the writer and handed back by Finish; a failure removes the file at once (a full disk gets
// its room back), and so do Abandon and a failed Finish. A writer
// that a run left open (it ended half-way) is closed, its file left alone, by the next Begin or
// when the writer goes or another is moved over it; it cannot be copied.
struct SearchIndexWriter {
  SearchIndexWriter() = default;
  SearchIndexWriter(SearchIndexWriter&& other) noexcept;
  SearchIndexWriter& operator=(SearchIndexWriter&& other) noexcept;
  ~SearchIndexWriter();
  sqlite3* Db = nullptr;
  sqlite3_stmt* Insert = nullptr;
  std::string Path;
  std::string Why;        // the first failure; empty while all is well
  int64_t Entries = 0, Titles = 0;
  std::string FirstKey, LastKey;  // in the index's key order
};
void BeginSearchIndex(SearchIndexWriter& w, const std::string& ftsPath);
// One entry: its FirstLine, the titles stored for it (in order; none: the entry is left out, as no
// title leads to it) and its text lines (CP437, references left out).
void AddSearchEntry(SearchIndexWriter& w, int32_t firstLine, const std::vector<std::string>& titles,
                    const std::vector<std::string>& lines);
// Records the stamp (the sizes of stamp, the counts and keys of the entries added) and closes the
// file. False with why when anything failed since Begin.
bool FinishSearchIndex(SearchIndexWriter& w, const ArchiveStamp& sizes, std::string& why);
void AbandonSearchIndex(SearchIndexWriter& w);
// Opens an index read-only and immutable, after checking that it is a regular file (not a link, a
// pipe or a folder), that its tables are ours, and that its stamp agrees with archive in every
// field archive knows. False and closed when it is not to be used: why empty when there is no
// file, else the reason.
bool OpenSearchIndex(const std::string& ftsPath, const ArchiveStamp& archive, SearchIndex& index, std::string& why);
void CloseSearchIndex(SearchIndex& index);
// True when every field that known knows (not -1; keys: when Titles is known) equals recorded's.
bool StampMatches(const ArchiveStamp& known, const ArchiveStamp& recorded);
// Every entry that matches, title matches first, then FTS5's rank. False (hits empty) with the
// reason when the file fails under the query (damage found late).
bool QueryIndex(SearchIndex& index, const SearchQuery& q, std::vector<SearchHit>& hits, std::string& why);
// The same entries in the same order without their titles (Title empty), which reads no entry's
// content: a caller that shows a few of them reads their titles with IndexTitle.
bool RankIndex(SearchIndex& index, const SearchQuery& q, std::vector<SearchHit>& hits, std::string& why);
// The first title (CP437) of the entry whose FirstLine is firstLine. False with the reason when
// the index holds no such entry or the file fails.
bool IndexTitle(SearchIndex& index, int32_t firstLine, std::string& title, std::string& why);
// FTS5's integrity check, and the FirstLines of every entry in the index (sorted). False with the
// reason when the file is unsound.
bool CheckSearchIndex(SearchIndex& index, std::vector<int32_t>& firstLines, std::string& why);
