// VAGA.FTS is an SQLite database with two tables:
//   entries   FTS5 (titles, body, first UNINDEXED), tokenizer "unicode61 remove_diacritics 2"
//             rowid   the entry's FirstLine (its first record in VAGA.STR)
//             titles  the entry's titles in the order stored, as UTF-8, one a line (LF between)
//             body    its text lines (no references), as UTF-8, one a line
//             first   its first title, the CP437 bytes as a blob (the key to look it up by)
//   stamp     (name TEXT PRIMARY KEY, value): "format" = "vagapedia-fts 1"; "str", "dat", "idx" the
//             byte sizes of VAGA.STR, VAGA.DAT, VAGA.IDX; "entries" the rows of entries; "titles"
//             the keys of VAGA.IDX; "first", "last" the first and last key (CP437 blobs);
//             "lengths" (a blob; an index without it is ranked all the same, only slower) every
//             row's size in tokens as FTS5 counted it, in rowid order, each row two unsigned
//             LEB128 numbers: its rowid less the previous row's (the first: its rowid), its size.
// A reader trusts the file only when both tables are declared exactly so and the stamp matches.
#include "search/ftsindex.h"

#include <dirent.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "archive/records.h"
#include "ground/cp437.h"
#include "ground/dosfile.h"
#include "search/fold.h"

namespace {

constexpr const char* FormatName = "vagapedia-fts 1";

std::string EntriesSql() {
  return std::string("CREATE VIRTUAL TABLE entries USING fts5(titles, body, first UNINDEXED, tokenize='") +
         SearchTokenizer + "')";
}
constexpr const char* StampSql = "CREATE TABLE stamp(name TEXT PRIMARY KEY, value)";

std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

bool Exec(sqlite3* db, const std::string& sql, std::string& why) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  why = ErrorOf(db);
  return false;
}

// A prepared statement that finalizes itself.
struct Stmt {
  sqlite3_stmt* S = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &S, nullptr); }
  ~Stmt() { sqlite3_finalize(S); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

void BindBlob(sqlite3_stmt* s, int i, const std::string& b) {
  sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

std::string ColumnBytes(sqlite3_stmt* s, int i) {
  const void* p = sqlite3_column_blob(s, i);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

std::string JoinedUtf8(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += Cp437AsUtf8(lines[i]);
  }
  return out;
}

// The size of the file, its name matched without regard to ASCII case as the file layer matches
// it; -1 when there is none.
int64_t SizeOf(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return static_cast<int64_t>(st.st_size);
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  int64_t size = -1;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, base.c_str()) == 0 && stat((folder + "/" + e->d_name).c_str(), &st) == 0) {
        size = static_cast<int64_t>(st.st_size);
        break;
      }
    }
    closedir(d);
  }
  return size;
}

bool PutStamp(sqlite3* db, const ArchiveStamp& s, std::string& why) {
  Stmt put(db, "INSERT INTO stamp(name, value) VALUES(?, ?)");
  if (!put.S) {
    why = ErrorOf(db);
    return false;
  }
  auto one = [&](const char* name, auto bind) {
    sqlite3_reset(put.S);
    sqlite3_bind_text(put.S, 1, name, -1, SQLITE_STATIC);
    bind(put.S);
    return sqlite3_step(put.S) == SQLITE_DONE;
  };
  auto num = [](int64_t v) { return [v](sqlite3_stmt* st) { sqlite3_bind_int64(st, 2, v); }; };
  auto blob = [](const std::string& v) { return [&v](sqlite3_stmt* st) { BindBlob(st, 2, v); }; };
  bool ok = one("format", [](sqlite3_stmt* st) { sqlite3_bind_text(st, 2, FormatName, -1, SQLITE_STATIC); }) &&
            one("str", num(s.LineFileSize)) && one("dat", num(s.DataFileSize)) && one("idx", num(s.IndexFileSize)) &&
            one("entries", num(s.Entries)) && one("titles", num(s.Titles)) && one("first", blob(s.FirstKey)) &&
            one("last", blob(s.LastKey));
  if (!ok) why = ErrorOf(db);
  return ok;
}

// The value of a stamp row, or false.
bool StampValue(sqlite3* db, const char* name, sqlite3_stmt*& out, Stmt& s) {
  (void)db;
  sqlite3_reset(s.S);
  sqlite3_bind_text(s.S, 1, name, -1, SQLITE_STATIC);
  out = s.S;
  return sqlite3_step(s.S) == SQLITE_ROW;
}

bool ReadStamp(sqlite3* db, ArchiveStamp& st, std::string& why) {
  Stmt s(db, "SELECT value FROM stamp WHERE name = ?");
  if (!s.S) {
    why = ErrorOf(db);
    return false;
  }
  sqlite3_stmt* v = nullptr;
  if (!StampValue(db, "format", v, s) || sqlite3_column_type(v, 0) != SQLITE_TEXT ||
      ColumnBytes(v, 0) != FormatName) {
    why = "not a search index of this program";
    return false;
  }
  auto num = [&](const char* name, int64_t& out) {
    if (!StampValue(db, name, v, s) || sqlite3_column_type(v, 0) != SQLITE_INTEGER) return false;
    out = sqlite3_column_int64(v, 0);
    return true;
  };
  auto blob = [&](const char* name, std::string& out) {
    if (!StampValue(db, name, v, s) || sqlite3_column_type(v, 0) != SQLITE_BLOB) return false;
    out = ColumnBytes(v, 0);
    return true;
  };
  if (num("str", st.LineFileSize) && num("dat", st.DataFileSize) && num("idx", st.IndexFileSize) &&
      num("entries", st.Entries) && num("titles", st.Titles) && blob("first", st.FirstKey) &&
      blob("last", st.LastKey))
    return true;
  why = "its stamp is incomplete";
  return false;
}

// Both tables declared exactly as the writer declares them, and nothing else but FTS5's own.
bool SchemaIsOurs(sqlite3* db, std::string& why) {
  Stmt s(db, "SELECT name, sql FROM sqlite_schema WHERE type IN ('table', 'view', 'trigger') ORDER BY name");
  if (!s.S) {
    why = ErrorOf(db);
    return false;
  }
  bool entries = false, stamp = false, other = false;
  int rc;
  while ((rc = sqlite3_step(s.S)) == SQLITE_ROW) {
    std::string name = ColumnBytes(s.S, 0), sql = ColumnBytes(s.S, 1);
    if (name == "entries") {
      entries = sql == EntriesSql();
    } else if (name == "stamp") {
      stamp = sql == StampSql;
    } else if (name.rfind("entries_", 0) != 0) {
      other = true;
    }
  }
  if (rc != SQLITE_DONE) {
    why = ErrorOf(db);
    return false;
  }
  if (!entries || !stamp || other) {
    why = "not a search index of this program";
    return false;
  }
  return true;
}

bool Agrees(int64_t known, int64_t recorded) { return known < 0 || known == recorded; }

// Runs a MATCH query with expr bound and hands each row to row; false with the reason when a step
// fails (damage found under the query).
template <typename Row>
bool EachRow(sqlite3* db, const char* sql, const std::string& expr, Row row, std::string& why) {
  Stmt s(db, sql);
  if (!s.S) {
    why = ErrorOf(db);
    return false;
  }
  sqlite3_bind_text(s.S, 1, expr.c_str(), static_cast<int>(expr.size()), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(s.S)) == SQLITE_ROW) row(s.S);
  if (rc == SQLITE_DONE) return true;
  why = ErrorOf(db);
  return false;
}

// A path as an SQLite URI: the characters that a URI gives a meaning escaped.
std::string UriOf(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=ro&immutable=1";
}

void PutLeb(std::string& out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
  out += static_cast<char>(v);
}

bool GetLeb(const std::string& in, size_t& at, uint64_t& v) {
  v = 0;
  for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
    const auto c = static_cast<unsigned char>(in[at++]);
    v |= static_cast<uint64_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) return true;
  }
  return false;
}

size_t LebSize(uint64_t v) {
  size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

// Calls each(rowid step, size) for every row in rowid order, from FTS5's own table of the sizes
// (a varint a column, the high-order group first).
template <typename Each>
bool EachRowSize(sqlite3* db, Each each, std::string& why) {
  Stmt s(db, "SELECT id, sz FROM entries_docsize ORDER BY id");
  if (!s.S) {
    why = ErrorOf(db);
    return false;
  }
  int64_t previous = 0;
  int rc;
  while ((rc = sqlite3_step(s.S)) == SQLITE_ROW) {
    const int64_t row = sqlite3_column_int64(s.S, 0);
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s.S, 1));
    const int bytes = sqlite3_column_bytes(s.S, 1);
    uint64_t total = 0, v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = (v << 7) | (p[i] & 0x7F);
      if (!(p[i] & 0x80)) {
        total += v;
        v = 0;
      }
    }
    each(static_cast<uint64_t>(row - previous), total);
    previous = row;
  }
  if (rc == SQLITE_DONE) return true;
  why = ErrorOf(db);
  return false;
}

// The stamp's "lengths": measured in one pass, then written through a blob handle a buffer at a
// time in a second, so that the writer's memory stays the same for any number of entries.
bool PutLengths(sqlite3* db, std::string& why) {
  int64_t size = 0;
  if (!EachRowSize(db, [&](uint64_t step, uint64_t n) { size += static_cast<int64_t>(LebSize(step) + LebSize(n)); },
                   why))
    return false;
  {
    Stmt put(db, "INSERT INTO stamp(name, value) VALUES('lengths', zeroblob(?))");
    if (put.S) sqlite3_bind_int64(put.S, 1, size);
    if (!put.S || sqlite3_step(put.S) != SQLITE_DONE) {
      why = ErrorOf(db);
      return false;
    }
  }
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db, "main", "stamp", "value", sqlite3_last_insert_rowid(db), 1, &blob) != SQLITE_OK) {
    why = ErrorOf(db);
    sqlite3_blob_close(blob);
    return false;
  }
  std::string buffer;
  int offset = 0;
  bool ok = true;
  auto flush = [&] {
    if (ok && !buffer.empty())
      ok = sqlite3_blob_write(blob, buffer.data(), static_cast<int>(buffer.size()), offset) == SQLITE_OK;
    offset += static_cast<int>(buffer.size());
    buffer.clear();
  };
  ok = EachRowSize(db, [&](uint64_t step, uint64_t n) {
         PutLeb(buffer, step);
         PutLeb(buffer, n);
         if (buffer.size() >= 65536) flush();
       }, why);
  flush();
  if (!ok && why.empty()) why = ErrorOf(db);
  if (sqlite3_blob_close(blob) != SQLITE_OK && ok) {
    why = ErrorOf(db);
    ok = false;
  }
  return ok;
}

// Closes what is open, removing nothing.
void CloseWriter(SearchIndexWriter& w) {
  sqlite3_finalize(w.Insert);
  w.Insert = nullptr;
  if (w.Db) sqlite3_close(w.Db);
  w.Db = nullptr;
}

}  // namespace

// The stamp's "lengths" of an open index, read at its first ranking, and a place in them: the
// ranking asks for the rows of a query in rowid order, so each size is found a step further on.
struct TokenCounts {
  sqlite3* Db = nullptr;
  bool Read = false, Usable = false;
  std::string Packed;
  size_t At = 0;     // where the row after Row begins in Packed
  int64_t Row = -1;  // the row decoded last (-1: none yet)
  uint64_t Size = 0;
  // Every CheckpointEvery-th row's rowid and where the row after it begins, so that a query of a
  // few rows decodes a few runs only.
  std::vector<std::pair<int64_t, size_t>> Checkpoints;
};

namespace {

void Rewind(TokenCounts& c) {
  c.At = 0;
  c.Row = -1;
  c.Size = 0;
}

constexpr int64_t CheckpointEvery = 256;

// Decodes up to row; true with its size when the lengths hold it.
bool SizeOfRow(TokenCounts& c, int64_t row, int& size) {
  if (row != c.Row) {
    // From the last checkpoint below row, when row is behind or a run or more ahead.
    auto below = std::lower_bound(c.Checkpoints.begin(), c.Checkpoints.end(), row,
                                  [](const std::pair<int64_t, size_t>& k, int64_t r) { return k.first < r; });
    if (below != c.Checkpoints.begin() && (row < c.Row || std::prev(below)->first > c.Row)) {
      c.Row = std::prev(below)->first;
      c.At = std::prev(below)->second;
      c.Size = 0;
    } else if (row < c.Row) {
      Rewind(c);
    }
  }
  while (c.Row < row) {
    uint64_t step = 0, n = 0;
    if (!GetLeb(c.Packed, c.At, step) || !GetLeb(c.Packed, c.At, n)) {
      Rewind(c);
      return false;
    }
    c.Row = (c.Row < 0 ? 0 : c.Row) + static_cast<int64_t>(step);
    c.Size = n;
  }
  if (c.Row != row || c.Size > INT32_MAX) return false;
  size = static_cast<int>(c.Size);
  return true;
}

// Reads the lengths once; usable when they hold exactly the stamp's entries, rowids ascending.
void ReadLengths(TokenCounts& c, int64_t entries) {
  if (c.Read) return;
  c.Read = true;
  Stmt s(c.Db, "SELECT value FROM stamp WHERE name = 'lengths'");
  if (!s.S || sqlite3_step(s.S) != SQLITE_ROW || sqlite3_column_type(s.S, 0) != SQLITE_BLOB) return;
  c.Packed = ColumnBytes(s.S, 0);
  int64_t rows = 0, row = -1;
  for (size_t at = 0; at < c.Packed.size(); ++rows) {
    uint64_t step = 0, n = 0;
    if (!GetLeb(c.Packed, at, step) || !GetLeb(c.Packed, at, n) || (row >= 0 && step == 0) || step > INT32_MAX ||
        n > INT32_MAX) {
      c.Packed.clear();
      return;
    }
    row = (row < 0 ? 0 : row) + static_cast<int64_t>(step);
    if ((rows + 1) % CheckpointEvery == 0) c.Checkpoints.emplace_back(row, at);
  }
  c.Usable = rows == entries;
  if (!c.Usable) {
    c.Packed.clear();
    c.Checkpoints.clear();
  }
  Rewind(c);
}

// What FTS5's bm25 keeps for one query: the phrases' IDF and the mean row size.
struct Bm25Data {
  int Phrases = 0;
  double AvgDl = 0;
  std::vector<double> Idf, Freq;
};

int CountRow(const Fts5ExtensionApi*, Fts5Context*, void* n) {
  ++*static_cast<sqlite3_int64*>(n);
  return SQLITE_OK;
}

// FTS5's bm25 computed step for step as FTS5 computes it (the same values, in the same order of
// operations, so the same scores to the bit), except that a row's size comes from the lengths
// instead of a lookup of FTS5's size table per row; a row the lengths lack is looked up there.
void RankRow(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* out, int nVal, sqlite3_value** vals) {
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
    if (rc == SQLITE_OK) data->AvgDl = static_cast<double>(nToken) / static_cast<double>(nRow);
    for (int i = 0; rc == SQLITE_OK && i < data->Phrases; ++i) {
      sqlite3_int64 nHit = 0;
      rc = api->xQueryPhrase(fts, i, &nHit, CountRow);
      if (rc == SQLITE_OK) {
        double idf = std::log((static_cast<double>(nRow - nHit) + 0.5) / (static_cast<double>(nHit) + 0.5));
        if (idf <= 0.0) idf = 1e-6;
        data->Idf[static_cast<size_t>(i)] = idf;
      }
    }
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
    if (rc == SQLITE_OK && ip >= 0 && ip < data->Phrases)
      data->Freq[static_cast<size_t>(ip)] += nVal > ic ? sqlite3_value_double(vals[ic]) : 1.0;
  }
  int nTok = 0;
  auto* counts = static_cast<TokenCounts*>(api->xUserData(fts));
  if (rc == SQLITE_OK && !(counts && counts->Usable && SizeOfRow(*counts, api->xRowid(fts), nTok)))
    rc = api->xColumnSize(fts, -1, &nTok);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(out, rc);
    return;
  }
  const double D = static_cast<double>(nTok);
  double score = 0.0;
  for (size_t i = 0; i < static_cast<size_t>(data->Phrases); ++i)
    score += data->Idf[i] * ((data->Freq[i] * (k1 + 1.0)) / (data->Freq[i] + k1 * (1 - b + b * D / data->AvgDl)));
  sqlite3_result_double(out, -1.0 * score);
}

// The ranking function "vagarank" on the connection, owning its lengths; null when FTS5 offers
// no way to add one.
TokenCounts* AddRanking(sqlite3* db) {
  fts5_api* api = nullptr;
  Stmt s(db, "SELECT fts5(?1)");
  if (!s.S) return nullptr;
  sqlite3_bind_pointer(s.S, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(s.S);
  if (!api || api->iVersion < 2) return nullptr;
  auto* counts = new TokenCounts;
  counts->Db = db;
  if (api->xCreateFunction(api, "vagarank", counts, RankRow, [](void* p) { delete static_cast<TokenCounts*>(p); }) !=
      SQLITE_OK) {
    delete counts;
    return nullptr;
  }
  return counts;
}

}  // namespace

SearchIndexCounters SearchCounters;

void ResetSearchCounters() { SearchCounters = SearchIndexCounters{}; }

ArchiveStamp StampOfFiles(const std::string& lineFile, const std::string& dataFile, const std::string& indexFile) {
  ArchiveStamp s;
  s.LineFileSize = SizeOf(lineFile);
  s.DataFileSize = SizeOf(dataFile);
  s.IndexFileSize = SizeOf(indexFile);
  return s;
}

SearchIndexWriter::~SearchIndexWriter() { CloseWriter(*this); }

SearchIndexWriter::SearchIndexWriter(SearchIndexWriter&& other) noexcept { *this = std::move(other); }

SearchIndexWriter& SearchIndexWriter::operator=(SearchIndexWriter&& other) noexcept {
  if (this == &other) return *this;
  CloseWriter(*this);
  Db = other.Db;
  Insert = other.Insert;
  other.Db = nullptr;
  other.Insert = nullptr;
  Path = std::move(other.Path);
  Why = std::move(other.Why);
  Entries = other.Entries;
  Titles = other.Titles;
  FirstKey = std::move(other.FirstKey);
  LastKey = std::move(other.LastKey);
  return *this;
}

void BeginSearchIndex(SearchIndexWriter& w, const std::string& ftsPath) {
  CloseWriter(w);
  w.Why.clear();
  w.Entries = w.Titles = 0;
  w.FirstKey.clear();
  w.LastKey.clear();
  w.Path = ftsPath;
  if (sqlite3_open_v2(ftsPath.c_str(), &w.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                      nullptr) != SQLITE_OK) {
    w.Why = ErrorOf(w.Db);
    AbandonSearchIndex(w);
    return;
  }
  // A file of the private folder, written once: no journal, no syncs, one transaction.
  if (Exec(w.Db,
           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
           "PRAGMA cache_size=-1024; BEGIN",
           w.Why) &&
      Exec(w.Db, EntriesSql(), w.Why) && Exec(w.Db, StampSql, w.Why) &&
      sqlite3_prepare_v2(w.Db, "INSERT INTO entries(rowid, titles, body, first) VALUES(?, ?, ?, ?)", -1, &w.Insert,
                         nullptr) != SQLITE_OK)
    w.Why = ErrorOf(w.Db);
  if (!w.Why.empty()) AbandonSearchIndex(w);
}

void AddSearchEntry(SearchIndexWriter& w, int32_t firstLine, const std::vector<std::string>& titles,
                    const std::vector<std::string>& lines) {
  if (!w.Why.empty() || !w.Insert || titles.empty()) return;
  for (const std::string& t : titles) {
    // The index orders its keys by their bytes, as std::string compares them.
    if (w.Titles++ == 0 || t < w.FirstKey) w.FirstKey = t;
    if (w.Titles == 1 || t > w.LastKey) w.LastKey = t;
  }
  sqlite3_reset(w.Insert);
  sqlite3_bind_int64(w.Insert, 1, firstLine);
  std::string joinedTitles = JoinedUtf8(titles), body = JoinedUtf8(lines);
  sqlite3_bind_text(w.Insert, 2, joinedTitles.data(), static_cast<int>(joinedTitles.size()), SQLITE_STATIC);
  sqlite3_bind_text(w.Insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
  BindBlob(w.Insert, 4, titles.front());
  if (sqlite3_step(w.Insert) != SQLITE_DONE) {
    w.Why = ErrorOf(w.Db);
    AbandonSearchIndex(w);  // at once: a full disk gets its room back for the archive
    return;
  }
  ++w.Entries;
}

bool FinishSearchIndex(SearchIndexWriter& w, const ArchiveStamp& sizes, std::string& why) {
  sqlite3_finalize(w.Insert);
  w.Insert = nullptr;
  ArchiveStamp stamp = sizes;
  stamp.Entries = w.Entries;
  stamp.Titles = w.Titles;
  stamp.FirstKey = w.FirstKey;
  stamp.LastKey = w.LastKey;
  // No 'optimize': merging every segment into one would cost more than the build of the archive
  // itself, and queries of the merged and of the unmerged index take alike.
  if (w.Why.empty() && PutStamp(w.Db, stamp, w.Why) && PutLengths(w.Db, w.Why)) Exec(w.Db, "COMMIT", w.Why);
  if (w.Db && sqlite3_close(w.Db) != SQLITE_OK && w.Why.empty()) w.Why = "cannot close the file";
  w.Db = nullptr;
  why = w.Why;
  if (!why.empty()) unlink(w.Path.c_str());
  return why.empty();
}

void AbandonSearchIndex(SearchIndexWriter& w) {
  CloseWriter(w);
  if (!w.Path.empty()) unlink(w.Path.c_str());
}

bool OpenSearchIndex(const std::string& ftsPath, const ArchiveStamp& archive, SearchIndex& index, std::string& why) {
  CloseSearchIndex(index);
  why.clear();
  struct stat st {};
  if (lstat(ftsPath.c_str(), &st) != 0) return false;  // no index: the scan answers, unremarked
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(UriOf(ftsPath).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = ErrorOf(db);
    sqlite3_close(db);
    return false;
  }
  // A foreign file's schema must not run anything of its own.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
  ArchiveStamp rec;
  bool ok = SchemaIsOurs(db, why) && ReadStamp(db, rec, why);
  if (ok && !StampMatches(archive, rec)) {
    why = "it is the index of another guide";
    ok = false;
  }
  if (!ok) {
    sqlite3_close(db);
    return false;
  }
  index.Db = db;
  index.Stamp = rec;
  index.Counts = AddRanking(db);
  return true;
}

bool StampMatches(const ArchiveStamp& known, const ArchiveStamp& recorded) {
  return Agrees(known.LineFileSize, recorded.LineFileSize) && Agrees(known.DataFileSize, recorded.DataFileSize) &&
         Agrees(known.IndexFileSize, recorded.IndexFileSize) && Agrees(known.Entries, recorded.Entries) &&
         Agrees(known.Titles, recorded.Titles) &&
         (known.Titles < 0 || (known.FirstKey == recorded.FirstKey && known.LastKey == recorded.LastKey));
}

void CloseSearchIndex(SearchIndex& index) {
  sqlite3_finalize(index.TitleOf);
  index.TitleOf = nullptr;
  index.Counts = nullptr;  // freed with the connection
  if (index.Db) sqlite3_close(index.Db);
  index.Db = nullptr;
}

bool RankIndex(SearchIndex& index, const SearchQuery& q, std::vector<SearchHit>& hits, std::string& why) {
  hits.clear();
  if (!index.Db) {
    why = "the index is not open";
    return false;
  }
  if (q.Phrases.empty()) return true;
  // Two passes over the matches, neither reading the content: the entries with a phrase in a
  // title, and the rows in FTS5's rank (bm25, by the ranking that reads the rows' sizes from the
  // lengths when the index has them: the same scores, and FTS5 sorts them alike).
  std::vector<int64_t> inTitles, ranked;
  const std::string all = MatchExpression(q);
  if (index.Counts) ReadLengths(*index.Counts, index.Stamp.Entries);
  const bool lengths = index.Counts && index.Counts->Usable;
  if (lengths) Rewind(*index.Counts);
  bool ok = EachRow(index.Db, "SELECT rowid FROM entries WHERE entries MATCH ?", TitleMatchExpression(q),
                    [&](sqlite3_stmt* s) { inTitles.push_back(sqlite3_column_int64(s, 0)); }, why) &&
            EachRow(index.Db,
                    lengths ? "SELECT rowid FROM entries WHERE entries MATCH ? AND rank MATCH 'vagarank()' ORDER BY rank"
                            : "SELECT rowid FROM entries WHERE entries MATCH ? ORDER BY rank",
                    all, [&](sqlite3_stmt* s) { ranked.push_back(sqlite3_column_int64(s, 0)); }, why);
  if (!ok) return false;
  std::sort(inTitles.begin(), inTitles.end());
  hits.reserve(ranked.size());
  for (int64_t row : ranked) {
    if (row < 0 || row > INT32_MAX) {
      hits.clear();
      why = "a row out of range";
      return false;
    }
    hits.push_back({static_cast<int32_t>(row), std::string(), std::binary_search(inTitles.begin(), inTitles.end(), row)});
  }
  std::stable_partition(hits.begin(), hits.end(), [](const SearchHit& h) { return h.InTitle; });
  return true;
}

bool QueryIndex(SearchIndex& index, const SearchQuery& q, std::vector<SearchHit>& hits, std::string& why) {
  if (!RankIndex(index, q, hits, why)) return false;
  if (hits.empty()) return true;
  // Every first title at once: the matches' rows in row order, a sequential read of the content.
  std::vector<std::pair<int64_t, std::string>> firsts;
  firsts.reserve(hits.size());
  if (!EachRow(index.Db, "SELECT rowid, first FROM entries WHERE entries MATCH ? ORDER BY rowid", MatchExpression(q),
               [&](sqlite3_stmt* s) { firsts.emplace_back(sqlite3_column_int64(s, 0), ColumnBytes(s, 1)); }, why)) {
    hits.clear();
    return false;
  }
  for (SearchHit& h : hits) {
    auto at = std::lower_bound(firsts.begin(), firsts.end(), int64_t{h.FirstLine},
                               [](const std::pair<int64_t, std::string>& f, int64_t r) { return f.first < r; });
    if (at == firsts.end() || at->first != h.FirstLine || at->second.empty() || at->second.size() > TitleKeyLength) {
      hits.clear();
      why = "a row out of range";
      return false;
    }
    h.Title = std::move(at->second);
  }
  return true;
}

bool IndexTitle(SearchIndex& index, int32_t firstLine, std::string& title, std::string& why) {
  title.clear();
  if (!index.Db) {
    why = "the index is not open";
    return false;
  }
  if (!index.TitleOf &&
      sqlite3_prepare_v2(index.Db, "SELECT first FROM entries WHERE rowid = ?", -1, &index.TitleOf, nullptr) !=
          SQLITE_OK) {
    why = ErrorOf(index.Db);
    return false;
  }
  ++SearchCounters.TitlesRead;
  sqlite3_reset(index.TitleOf);
  sqlite3_bind_int64(index.TitleOf, 1, firstLine);
  int rc = sqlite3_step(index.TitleOf);
  if (rc == SQLITE_ROW) title = ColumnBytes(index.TitleOf, 0);
  std::string fault;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    fault = ErrorOf(index.Db);
  } else if (title.empty() || title.size() > TitleKeyLength) {
    fault = "a row out of range";
  }
  sqlite3_reset(index.TitleOf);
  if (fault.empty()) return true;
  title.clear();
  why = fault;
  return false;
}

bool CheckSearchIndex(SearchIndex& index, std::vector<int32_t>& firstLines, std::string& why) {
  firstLines.clear();
  if (!index.Db) {
    why = "the index is not open";
    return false;
  }
  // FTS5's integrity check (which compares the index with the content it was built from) is a
  // command written as an insert: it runs on a copy in memory, so the file is never opened for
  // writing.
  sqlite3* copy = nullptr;
  bool ok = sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* b = sqlite3_backup_init(copy, "main", index.Db, "main");
    ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    if (sqlite3_backup_finish(b) != SQLITE_OK) ok = false;
  }
  ok = ok && sqlite3_exec(copy, "INSERT INTO entries(entries, rank) VALUES('integrity-check', 1)", nullptr, nullptr,
                          nullptr) == SQLITE_OK;
  if (!ok) why = ErrorOf(copy);
  sqlite3_close(copy);
  if (!ok) return false;
  Stmt s(index.Db, "SELECT rowid FROM entries ORDER BY rowid");
  if (!s.S) {
    why = ErrorOf(index.Db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(s.S)) == SQLITE_ROW) firstLines.push_back(static_cast<int32_t>(sqlite3_column_int64(s.S, 0)));
  if (rc != SQLITE_DONE) {
    why = ErrorOf(index.Db);
    return false;
  }
  return true;
}
