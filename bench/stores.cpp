// The stores behind one set of calls. Each builder includes its final flush (VXClose, COMMIT and
// close, mdb_txn_commit and close) in the work it does, since only then are the files complete.
#include "bench/stores.h"

#include <lmdb.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "bench/workload.h"
#include "engine/btree.h"
#include "engine/fatal.h"
#include "engine/table.h"

namespace {

// The map size is the upper limit of the database, here 8 GiB. The size_t operand keeps the shift
// from overflowing an int.
constexpr size_t LmdbMapBytes = size_t{8} << 30;

// Holds the open handles of each store, plus the buffer that found records are copied into. Sum
// keeps growing over all stores and calls; closing a reader does not reset it.
struct Readers {
  Table Ours;
  bool OursOpen = false;
  sqlite3* Db = nullptr;
  sqlite3_stmt* Select = nullptr;
  sqlite3_stmt* List = nullptr;
  MDB_env* Env = nullptr;
  MDB_txn* Txn = nullptr;
  MDB_dbi Dbi = 0;
  uint64_t Sum = 0;
  uint8_t Record[RecordBytes];
};
Readers BenchReaders;

// The result is false in every case, so a caller can report and fail in one statement. The handle
// is null when SQLite could not allocate one.
bool SqlFailed(sqlite3* db, const char* what) {
  std::fprintf(stderr, "sqlite: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no handle");
  return false;
}

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
  // SQLite allocates the message, so it must be released with sqlite3_free.
  sqlite3_free(err);
  return false;
}

bool LmdbFailed(int rc, const char* what) {
  std::fprintf(stderr, "lmdb: %s: %s\n", what, mdb_strerror(rc));
  return false;
}

// Without create, a missing file is an error instead of a new empty database.
bool OpenSqlite(const std::string& base, sqlite3*& db, bool create) {
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2((base + ".sqlite").c_str(), &db, flags, nullptr) != SQLITE_OK) {
    SqlFailed(db, "open");
    // A failed open usually still yields a handle that has to be closed. Setting it to null keeps
    // CloseReader from closing it again.
    sqlite3_close(db);
    db = nullptr;
    return false;
  }
  // Both settings belong to the connection, not to the file, so they are made at every open, for
  // building and for reading.
  return Exec(db, "PRAGMA journal_mode=OFF") && Exec(db, "PRAGMA synchronous=OFF");
}

bool BuildOurs(const std::string& base, std::vector<std::string>& titles) {
  static Table t;  // must keep its address while open
  VXCreate(t, base + ".DAT", RecordBytes, base + ".IDX", TitleMax);
  if (!Engine.EngineOK) {
    std::fprintf(stderr, "ours: cannot create %s\n", base.c_str());
    return false;
  }
  uint8_t rec[RecordBytes];
  bool ok = true;
  for (size_t i = 0; i < titles.size(); i++) {
    MakeRecord(titles[i], static_cast<int32_t>(i + 1), rec);
    VXInsert(t, rec, titles[i]);
    // One refused insert makes the result false for good, but the loop goes on and the table is
    // still closed below.
    ok = ok && Engine.EngineOK;
  }
  VXClose(t);
  if (!ok) std::fprintf(stderr, "ours: a distinct title was refused\n");
  return ok;
}

bool BuildSqlite(const std::string& base, std::vector<std::string>& titles) {
  sqlite3* db = nullptr;
  if (!OpenSqlite(base, db, true)) return false;
  // All inserts share one transaction, which spares a commit per row.
  bool ok = Exec(db, "CREATE TABLE t(k TEXT NOT NULL UNIQUE, v BLOB)") && Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  if (ok && sqlite3_prepare_v2(db, "INSERT INTO t(k, v) VALUES(?1, ?2)", -1, &ins, nullptr) != SQLITE_OK)
    ok = SqlFailed(db, "prepare insert");
  uint8_t rec[RecordBytes];
  for (size_t i = 0; ok && i < titles.size(); i++) {
    MakeRecord(titles[i], static_cast<int32_t>(i + 1), rec);
    // SQLITE_STATIC means SQLite keeps only the pointers, so the title and rec must stay unchanged
    // until the step is done. The next round overwrites rec only after the reset.
    sqlite3_bind_text(ins, 1, titles[i].data(), static_cast<int>(titles[i].size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, rec, RecordBytes, SQLITE_STATIC);
    // An insert returns no rows, so success is SQLITE_DONE. A repeated title breaks the UNIQUE
    // rule and ends the loop.
    if (sqlite3_step(ins) != SQLITE_DONE) ok = SqlFailed(db, "insert");
    sqlite3_reset(ins);
  }
  // An unfinalized statement would make sqlite3_close fail as busy. Finalizing a null statement
  // does nothing.
  sqlite3_finalize(ins);
  ok = ok && Exec(db, "COMMIT");
  if (sqlite3_close(db) != SQLITE_OK) ok = SqlFailed(db, "close");
  return ok;
}

bool OpenLmdb(const std::string& base, MDB_env*& env, unsigned flags) {
  int rc = mdb_env_create(&env);
  if (rc != 0) return LmdbFailed(rc, "env_create");
  // The map size is set before the environment is opened. MDB_NOSUBDIR makes the path the data
  // file itself, with its lock file beside it, which gives the two names in StoreFiles.
  if ((rc = mdb_env_set_mapsize(env, LmdbMapBytes)) != 0 ||
      (rc = mdb_env_open(env, (base + ".mdb").c_str(), flags | MDB_NOSUBDIR, 0664)) != 0) {
    // An environment that failed to open must still be closed to free its handle.
    mdb_env_close(env);
    env = nullptr;
    return LmdbFailed(rc, "env_open");
  }
  return true;
}

bool BuildLmdb(const std::string& base, std::vector<std::string>& titles) {
  MDB_env* env = nullptr;
  if (!OpenLmdb(base, env, MDB_NOSYNC)) return false;
  MDB_txn* txn = nullptr;
  MDB_dbi dbi;
  int rc = mdb_txn_begin(env, nullptr, 0, &txn);
  if (rc == 0) rc = mdb_dbi_open(txn, nullptr, 0, &dbi);
  uint8_t rec[RecordBytes];
  for (size_t i = 0; rc == 0 && i < titles.size(); i++) {
    MakeRecord(titles[i], static_cast<int32_t>(i + 1), rec);
    // MDB_val holds a non-const pointer, so the titles are taken by non-const reference although
    // nothing here changes them.
    MDB_val k{titles[i].size(), titles[i].data()};
    MDB_val v{RecordBytes, rec};
    // MDB_NOOVERWRITE turns a repeated title into an error that ends the build, matching the
    // UNIQUE key in SQLite.
    rc = mdb_put(txn, dbi, &k, &v, MDB_NOOVERWRITE);
  }
  bool ok = true;
  if (rc != 0) {
    ok = LmdbFailed(rc, "put");
    // The transaction is null when mdb_txn_begin itself failed.
    if (txn) mdb_txn_abort(txn);
  } else if ((rc = mdb_txn_commit(txn)) != 0) {
    // A failed commit has already freed the transaction, so it must not be aborted as well.
    ok = LmdbFailed(rc, "commit");
  }
  mdb_env_close(env);
  return ok;
}

}  // namespace

const char* StoreName(Store s) {
  switch (s) {
    case Store::Ours: return "ours";
    case Store::Sqlite: return "sqlite";
    case Store::Lmdb: return "lmdb";
  }
  return "?";
}

std::vector<std::string> StoreFiles(Store s, const std::string& base) {
  switch (s) {
    case Store::Ours: return {base + ".DAT", base + ".IDX"};
    case Store::Sqlite: return {base + ".sqlite"};
    // The lock file has to stay last, because StoreBytes drops the last name.
    case Store::Lmdb: return {base + ".mdb", base + ".mdb-lock"};
  }
  return {};
}

int64_t StoreBytes(Store s, const std::string& base) {
  std::vector<std::string> files = StoreFiles(s, base);
  if (s == Store::Lmdb) files.pop_back();  // the lock file is not data
  int64_t n = 0;
  for (const std::string& f : files) n += FileBytes(f);
  return n;
}

void RemoveStore(Store s, const std::string& base) {
  for (const std::string& f : StoreFiles(s, base)) RemoveFile(f);
}

bool BuildStore(Store s, const std::string& base, std::vector<std::string>& titles) {
  // Old files must go first: CREATE TABLE fails if the table exists, and LMDB would refuse keys it
  // already holds.
  RemoveStore(s, base);
  switch (s) {
    case Store::Ours: return BuildOurs(base, titles);
    case Store::Sqlite: return BuildSqlite(base, titles);
    case Store::Lmdb: return BuildLmdb(base, titles);
  }
  return false;
}

// A failure part way leaves the handles opened so far in BenchReaders, where CloseReader finds
// them.
bool OpenReader(Store s, const std::string& base) {
  Readers& r = BenchReaders;
  switch (s) {
    case Store::Ours:
      VXOpen(r.Ours, base + ".DAT", RecordBytes, base + ".IDX", TitleMax);
      if (!Engine.EngineOK) {
        std::fprintf(stderr, "ours: cannot open %s\n", base.c_str());
        return false;
      }
      r.OursOpen = true;
      return true;
    case Store::Sqlite:
      if (!OpenSqlite(base, r.Db, false)) return false;
      // Both statements are prepared once here, so lookups and listings do not pay for parsing
      // SQL.
      if (sqlite3_prepare_v2(r.Db, "SELECT v FROM t WHERE k = ?1", -1, &r.Select, nullptr) != SQLITE_OK ||
          sqlite3_prepare_v2(r.Db, "SELECT k FROM t ORDER BY k", -1, &r.List, nullptr) != SQLITE_OK)
        return SqlFailed(r.Db, "prepare select");
      if (!Exec(r.Db, "BEGIN")) return false;
      // The first read takes the read lock that the rest of the transaction keeps.
      sqlite3_bind_text(r.Select, 1, "", 0, SQLITE_STATIC);
      sqlite3_step(r.Select);
      sqlite3_reset(r.Select);
      return true;
    case Store::Lmdb: {
      if (!OpenLmdb(base, r.Env, MDB_RDONLY)) return false;
      int rc = mdb_txn_begin(r.Env, nullptr, MDB_RDONLY, &r.Txn);
      if (rc == 0) rc = mdb_dbi_open(r.Txn, nullptr, 0, &r.Dbi);
      if (rc != 0) return LmdbFailed(rc, "read transaction");
      return true;
    }
  }
  return false;
}

// Clearing the handles and the flag makes a second call for the same store do nothing.
void CloseReader(Store s) {
  Readers& r = BenchReaders;
  switch (s) {
    case Store::Ours:
      if (r.OursOpen) VXClose(r.Ours);
      r.OursOpen = false;
      break;
    case Store::Sqlite:
      if (!r.Db) break;
      // The statements are finalized before the close, which would otherwise fail as busy.
      sqlite3_finalize(r.Select);
      sqlite3_finalize(r.List);
      Exec(r.Db, "COMMIT");
      sqlite3_close(r.Db);
      r.Db = nullptr;
      r.Select = r.List = nullptr;
      break;
    case Store::Lmdb:
      // A read transaction has nothing to save, so aborting is the way to end it, and it must end
      // before its environment is closed.
      if (r.Txn) mdb_txn_abort(r.Txn);
      if (r.Env) mdb_env_close(r.Env);
      r.Txn = nullptr;
      r.Env = nullptr;
      break;
  }
}

// A key that is not found is left out of the count and is not an error. Byte 76 is the low byte of
// the record number written by MakeRecord: number 300 adds 44 to Sum.
int64_t LookUpKeys(Store s, std::vector<std::string>& keys, size_t begin, size_t end) {
  Readers& r = BenchReaders;
  int64_t found = 0;
  switch (s) {
    case Store::Ours:
      for (size_t i = begin; i < end; i++) {
        VXRead(r.Ours, r.Record, keys[i], true);
        if (Engine.EngineOK) {
          found++;
          r.Sum += r.Record[76];
        }
      }
      break;
    case Store::Sqlite:
      for (size_t i = begin; i < end; i++) {
        sqlite3_bind_text(r.Select, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
        // The size is checked before the copy so that memcpy reads and writes exactly RecordBytes.
        if (sqlite3_step(r.Select) == SQLITE_ROW && sqlite3_column_bytes(r.Select, 0) == RecordBytes) {
          // SQLite's pointer is good only until the statement is stepped or reset, so the copy
          // comes before the reset.
          std::memcpy(r.Record, sqlite3_column_blob(r.Select, 0), RecordBytes);
          found++;
          r.Sum += r.Record[76];
        }
        sqlite3_reset(r.Select);
      }
      break;
    case Store::Lmdb:
      for (size_t i = begin; i < end; i++) {
        MDB_val k{keys[i].size(), keys[i].data()};
        MDB_val v;
        if (mdb_get(r.Txn, r.Dbi, &k, &v) == 0 && v.mv_size == RecordBytes) {
          // LMDB returns a pointer into its map; copying makes the work comparable with the other
          // stores.
          std::memcpy(r.Record, v.mv_data, RecordBytes);
          found++;
          r.Sum += r.Record[76];
        }
      }
      break;
  }
  return found;
}

int64_t ListKeys(Store s) {
  Readers& r = BenchReaders;
  int64_t n = 0;
  std::string key;
  // Room for the longest title up front, so that assigning keys need not allocate during the
  // listing.
  key.reserve(TitleMax);
  switch (s) {
    case Store::Ours: {
      int32_t recNo = 0;
      // The walk has to start before the first key, wherever earlier calls left the index. NextKey
      // ends it by clearing EngineOK.
      ResetPosition(r.Ours.Index);
      NextKey(r.Ours.Index, recNo, key);
      while (Engine.EngineOK) {
        n++;
        r.Sum += key.size();
        NextKey(r.Ours.Index, recNo, key);
      }
      ResetPosition(r.Ours.Index);
      break;
    }
    case Store::Sqlite:
      while (sqlite3_step(r.List) == SQLITE_ROW) {
        key.assign(reinterpret_cast<const char*>(sqlite3_column_text(r.List, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(r.List, 0)));
        n++;
        r.Sum += key.size();
      }
      // Without the reset the next listing would not reliably begin at the first row.
      sqlite3_reset(r.List);
      break;
    case Store::Lmdb: {
      MDB_cursor* c = nullptr;
      // A cursor that cannot be opened gives a count of 0.
      if (mdb_cursor_open(r.Txn, r.Dbi, &c) != 0) break;
      MDB_val k, v;
      int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST);
      while (rc == 0) {
        key.assign(static_cast<const char*>(k.mv_data), k.mv_size);
        n++;
        r.Sum += key.size();
        rc = mdb_cursor_get(c, &k, &v, MDB_NEXT);
      }
      // A cursor in a read transaction is not freed when the transaction ends, so it is closed
      // here.
      mdb_cursor_close(c);
      break;
    }
  }
  return n;
}

uint64_t ReaderSum() { return BenchReaders.Sum; }
