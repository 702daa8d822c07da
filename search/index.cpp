/*
 * Keeps a full-text index of an archive in one SQLite file and answers queries from it. The writer
 * runs from BeginWriter through AddToWriter to FinishWriter: entries pass in batches through a
 * bounded queue to one thread, which alone uses the database until it is joined. The reader opens
 * the file by descriptor, compares its schema and stamp with what the writer makes, and registers
 * its own ranking before MatchIndex may run. Both sides meet in the stamp table, whose "rows"
 * value holds each entry's row, token size and record as variable-length numbers.
 */
#include "search/index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "archive/records.h"
#include "ground/cp437.h"
#include "search/fold.h"

// Null means that nothing can interrupt a search. The type is the one a signal handler may write
// while Progress polls it.
const volatile std::sig_atomic_t* SearchInterruptFlag = nullptr;

bool SearchInterrupted() { return SearchInterruptFlag && *SearchInterruptFlag != 0; }

namespace {

// 64 MiB, or 67,108,864 bytes. SQLite applies the limit to the whole process and not to one
// connection.
constexpr sqlite3_int64 HeapLimit = 64LL << 20;

// With content='' FTS5 keeps no text, so a query can give back only rowids and scores; sizes and
// records must come from the stamp's "rows". The tokenizer is part of the declaration, so an index
// made with another one fails the schema comparison.
std::string EntriesSql() {
  return std::string("CREATE VIRTUAL TABLE entries USING fts5(titles, body, content='', tokenize='") +
         SearchTokenizer + "')";
}
// The value column has no declared type, so integers, texts and blobs stay as they were bound and
// ReadStamp can insist on the type of each.
constexpr const char* StampSql = "CREATE TABLE stamp(name TEXT PRIMARY KEY, value)";

// A null handle is what sqlite3_open_v2 leaves when it cannot allocate one. The message is copied,
// so it outlives the connection's next call or its closing.
std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

bool Exec(sqlite3* db, const std::string& sql, std::string& why) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  why = ErrorOf(db);
  return false;
}

// A prepared statement that finalizes itself.
struct Stmt {
  // Stays null when the statement does not compile. Callers test it before stepping; finalizing
  // null does nothing.
  sqlite3_stmt* S = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &S, nullptr); }
  ~Stmt() { sqlite3_finalize(S); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// Goes by the byte count, so zero bytes inside a key survive. NULL and an empty value both come
// out as an empty string.
std::string ColumnBytes(sqlite3_stmt* s, int i) {
  const void* p = sqlite3_column_blob(s, i);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Seconds on the monotonic clock, so setting the system's time neither shortens nor stretches a
// deadline.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seven bits a byte, lowest first, with the top bit set on all but the last. 300 gives 0xAC 0x02
// (44 with the top bit, then 2), and 0 gives one zero byte. ReadIndexRows decodes the same form.
void PutLeb(std::string& out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
  out += static_cast<char>(v);
}

// ---- A read-only file system over one descriptor -----------------------------------------------
// The main database of a reader's connection is the descriptor the reader opened itself: its name
// is "vaga-fd-N" and xOpen reads descriptor N, nothing else (any other name is refused). Nothing is
// ever written; locks are not taken (the file is immutable while read, as the guide is).

struct FdFile {
  // Must stay the first member: SQLite hands round a pointer to it, which the methods cast back to
  // FdFile.
  sqlite3_file Base;
  int Fd;
};

int FdClose(sqlite3_file*) { return SQLITE_OK; }  // the descriptor stays the reader's

// pread takes its own offset, so the descriptor's position plays no part. A call may return less
// than asked, hence the loop until the amount is met or the file ends.
int FdRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  auto* file = reinterpret_cast<FdFile*>(f);
  auto* out = static_cast<char*>(buf);
  int have = 0;
  while (have < amount) {
    ssize_t n = pread(file->Fd, out + have, static_cast<size_t>(amount - have), static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SQLITE_IOERR_READ;
    if (n == 0) break;
    have += static_cast<int>(n);
  }
  if (have < amount) {
    // SQLite requires the missing tail of a short read to be zeroed; stale bytes there could be
    // taken for page content.
    std::memset(out + have, 0, static_cast<size_t>(amount - have));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int FdWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int FdTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int FdSync(sqlite3_file*, int) { return SQLITE_OK; }

int FdSize(sqlite3_file* f, sqlite3_int64* size) {
  struct stat st {};
  if (fstat(reinterpret_cast<FdFile*>(f)->Fd, &st) != 0) return SQLITE_IOERR_FSTAT;
  *size = static_cast<sqlite3_int64>(st.st_size);
  return SQLITE_OK;
}

int FdLock(sqlite3_file*, int) { return SQLITE_OK; }
int FdUnlock(sqlite3_file*, int) { return SQLITE_OK; }
int FdReserved(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
// Tells SQLite that the request is not handled here, so it falls back to its default.
int FdControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int FdSector(sqlite3_file*) { return 4096; }
// Declares that the file cannot change, which lets SQLite leave out locking and the checks for
// changes by others.
int FdCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

// Version 1 of the table ends at FdCharacteristics. The null entries after it belong to shared
// memory and mapping, which SQLite does not call at this version.
const sqlite3_io_methods FdMethods = {
    1,       FdClose,  FdRead,    FdWrite,  FdTruncate,        FdSync, FdSize, FdLock, FdUnlock,
    FdReserved, FdControl, FdSector, FdCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr const char* FdVfsName = "vaga-fd";
constexpr const char* FdPrefix = "vaga-fd-";

int FdOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  // Null methods tell SQLite that there is nothing to close if the open is refused below.
  f->pMethods = nullptr;
  if (!name || !(flags & SQLITE_OPEN_MAIN_DB) || std::strncmp(name, FdPrefix, std::strlen(FdPrefix)) != 0)
    return SQLITE_CANTOPEN;
  char* end = nullptr;
  long fd = std::strtol(name + std::strlen(FdPrefix), &end, 10);
  // The number must run to the end of the name: "vaga-fd-7" opens descriptor 7, while "vaga-fd-7x"
  // is refused.
  if (!end || *end != '\0' || fd < 0 || fd > INT32_MAX) return SQLITE_CANTOPEN;
  auto* file = reinterpret_cast<FdFile*>(f);
  file->Fd = static_cast<int>(fd);
  f->pMethods = &FdMethods;
  if (outFlags) *outFlags = SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

int FdDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int FdAccess(sqlite3_vfs*, const char*, int, int* out) {
  *out = 0;  // no journal, no -wal: nothing beside the file exists
  return SQLITE_OK;
}
// The name passes unchanged. Making it absolute would put a directory before the prefix that
// FdOpen looks for.
int FdFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  sqlite3_snprintf(n, out, "%s", name);
  return SQLITE_OK;
}

// The structure is static because SQLite keeps the pointer it is given, and call_once lets several
// threads open readers without registering it twice.
sqlite3_vfs* FdVfs() {
  static sqlite3_vfs vfs{};
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    vfs.iVersion = 1;
    // SQLite allocates this many bytes for each open file, which makes the room for Fd behind the
    // base.
    vfs.szOsFile = sizeof(FdFile);
    vfs.mxPathname = 64;
    vfs.zName = FdVfsName;
    vfs.xOpen = FdOpen;
    vfs.xDelete = FdDelete;
    vfs.xAccess = FdAccess;
    vfs.xFullPathname = FdFullPathname;
    vfs.xRandomness = base->xRandomness;
    vfs.xSleep = base->xSleep;
    vfs.xCurrentTime = base->xCurrentTime;
    vfs.xGetLastError = base->xGetLastError;
    vfs.pAppData = base;
    // The 0 leaves the platform's file system as the default, which the writer and the in-memory
    // schema use by naming none.
    sqlite3_vfs_register(&vfs, 0);
  });
  return &vfs;
}

// ---- Connections ---------------------------------------------------------------------------

int Progress(void* p) {
  auto* b = static_cast<StatementBound*>(p);
  if (SearchInterrupted()) {
    b->Interrupted = true;
    return 1;
  }
  if (b->Deadline > 0 && Now() > b->Deadline) {
    b->Expired = true;
    return 1;
  }
  return 0;
}

// What every connection to a file from outside gets: its schema runs nothing of its own, no
// write of a shadow table, every cell checked, the statement bound, and temporary data in memory.
void Harden(sqlite3* db, StatementBound* bound) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA temp_store=MEMORY; PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
  // Progress runs about every 1000 virtual machine steps, so a long statement notices its bound
  // without a clock call at each step. SQLite keeps the pointer, so the bound must not move while
  // the connection is open.
  if (bound) sqlite3_progress_handler(db, 1000, Progress, bound);
  // Passing -1 only asks for the limit, and 0 means none is set. A stricter limit stays: 32 MiB is
  // kept, 128 MiB is lowered to 64.
  if (sqlite3_hard_heap_limit64(-1) == 0 || sqlite3_hard_heap_limit64(-1) > HeapLimit) sqlite3_hard_heap_limit64(HeapLimit);
}

// The deadline covers all that runs until the next call, not one statement: both queries of
// MatchIndex share it, as do the checks of an opening. Seconds of 0 or less gives a deadline of 0,
// which Progress reads as none.
void StartBound(StatementBound& b) {
  b.Expired = b.Interrupted = false;
  b.Deadline = b.Seconds > 0 ? Now() + b.Seconds : 0;
}

// The reason of a failed statement: the bound's, else SQLite's.
std::string Failure(sqlite3* db, const StatementBound& b) {
  if (b.Interrupted) return "interrupted";
  if (b.Expired) return "a statement ran past its time bound";
  return ErrorOf(db);
}

// ---- Schema --------------------------------------------------------------------------------

std::vector<SchemaObject> SchemaOf(sqlite3* db, std::string& why) {
  std::vector<SchemaObject> out;
  Stmt s(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name, type");
  if (!s.S) {
    why = ErrorOf(db);
    return out;
  }
  int rc;
  while ((rc = sqlite3_step(s.S)) == SQLITE_ROW)
    out.push_back({ColumnBytes(s.S, 0), ColumnBytes(s.S, 1), ColumnBytes(s.S, 2), ColumnBytes(s.S, 3)});
  if (rc != SQLITE_DONE) why = ErrorOf(db);
  return out;
}

// ---- Stamp ---------------------------------------------------------------------------------

bool ReadStamp(SearchIndex& index, std::string& why) {
  Stmt s(index.Db, "SELECT value FROM stamp WHERE name = ?");
  if (!s.S) {
    why = ErrorOf(index.Db);
    return false;
  }
  // One statement serves every name. The reset lets it be bound again, and the found row stays
  // current after the return, so num and blob can read its column.
  auto value = [&](const char* name) {
    sqlite3_reset(s.S);
    sqlite3_bind_text(s.S, 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(s.S) == SQLITE_ROW;
  };
  if (!value("format") || sqlite3_column_type(s.S, 0) != SQLITE_TEXT) {
    why = "not a search index of this program";
    return false;
  }
  const std::string format = ColumnBytes(s.S, 0);
  if (format != SearchIndexFormat) {
    // A differing text with the known prefix is an index of another format, which a rebuild cures;
    // anything else is a foreign file.
    why = format.rfind("vagapedia-fts ", 0) == 0 ? "rebuild the guide" : "not a search index of this program";
    return false;
  }
  auto num = [&](const char* name, int64_t& out) {
    if (!value(name) || sqlite3_column_type(s.S, 0) != SQLITE_INTEGER) return false;
    out = sqlite3_column_int64(s.S, 0);
    return true;
  };
  auto blob = [&](const char* name, std::string& out) {
    if (!value(name) || sqlite3_column_type(s.S, 0) != SQLITE_BLOB) return false;
    out = ColumnBytes(s.S, 0);
    return true;
  };
  ArchiveStamp& st = index.Stamp;
  // Each value must be there with its exact type, and the first that is not ends the chain. What
  // was filled in before that is wiped when OpenSearchIndexFile closes the index.
  if (num("str", st.LineFileSize) && num("dat", st.DataFileSize) && num("idx", st.IndexFileSize) &&
      num("titles", st.Titles) && num("entries", index.Entries) && blob("first", st.FirstKey) &&
      blob("last", st.LastKey))
    return true;
  why = "its stamp is incomplete";
  return false;
}

// ---- Ranking -------------------------------------------------------------------------------

// What FTS5's bm25 keeps for one query: the phrases' IDF and the mean row size.
struct Bm25Data {
  int Phrases = 0;
  double AvgDl = 0;
  std::vector<double> Idf, Freq;
};

// xQueryPhrase calls this once for each row holding the phrase, so the result counts rows and not
// occurrences.
int CountRow(const Fts5ExtensionApi*, Fts5Context*, void* n) {
  ++*static_cast<sqlite3_int64*>(n);
  return SQLITE_OK;
}

// FTS5's bm25 computed step for step as FTS5 computes it (the same values, in the same order of
// operations, so the same scores to the bit), a row's size taken from the index's own rows (found
// a step further on for each row, as the rows come in rowid order).
struct RankState {
  // Not owned. The address is fixed when the ranking is registered, so the SearchIndex must stay
  // where it is while open.
  SearchIndex* Index = nullptr;
  size_t At = 0;  // where the last row was found in Rows
};

// At only speeds up ascending lookups. With rows 2, 5, 9 and At on 2, asking for 5 searches from
// there and moves At to 1; asking next for 2 goes back to the start, as a new query does. False
// means the row is not listed.
bool SizeOfRow(RankState& st, int64_t row, int& size) {
  const std::vector<int32_t>& rows = st.Index->Rows.Row;
  if (st.At >= rows.size() || rows[st.At] > row) st.At = 0;
  if (st.At < rows.size() && rows[st.At] < row) {
    auto at = std::lower_bound(rows.begin() + static_cast<long>(st.At), rows.end(), row);
    st.At = static_cast<size_t>(at - rows.begin());
  }
  if (st.At >= rows.size() || rows[st.At] != row) return false;
  size = st.Index->Rows.Size[st.At];
  return true;
}

void RankRow(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* out, int, sqlite3_value**) {
  const double k1 = 1.2, b = 0.75;
  auto* data = static_cast<Bm25Data*>(api->xGetAuxdata(fts, 0));
  int rc = SQLITE_OK;
  if (!data) {
    data = new Bm25Data;
    data->Phrases = api->xPhraseCount(fts);
    data->Idf.assign(static_cast<size_t>(data->Phrases), 0.0);
    data->Freq.assign(static_cast<size_t>(data->Phrases), 0.0);
    sqlite3_int64 nRow = 0, nToken = 0;
    rc = api->xRowCount(fts, &nRow);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &nToken);
    // The -1 above asks for the tokens of all columns together, so this mean fits the row sizes,
    // which also count titles and body as one.
    if (rc == SQLITE_OK) data->AvgDl = static_cast<double>(nToken) / static_cast<double>(nRow);
    for (int i = 0; rc == SQLITE_OK && i < data->Phrases; ++i) {
      sqlite3_int64 nHit = 0;
      rc = api->xQueryPhrase(fts, i, &nHit, CountRow);
      if (rc == SQLITE_OK) {
        // Rare phrases weigh more: with 10 rows and 2 hits this is ln(8.5 / 2.5), about 1.22.
        double idf = std::log((static_cast<double>(nRow - nHit) + 0.5) / (static_cast<double>(nHit) + 0.5));
        // A phrase in half the rows or more gives zero or less: 8 hits of 10 is ln(2.5 / 8.5). The
        // small floor keeps such a match from lowering the score.
        if (idf <= 0.0) idf = 1e-6;
        data->Idf[static_cast<size_t>(i)] = idf;
      }
    }
    // FTS5 owns data from this call on and runs the deleter itself even when the call fails, so
    // only the other branch deletes.
    if (rc == SQLITE_OK) rc = api->xSetAuxdata(fts, data, [](void* p) { delete static_cast<Bm25Data*>(p); });
    else delete data;
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(out, rc);
      return;
    }
  }
  std::fill(data->Freq.begin(), data->Freq.end(), 0.0);
  int nInst = 0;
  rc = api->xInstCount(fts, &nInst);
  for (int i = 0; rc == SQLITE_OK && i < nInst; ++i) {
    int ip = 0, ic = 0, io = 0;
    rc = api->xInst(fts, i, &ip, &ic, &io);
    // ip is the phrase's number. The column and offset are ignored, so a hit in a title counts the
    // same as one in the body.
    if (rc == SQLITE_OK && ip >= 0 && ip < data->Phrases) data->Freq[static_cast<size_t>(ip)] += 1.0;
  }
  int nTok = 0;
  auto* st = static_cast<RankState*>(api->xUserData(fts));
  std::string why;  // the rows are read at the first match, so that a query without one reads none
  if (rc == SQLITE_OK && (!ReadIndexRows(*st->Index, why) || !SizeOfRow(*st, api->xRowid(fts), nTok))) {
    sqlite3_result_error(out, "a row the index's rows lack", -1);
    return;
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(out, rc);
    return;
  }
  const double D = static_cast<double>(nTok);
  double score = 0.0;
  // A phrase found once in a row of mean length gives 2.2 / (1 + 1.2) = 1, so it adds exactly its
  // IDF. Longer rows enlarge the divisor and add less.
  for (size_t i = 0; i < static_cast<size_t>(data->Phrases); ++i)
    score += data->Idf[i] * ((data->Freq[i] * (k1 + 1.0)) / (data->Freq[i] + k1 * (1 - b + b * D / data->AvgDl)));
  // Negated as in FTS5's own bm25: the better the match, the smaller the number.
  sqlite3_result_double(out, -1.0 * score);
}

// The ranking function "vagarank" on the connection, owning its state.
bool AddRanking(SearchIndex& index, std::string& why) {
  fts5_api* api = nullptr;
  {
    Stmt s(index.Db, "SELECT fts5(?1)");
    if (s.S) {
      sqlite3_bind_pointer(s.S, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
      sqlite3_step(s.S);
    }
  }
  if (!api || api->iVersion < 2) {
    why = "FTS5 is not available";
    return false;
  }
  auto* st = new RankState;
  st->Index = &index;
  // Once registered, the state belongs to FTS5, which deletes it when the connection closes.
  if (api->xCreateFunction(api, "vagarank", st, RankRow, [](void* p) { delete static_cast<RankState*>(p); }) !=
      SQLITE_OK) {
    delete st;
    why = ErrorOf(index.Db);
    return false;
  }
  return true;
}

}  // namespace

// ---- Schema, in memory ---------------------------------------------------------------------

const std::vector<SchemaObject>& BuilderSchema() {
  static std::vector<SchemaObject> schema;
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3* db = nullptr;
    std::string why;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
      sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    if (db && Exec(db, EntriesSql(), why) && Exec(db, StampSql, why))
      schema = SchemaOf(db, why);
    sqlite3_close(db);
  });
  return schema;
}

// An empty result means a match only if why is empty too. The caller must pass why empty, since
// any text in it after SchemaOf is taken as a failure to read.
std::vector<std::string> SchemaDifferences(sqlite3* db, std::string& why) {
  std::vector<std::string> out;
  const std::vector<SchemaObject>& want = BuilderSchema();
  if (want.empty()) {
    why = "SQLite cannot make the builder's schema";
    return out;
  }
  std::vector<SchemaObject> have = SchemaOf(db, why);
  if (!why.empty()) return out;
  // Objects are paired by name: this pass finds the extra and the altered ones, the later pass
  // those that are absent.
  for (const SchemaObject& o : have) {
    auto same = std::find_if(want.begin(), want.end(), [&](const SchemaObject& w) { return w.Name == o.Name; });
    if (same == want.end())
      out.push_back("holds a " + o.Type + " " + o.Name + " that the builder does not make");
    else if (!(*same == o))
      out.push_back("its " + o.Type + " " + o.Name + " is not declared as the builder declares it");
  }
  for (const SchemaObject& w : want)
    if (std::none_of(have.begin(), have.end(), [&](const SchemaObject& o) { return o.Name == w.Name; }))
      out.push_back("lacks its " + w.Type + " " + w.Name);
  return out;
}

// ---- The reader ----------------------------------------------------------------------------

bool OpenSearchIndexFile(const std::string& path, SearchIndex& index, std::string& why) {
  CloseSearchIndex(index);
  why.clear();
  if (path.empty()) return false;  // no index: the scan answers, unremarked
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
  // on a pipe without a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    why = errno == ELOOP ? "not a regular file" : std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file checked is the very one SQLite
  // reads.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  index.Fd = fd;
  const std::string name = std::string(FdPrefix) + std::to_string(fd);
  // SQLite may leave a handle even when opening fails; it supplies the message and is then
  // released by CloseSearchIndex.
  if (sqlite3_open_v2(name.c_str(), &index.Db, SQLITE_OPEN_READONLY, FdVfs()->zName) != SQLITE_OK) {
    why = ErrorOf(index.Db);
    CloseSearchIndex(index);
    return false;
  }
  // Has to come before SchemaDifferences, the first statement that reads the file's schema.
  Harden(index.Db, &index.Bound);
  sqlite3_exec(index.Db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
  StartBound(index.Bound);
  std::vector<std::string> differences = SchemaDifferences(index.Db, why);
  if (why.empty() && !differences.empty()) why = "not a search index of this program (" + differences.front() + ")";
  if (!why.empty() || !ReadStamp(index, why) || !AddRanking(index, why)) {
    if (why.empty()) why = Failure(index.Db, index.Bound);
    CloseSearchIndex(index);
    return false;
  }
  return true;
}

// Adds to the checks of the file itself that it belongs to the archive in hand. An absent index
// still gives false with an empty why.
bool OpenSearchIndex(const std::string& path, const ArchiveStamp& archive, SearchIndex& index, std::string& why) {
  if (!OpenSearchIndexFile(path, index, why)) return false;
  if (!StampMatches(archive, index.Stamp)) {
    why = "it is the index of another guide";
    CloseSearchIndex(index);
    return false;
  }
  return true;
}

void CloseSearchIndex(SearchIndex& index) {
  // The connection goes first because it reads through the descriptor, which FdClose leaves open.
  // Closing it also frees the ranking's state.
  if (index.Db) sqlite3_close(index.Db);
  index.Db = nullptr;
  if (index.Fd >= 0) close(index.Fd);
  index.Fd = -1;
  // Forgets the decoded rows, so the next file opened into this index reads its own. The handles
  // are reset as well, which makes a second close harmless.
  index.Rows = IndexRows{};
  index.Stamp = ArchiveStamp{};
  index.Entries = 0;
}

// Decodes the stamp's "rows" into three parallel vectors: position i of each describes the same
// entry. The work is done at most once per opened index.
bool ReadIndexRows(SearchIndex& index, std::string& why) {
  IndexRows& r = index.Rows;
  if (r.Read) {
    if (!r.Usable) why = "its rows are unsound";
    return r.Usable;
  }
  // Set before the attempt, so a failed read is remembered and not tried again for every row.
  r.Read = true;
  // Read through a blob handle a block at a time, decoded as it comes: no copy of the whole value.
  sqlite3_int64 id = 0;
  {
    // The type is tested here because a blob handle can be opened on a blob or text but not on a
    // number or NULL.
    Stmt s(index.Db, "SELECT rowid FROM stamp WHERE name = 'rows' AND typeof(value) = 'blob'");
    if (!s.S || sqlite3_step(s.S) != SQLITE_ROW) {
      why = s.S ? "its rows are missing" : ErrorOf(index.Db);
      return false;
    }
    id = sqlite3_column_int64(s.S, 0);
  }
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(index.Db, "main", "stamp", "value", id, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    why = ErrorOf(index.Db);
    return false;
  }
  const int bytes = sqlite3_blob_bytes(blob);
  const auto entries = static_cast<size_t>(std::max<int64_t>(0, index.Entries));
  // An entry takes at least three bytes, one for each number. 3000 bytes can hold no more than
  // 1000 entries, so a larger stated count is refused before any memory is reserved for it.
  bool ok = entries <= static_cast<size_t>(bytes) / 3;
  if (ok) {
    r.Row.reserve(entries);
    r.Size.reserve(entries);
    r.Record.reserve(entries);
  }
  std::string chunk;
  int at = 0;
  // -1 means no row yet: the first step counts from 0 and may itself be 0.
  int64_t row = -1;
  uint64_t v[3] = {0, 0, 0};
  // These outlive the block, since a number or a triple may begin in one block and end in the
  // next.
  int field = 0, shift = 0;
  while (ok && at < bytes) {
    const int n = std::min(bytes - at, 1 << 16);
    chunk.resize(static_cast<size_t>(n));
    if (sqlite3_blob_read(blob, chunk.data(), n, at) != SQLITE_OK) {
      ok = false;
      break;
    }
    at += n;
    for (unsigned char c : chunk) {
      // Nine bytes carry 63 bits. A tenth is refused, which keeps the shift below the width of the
      // 64-bit value.
      if (shift >= 63) {
        ok = false;
        break;
      }
      v[field] |= static_cast<uint64_t>(c & 0x7F) << shift;
      shift += 7;
      if (c & 0x80) continue;
      shift = 0;
      if (++field < 3) continue;
      field = 0;
      const uint64_t step = v[0], size = v[1], record = v[2];
      v[0] = v[1] = v[2] = 0;
      // Steps of 5 and 3 give rows 5 and 8. A step of 0 after the first would repeat a row and
      // break the ascending order the binary searches need; records count from 1.
      if ((row >= 0 && step == 0) || step > INT32_MAX || size > INT32_MAX || record < 1 || record > INT32_MAX ||
          (row < 0 ? 0 : row) + static_cast<int64_t>(step) > INT32_MAX || r.Row.size() >= entries) {
        ok = false;
        break;
      }
      row = (row < 0 ? 0 : row) + static_cast<int64_t>(step);
      r.Row.push_back(static_cast<int32_t>(row));
      r.Size.push_back(static_cast<int32_t>(size));
      r.Record.push_back(static_cast<int32_t>(record));
    }
  }
  sqlite3_blob_close(blob);
  // The value must end on a whole triple and hold exactly as many entries as the stamp says.
  r.Usable = ok && field == 0 && shift == 0 && r.Row.size() == entries;
  if (!r.Usable) {
    // Drops what was decoded before the fault, so no caller sees part of the rows.
    r = IndexRows{};
    r.Read = true;
    why = "its rows are unsound";
  }
  return r.Usable;
}

// Rows come back with their scores but not sorted by them. A query without phrases succeeds with
// none, and any failure leaves the list empty.
bool MatchIndex(SearchIndex& index, const SearchQuery& q, std::vector<RankedRow>& rows, std::string& why) {
  rows.clear();
  if (!index.Db) {
    why = "the index is not open";
    return false;
  }
  if (q.Phrases.empty()) return true;
  StartBound(index.Bound);
  // The rows with a phrase in a title, then every match with its score; both in rowid order.
  auto each = [&](const char* sql, const std::string& expr, auto row) {
    Stmt s(index.Db, sql);
    if (!s.S) {
      why = Failure(index.Db, index.Bound);
      return false;
    }
    sqlite3_bind_text(s.S, 1, expr.c_str(), static_cast<int>(expr.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(s.S)) == SQLITE_ROW) row(s.S);
    if (rc == SQLITE_DONE) return true;
    why = Failure(index.Db, index.Bound);
    return false;
  };
  std::vector<int64_t> inTitles;
  bool ok = each("SELECT rowid FROM entries WHERE entries MATCH ?", TitleMatchExpression(q),
                 [&](sqlite3_stmt* s) { inTitles.push_back(sqlite3_column_int64(s, 0)); }) &&
            each("SELECT rowid, vagarank(entries) FROM entries WHERE entries MATCH ?", MatchExpression(q),
                 [&](sqlite3_stmt* s) {
                   const int64_t row = sqlite3_column_int64(s, 0);
                   rows.push_back({static_cast<int32_t>(row), false, sqlite3_column_double(s, 1)});
                   // Tests the full 64-bit rowid, because the narrowed one can look valid:
                   // 4294967301 would become 5. The callback cannot stop the query, so it leaves
                   // -1 for the loop below.
                   if (row < 0 || row > INT32_MAX) rows.back().Row = -1;
                 });
  if (!ok) {
    rows.clear();
    return false;
  }
  // binary_search needs the order, so it is established here and not left to the order of the
  // query's rows.
  std::sort(inTitles.begin(), inTitles.end());
  for (RankedRow& r : rows) {
    if (r.Row < 0) {
      rows.clear();
      why = "a row out of range";
      return false;
    }
    r.InTitle = std::binary_search(inTitles.begin(), inTitles.end(), int64_t{r.Row});
  }
  return true;
}

// Turns a row from MatchIndex into its record by binary search. A row that is not listed is an
// error, and record is then left alone.
bool IndexRecordOf(SearchIndex& index, int32_t row, int32_t& record, std::string& why) {
  if (!index.Db) {
    why = "the index is not open";
    return false;
  }
  if (!ReadIndexRows(index, why)) return false;
  const std::vector<int32_t>& rows = index.Rows.Row;
  auto at = std::lower_bound(rows.begin(), rows.end(), row);
  if (at == rows.end() || *at != row) {
    why = "a row out of range";
    return false;
  }
  record = index.Rows.Record[static_cast<size_t>(at - rows.begin())];
  return true;
}

// ---- The writer ----------------------------------------------------------------------------

namespace {

std::string JoinedUtf8(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += Cp437AsUtf8(lines[i]);
  }
  return out;
}

// Closes the file (the thread's part; run only while no thread runs), removing nothing.
void CloseDb(SearchWriterState& w) {
  if (w.RowsFile) std::fclose(w.RowsFile);
  w.RowsFile = nullptr;
  // The statement goes before the connection, which sqlite3_close refuses to close while one is
  // open. Each handle is nulled, so the thread may run this after a failure and CloseWriter may
  // run it again.
  sqlite3_finalize(w.Insert);
  w.Insert = nullptr;
  if (w.Db) sqlite3_close(w.Db);
  w.Db = nullptr;
}

// Ends the thread: stop (abandon) drops what is queued, otherwise the queue is indexed first.
void JoinWorker(SearchWriterState& w, bool stop) {
  if (!w.Worker.joinable()) return;
  {
    // The flag is set under the lock so that it cannot fall between the thread's test of its
    // condition and its sleep, where the wake-up would be lost.
    std::lock_guard<std::mutex> lock(w.M);
    (stop ? w.Stopping : w.Closing) = true;
  }
  w.Ready.notify_all();
  w.Worker.join();
  w.Queue.clear();
  w.Batch.clear();
}

// The thread must be joined before the handles close, as it works on the same ones. The file
// stays; AbandonWriter is what removes it.
void CloseWriter(SearchWriterState& w) {
  JoinWorker(w, /*stop=*/true);
  CloseDb(w);
}

// One entry into the file, on the thread: the text as the viewer reads it (up to the first line
// of a form feed alone, no references), its size in tokens and its first title's record in the
// rows. False with WorkerWhy set when it fails.
bool IndexEntry(SearchWriterState& w, const PendingEntry& e) {
  std::vector<std::string> text;
  size_t size = 0;
  // Counts just the text bound below, titles and kept lines, because RankRow takes this number as
  // the row's length.
  for (const std::string& t : e.Titles) size += Cp437TokenCount(t);
  for (const std::string& l : e.Lines) {
    if (IsTerminatorLine(l)) break;
    if (IsReferenceLine(l)) continue;
    size += Cp437TokenCount(l);
    text.push_back(l);
  }
  sqlite3_reset(w.Insert);
  sqlite3_bind_int64(w.Insert, 1, e.FirstLine);
  std::string joinedTitles = JoinedUtf8(e.Titles), body = JoinedUtf8(text);
  // SQLITE_STATIC makes no copy, so both strings must stay alive and unchanged until the step is
  // done.
  sqlite3_bind_text(w.Insert, 2, joinedTitles.data(), static_cast<int>(joinedTitles.size()), SQLITE_STATIC);
  sqlite3_bind_text(w.Insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
  if (sqlite3_step(w.Insert) != SQLITE_DONE) {
    w.WorkerWhy = ErrorOf(w.Db);
    return false;
  }
  // Stores the distance from the row before: rows 5 and 12 are written as 5 and 7. Small steps
  // take fewer bytes, and the reader adds them up again.
  PutLeb(w.Rows, static_cast<uint64_t>(e.FirstLine - (w.LastIndexed < 0 ? 0 : w.LastIndexed)));
  PutLeb(w.Rows, size);
  PutLeb(w.Rows, static_cast<uint64_t>(e.FirstRecord));
  w.LastIndexed = e.FirstLine;
  ++w.Entries;
  // At 64 KiB the rows move to a temporary file, so memory does not grow with the archive. They
  // cannot go straight into the stamp, whose value needs its full length first.
  if (w.Rows.size() >= (1 << 16)) {
    if (!w.RowsFile) w.RowsFile = std::tmpfile();
    if (!w.RowsFile || std::fwrite(w.Rows.data(), 1, w.Rows.size(), w.RowsFile) != w.Rows.size()) {
      w.WorkerWhy = "cannot keep its rows aside";
      return false;
    }
    w.RowsBytes += static_cast<int64_t>(w.Rows.size());
    w.Rows.clear();
  }
  return true;
}

// Stopping ends the loop at once, while Closing ends it only when the queue is empty. The lock
// covers just the taking of a batch, so the caller can queue more while this one is indexed.
void Work(SearchWriterState* w) {
  for (;;) {
    std::vector<PendingEntry> batch;
    {
      std::unique_lock<std::mutex> lock(w->M);
      w->Ready.wait(lock, [&] { return w->Stopping || w->Closing || !w->Queue.empty(); });
      if (w->Stopping || w->Queue.empty()) return;
      batch = std::move(w->Queue.front());
      w->Queue.pop_front();
    }
    // Sent even after a failure: the loop keeps emptying the queue, or HandOver would wait for
    // room without end.
    w->Room.notify_one();
    for (const PendingEntry& e : batch) {
      if (w->Failed.load()) break;  // drained: the file is gone
      if (!IndexEntry(*w, e)) {
        // At once: a full disk gets its room back for the archive.
        CloseDb(*w);
        if (!w->Path.empty()) unlink(w->Path.c_str());
        // From here AddToWriter drops new entries. The reason stays in WorkerWhy, which
        // FinishWriter reads only after the join.
        w->Failed.store(true);
      }
    }
  }
}

constexpr size_t BatchEntries = 64;  // entries handed over at a time
// 32 batches of 64 make 2048 entries waiting, besides the batch being filled and the one being
// indexed.
constexpr size_t MostBatches = 32;   // batches waiting at most: a few hundred kilobytes of text

// Hands the caller's batch to the thread, waiting while the queue is full.
void HandOver(SearchWriterState& w) {
  if (w.Batch.empty()) return;
  // Batch belongs to the caller's thread and needs no lock; the queue is shared and does.
  std::unique_lock<std::mutex> lock(w.M);
  w.Room.wait(lock, [&] { return w.Queue.size() < MostBatches; });
  w.Queue.push_back(std::move(w.Batch));
  lock.unlock();
  w.Ready.notify_one();
  // A moved-from vector has no promised content, so it is cleared before it is filled again.
  w.Batch.clear();
  w.Batch.reserve(BatchEntries);
}

// Runs only after the thread is joined, since Entries, Rows and RowsBytes are the thread's while
// it lives. The names and types must be those ReadStamp asks for.
bool PutStamp(SearchWriterState& w, const ArchiveStamp& s, std::string& why) {
  Stmt put(w.Db, "INSERT INTO stamp(name, value) VALUES(?, ?)");
  if (!put.S) {
    why = ErrorOf(w.Db);
    return false;
  }
  auto one = [&](const char* name, auto bind) {
    sqlite3_reset(put.S);
    sqlite3_bind_text(put.S, 1, name, -1, SQLITE_STATIC);
    bind(put.S);
    return sqlite3_step(put.S) == SQLITE_DONE;
  };
  auto num = [](int64_t v) { return [v](sqlite3_stmt* st) { sqlite3_bind_int64(st, 2, v); }; };
  auto blob = [](const std::string& v) {
    return [&v](sqlite3_stmt* st) { sqlite3_bind_blob(st, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC); };
  };
  bool ok = one("format", [](sqlite3_stmt* st) { sqlite3_bind_text(st, 2, SearchIndexFormat, -1, SQLITE_STATIC); }) &&
            one("str", num(s.LineFileSize)) && one("dat", num(s.DataFileSize)) && one("idx", num(s.IndexFileSize)) &&
            one("titles", num(s.Titles)) && one("entries", num(w.Entries)) && one("first", blob(s.FirstKey)) &&
            one("last", blob(s.LastKey));
  if (!ok) {
    why = ErrorOf(w.Db);
    return false;
  }
  // The rows: their room made, then copied from the file aside a block at a time.
  sqlite3_reset(put.S);
  sqlite3_bind_text(put.S, 1, "rows", -1, SQLITE_STATIC);
  // A blob handle cannot lengthen a value, so all the room is made now: 131072 bytes set aside
  // plus 500 still in memory reserve 131572.
  sqlite3_bind_zeroblob64(put.S, 2, static_cast<sqlite3_uint64>(w.RowsBytes + static_cast<int64_t>(w.Rows.size())));
  sqlite3_blob* b = nullptr;
  if (sqlite3_step(put.S) != SQLITE_DONE ||
      sqlite3_blob_open(w.Db, "main", "stamp", "value", sqlite3_last_insert_rowid(w.Db), 1, &b) != SQLITE_OK) {
    why = ErrorOf(w.Db);
    sqlite3_blob_close(b);
    return false;
  }
  std::vector<char> buf(1 << 16);
  int64_t at = 0;
  // Without a file aside RowsBytes is 0, so the loop is skipped and all the rows come from memory.
  ok = !w.RowsFile || std::fseek(w.RowsFile, 0, SEEK_SET) == 0;
  while (ok && at < w.RowsBytes) {
    size_t n = std::fread(buf.data(), 1, std::min<size_t>(buf.size(), static_cast<size_t>(w.RowsBytes - at)), w.RowsFile);
    // Reading nothing before RowsBytes is reached counts as a failure; otherwise the loop would
    // never advance.
    ok = n > 0 && sqlite3_blob_write(b, buf.data(), static_cast<int>(n), static_cast<int>(at)) == SQLITE_OK;
    at += static_cast<int64_t>(n);
  }
  ok = ok && (w.Rows.empty() || sqlite3_blob_write(b, w.Rows.data(), static_cast<int>(w.Rows.size()),
                                                   static_cast<int>(at)) == SQLITE_OK);
  // Closing can itself report a failed write, and it frees the handle either way.
  if (sqlite3_blob_close(b) != SQLITE_OK) ok = false;
  if (!ok) why = "cannot write its rows (" + ErrorOf(w.Db) + ")";
  return ok;
}

}  // namespace

// Stops the thread and drops its queue, leaving an unfinished file on disk.
SearchWriterState::~SearchWriterState() { CloseWriter(*this); }

// Returns no result: a failure is kept in Why, AddToWriter then does nothing, and FinishWriter
// reports it.
void BeginWriter(SearchWriterState& w, const std::string& ftsPath) {
  CloseWriter(w);
  w.Why.clear();
  w.WorkerWhy.clear();
  w.Entries = w.Titles = 0;
  w.FirstKey.clear();
  w.LastKey.clear();
  w.Rows.clear();
  w.RowsBytes = 0;
  w.LastRow = w.LastIndexed = -1;
  w.Closing = w.Stopping = false;
  w.Failed.store(false);
  w.Path = ftsPath;
  if (sqlite3_open_v2(ftsPath.c_str(), &w.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                      nullptr) != SQLITE_OK) {
    w.Why = ErrorOf(w.Db);
    AbandonWriter(w);
    return;
  }
  // (Not defensive: that mode refuses journal_mode=OFF, and the file is our own, made here.)
  sqlite3_db_config(w.Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // A file of the private folder, written once: no journal, no syncs, one transaction, a cache
  // of 2 MB (the memory stays the same for any size of guide).
  if (Exec(w.Db,
           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
           "PRAGMA cache_size=-2048; BEGIN",
           w.Why) &&
      Exec(w.Db, EntriesSql(), w.Why) && Exec(w.Db, StampSql, w.Why) &&
      sqlite3_prepare_v2(w.Db, "INSERT INTO entries(rowid, titles, body) VALUES(?, ?, ?)", -1, &w.Insert, nullptr) !=
          SQLITE_OK)
    w.Why = ErrorOf(w.Db);
  // The thread starts only if all of this succeeded, so a joinable Worker means a writer properly
  // begun.
  if (!w.Why.empty()) {
    AbandonWriter(w);
    return;
  }
  Cp437TokenCount("");  // the fold table made here, before the thread reads it
  // From here to the join, the database, the insert statement, Rows, Entries and LastIndexed are
  // the thread's alone.
  w.Worker = std::thread(Work, &w);
}

void AddToWriter(SearchWriterState& w, int32_t firstLine, std::vector<std::string> titles, int32_t firstRecord,
                 std::vector<std::string> lines) {
  // Entries after a failure, and entries without a title, are dropped silently; the failure comes
  // out in FinishWriter.
  if (!w.Why.empty() || !w.Worker.joinable() || w.Failed.load() || titles.empty()) return;
  // Rows must strictly rise, as they are stored as steps and the reader refuses a step of 0: row 5
  // twice abandons the index. LastRow is the caller's own mark, because LastIndexed belongs to the
  // thread.
  if (firstLine <= w.LastRow || firstRecord < 1) {
    w.Why = "entries out of order";
    AbandonWriter(w);
    return;
  }
  w.LastRow = firstLine;
  for (const std::string& t : titles) {
    // The index orders its keys by their bytes, as std::string compares them.
    if (w.Titles++ == 0 || t < w.FirstKey) w.FirstKey = t;
    // The count was raised just above, so 1 marks the first title, which is both the smallest and
    // the largest key so far.
    if (w.Titles == 1 || t > w.LastKey) w.LastKey = t;
  }
  w.Batch.push_back({firstLine, firstRecord, std::move(titles), std::move(lines)});
  if (w.Batch.size() >= BatchEntries) HandOver(w);
}

// The order is fixed: the last partial batch goes over, the thread empties the queue and is
// joined, and only then are its results read, stamped and committed.
bool FinishWriter(SearchWriterState& w, const ArchiveStamp& sizes, std::string& why) {
  if (w.Why.empty() && w.Worker.joinable()) HandOver(w);
  JoinWorker(w, /*stop=*/!w.Why.empty());
  // WorkerWhy has no lock of its own; the join makes it readable here.
  if (w.Why.empty()) w.Why = w.WorkerWhy;
  if (w.Why.empty() && !w.Db) w.Why = "the index was not begun";
  sqlite3_finalize(w.Insert);
  w.Insert = nullptr;
  // The caller supplies the three file sizes; the title count and the outermost keys are replaced
  // by what the writer saw itself.
  ArchiveStamp stamp = sizes;
  stamp.Titles = w.Titles;
  stamp.FirstKey = w.FirstKey;
  stamp.LastKey = w.LastKey;
  // No 'optimize': merging every segment into one would cost more than the build of the archive
  // itself, and queries of the merged and of the unmerged index take alike.
  if (w.Why.empty() && PutStamp(w, stamp, w.Why)) Exec(w.Db, "COMMIT", w.Why);
  if (w.Db && sqlite3_close(w.Db) != SQLITE_OK && w.Why.empty()) w.Why = "cannot close the file";
  w.Db = nullptr;
  // The connection is already closed by now; this releases the temporary file of rows.
  CloseDb(w);
  why = w.Why;
  // Any failure removes the file, so a reader finds no index instead of half of one.
  if (!why.empty() && !w.Path.empty()) unlink(w.Path.c_str());
  return why.empty();
}

// Why is kept, so a later FinishWriter still reports the cause. The file is unlinked after its
// handles are closed.
void AbandonWriter(SearchWriterState& w) {
  CloseWriter(w);
  if (!w.Path.empty()) unlink(w.Path.c_str());
}
