// VAGA.FTS, the search index beside the archive: its writer (the builder, in the folder of the
// build made aside) and its reader (the viewer and the dump). The reader opens the file itself
// (O_RDONLY | O_NOFOLLOW | O_NONBLOCK, a regular file by fstat) and SQLite reads that descriptor
// through a read-only file system of ours: nothing is written, no journal or -wal made. Every
// connection runs with trusted_schema off, defensive on, cell_size_check on, a progress handler that
// ends a statement after a time bound (or when the interrupt flag is set) and a heap limit.
// Nothing here ends the program: every failure is handed back with its reason.
//
// The file: an FTS5 table without content and a table of our own,
//   entries  FTS5 (titles, body), content '', tokenizer "unicode61 remove_diacritics 2"
//            rowid   the entry's FirstLine (its first record in VAGA.STR)
//            titles  the entry's titles in record order, as UTF-8, one a line
//            body    its text lines as the viewer reads them, as UTF-8, one a line
//   stamp    (name TEXT PRIMARY KEY, value): "format" = "vagapedia-fts 2"; "str", "dat", "idx" the
//            byte sizes of VAGA.STR, VAGA.DAT, VAGA.IDX; "titles" the data records; "first",
//            "last" the first and last key (CP437 blobs); "entries" the rows of entries; "rows"
//            (a blob) every row in rowid order, each three unsigned LEB128 numbers: its rowid less
//            the previous row's (the first: its rowid), its size in tokens (titles and body), and
//            the data record of its first title.
#pragma once
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include "search/query.h"
#include "search/stamp.h"

struct sqlite3;

constexpr const char* SearchIndexFormat = "vagapedia-fts 2";

// Every row of the index, decoded from the stamp's "rows" at its first use.
struct IndexRows {
  bool Read = false, Usable = false;
  std::vector<int32_t> Row, Size, Record;
};

// The time bound of a statement; Deadline in CLOCK_MONOTONIC seconds, 0: none.
struct StatementBound {
  double Seconds = 5;
  double Deadline = 0;
  bool Expired = false;      // the last statement was ended by the bound
  bool Interrupted = false;  // or by the interrupt flag
};

struct SearchIndex {
  sqlite3* Db = nullptr;
  int Fd = -1;  // the file, read by SQLite through it
  ArchiveStamp Stamp;
  int64_t Entries = 0;
  IndexRows Rows;
  StatementBound Bound;
};

// The interrupt flag of the face (null: none).
extern const volatile std::sig_atomic_t* SearchInterruptFlag;
bool SearchInterrupted();

// Opens the index at path (found by the caller) as the reader does, and keeps it when its stamp
// matches archive. False and closed when it is not to be used: why empty when there is no file,
// else the reason.
bool OpenSearchIndex(const std::string& path, const ArchiveStamp& archive, SearchIndex& index, std::string& why);
// The same without the stamp's rule (the check compares the stamp itself).
bool OpenSearchIndexFile(const std::string& path, SearchIndex& index, std::string& why);
void CloseSearchIndex(SearchIndex& index);

// One match of a query.
struct RankedRow {
  int32_t Row = 0;
  bool InTitle = false;
  double Score = 0;
};
// Every row that matches q with its bm25 score (FTS5's, computed from the index's own sizes) and
// whether a phrase stands in its titles, in rowid order. False with why when the file fails under
// the query (damage found late) or the statement was ended (index.Bound says why).
bool MatchIndex(SearchIndex& index, const SearchQuery& q, std::vector<RankedRow>& rows, std::string& why);
// The data record of the first title of the row; false when the index holds no such row.
bool IndexRecordOf(SearchIndex& index, int32_t row, int32_t& record, std::string& why);
// Reads the stamp's rows once; false with why when they are missing or unsound.
bool ReadIndexRows(SearchIndex& index, std::string& why);

// The writer's state, behind the face's SearchIndexWriter. The conversion hands each entry over
// (AddToWriter) and goes on; a thread of the writer's own indexes the entries in order, so that the
// build of the index runs beside the build of the archive. Until Finish or Abandon has joined it,
// Db, Insert, Rows, RowsFile, RowsBytes, Entries and WorkerWhy are the thread's.
struct PendingEntry {
  int32_t FirstLine = 0, FirstRecord = 0;
  std::vector<std::string> Titles, Lines;
};
struct SearchWriterState {
  ~SearchWriterState();
  sqlite3* Db = nullptr;
  struct sqlite3_stmt* Insert = nullptr;
  std::string Path;
  std::string Why;  // the first failure seen by the caller's side; empty while all is well
  int64_t Titles = 0;
  std::string FirstKey, LastKey;  // in the index's key order
  int32_t LastRow = -1;           // the FirstLine handed over last
  // The thread's side.
  int64_t Entries = 0;
  std::string Rows;               // the stamp's "rows" not yet written to RowsFile
  std::FILE* RowsFile = nullptr;  // the rest of them, kept aside so that memory stays flat
  int64_t RowsBytes = 0;
  int32_t LastIndexed = -1;
  std::string WorkerWhy;
  // Between the two.
  std::thread Worker;
  std::mutex M;
  std::condition_variable Ready, Room;
  std::vector<PendingEntry> Batch;          // the caller's, handed over when full
  std::deque<std::vector<PendingEntry>> Queue;  // batches waiting for the thread
  bool Closing = false, Stopping = false;
  std::atomic<bool> Failed{false};
};

void BeginWriter(SearchWriterState& w, const std::string& ftsPath);
void AddToWriter(SearchWriterState& w, int32_t firstLine, std::vector<std::string> titles, int32_t firstRecord,
                 std::vector<std::string> lines);
bool FinishWriter(SearchWriterState& w, const ArchiveStamp& sizes, std::string& why);
void AbandonWriter(SearchWriterState& w);

// The schema objects of a sound index as the running SQLite makes them: (type, name, table, sql).
struct SchemaObject {
  std::string Type, Name, Table, Sql;
  bool operator==(const SchemaObject& o) const {
    return Type == o.Type && Name == o.Name && Table == o.Table && Sql == o.Sql;
  }
};
const std::vector<SchemaObject>& BuilderSchema();
// The objects of db's schema that differ from the builder's (missing, changed or added), named.
std::vector<std::string> SchemaDifferences(sqlite3* db, std::string& why);
