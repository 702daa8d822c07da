// The dump's check of VAGA.FTS: the index opened as the reader opens it, its stamp against the
// archive field by field, its settings against the builder's, SQLite's and FTS5's integrity checks
// on a copy under $TMPDIR (removed after), its rows against the archive's entries, and every token
// of the index (read through fts5vocab) against the entries' titles and text as the reader reads
// them: every entry's tokens in the index as its own, and nothing else.
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "archive/entries.h"
#include "archive/records.h"
#include "ground/cp437.h"
#include "search/fold.h"
#include "search/index.h"
#include "search/search.h"
#include "search/stamp.h"

namespace {

constexpr size_t MostNamed = 5;  // problems of one kind named before "and so on"

std::string Num(int64_t v) { return std::to_string(v); }

// SQLite leaves a null handle when it cannot allocate the connection, so a failed open can be
// reported through here too.
std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// The blob pointer is fetched before the byte count, the order SQLite asks for. NULL and
// zero-length values give a null pointer and become an empty string; the explicit length keeps
// embedded NUL bytes.
std::string ColumnText(sqlite3_stmt* s, int i) {
  const void* p = sqlite3_column_blob(s, i);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// SQLite calls this while statements run on the copy. A nonzero return interrupts the running
// statement, so its step returns an error instead of SQLITE_DONE. It must read the same clock as
// Now(), from which the deadline is computed.
int ProgressOf(void* p) {
  auto* deadline = static_cast<double*>(p);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9 > *deadline ? 1 : 0;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One token of an entry where FTS5 keeps it: its column (0 titles, 1 body) and place in it.
uint64_t Mix(const std::string& term, int col, int64_t offset) {
  // The term's bytes are folded in one after another, so their order counts. The +1 and +7 below
  // keep column 0 and offset 0 from multiplying to zero, and the closing shifts and multiplication
  // spread the bits before the values are added up.
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : term) h = (h ^ c) * 1099511628211ULL;
  h ^= static_cast<uint64_t>(col + 1) * 0x9E3779B97F4A7C15ULL;
  h ^= static_cast<uint64_t>(offset + 7) * 0xC2B2AE3D27D4EB4FULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

// An order-free fingerprint of a row's tokens. fts5vocab and the archive deliver the same tokens
// in different orders, so the hashes are added, wrapping modulo 2^64, and counted. Equal pairs are
// taken as equal contents; unequal pairs lead to the word-by-word comparison.
struct Tokens {
  uint64_t Sum = 0;
  int64_t Count = 0;
  bool operator==(const Tokens& o) const { return Sum == o.Sum && Count == o.Count; }
};

using Token = std::tuple<int, int64_t, std::string>;  // column, offset, term

// The tokens of an entry as the index holds them: titles as one run, text lines as another.
void EntryTokens(const ArchiveEntry& e, const std::function<void(int, int64_t, const std::string&)>& each) {
  std::vector<std::string> tokens;
  // The offset runs on from one title to the next, since the titles share one column. "Red Fox"
  // followed by "Wolf" gives offsets 0, 1 and 2 in column 0.
  int64_t at = 0;
  for (const std::string& t : *e.Titles) {
    Cp437Tokens(t, tokens);
    for (const std::string& k : tokens) each(0, at++, k);
  }
  // Offsets are counted per column, so the body starts again at 0.
  at = 0;
  for (const std::string& l : e.Text) {
    Cp437Tokens(l, tokens);
    for (const std::string& k : tokens) each(1, at++, k);
  }
}

// The state of one check. The table and the line file are borrowed and left open; the index, the
// copy and its temporary file are released by the destructor on every return path. The object must
// stay where it is while the copy is open, because the progress handler holds the address of
// Deadline.
struct Checker {
  SearchIndexCheck R;
  Table* T = nullptr;
  int LineFd = -1;
  SearchIndex Index;
  sqlite3* Copy = nullptr;
  std::string CopyPath;
  double Deadline = 0;

  void Problem(const std::string& cp437) { R.Problems.push_back(cp437); }
  ~Checker() {
    if (Copy) sqlite3_close(Copy);
    if (!CopyPath.empty()) unlink(CopyPath.c_str());
    CloseSearchIndex(Index);
  }
};

void CompareStamp(Checker& c) {
  const ArchiveStamp a = StampOfArchive(*c.T, c.LineFd);
  const ArchiveStamp& r = c.Index.Stamp;
  auto num = [&](const char* what, int64_t archive, int64_t recorded) {
    if (archive != recorded)
      c.Problem(std::string("its stamp records ") + what + " " + Num(recorded) + ", the archive's is " + Num(archive));
  };
  // The temporary string lives until the call has returned, so the pointer handed to num stays
  // valid.
  num(std::string("the size of ").append(LineFileName).c_str(), a.LineFileSize, r.LineFileSize);
  num(std::string("the size of ").append(DataFileName).c_str(), a.DataFileSize, r.DataFileSize);
  num(std::string("the size of ").append(IndexFileName).c_str(), a.IndexFileSize, r.IndexFileSize);
  num("the title count", a.Titles, r.Titles);
  if (a.FirstKey != r.FirstKey) c.Problem("its stamp records the first key " + r.FirstKey + ", the archive's is " + a.FirstKey);
  if (a.LastKey != r.LastKey) c.Problem("its stamp records the last key " + r.LastKey + ", the archive's is " + a.LastKey);
}

// The copy under $TMPDIR, hardened and bound as the reader's connection is.
bool MakeCopy(Checker& c) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaga-fts-check-XXXXXX";
  // mkstemp creates the file and writes the chosen name over the X's in place, so path is the real
  // name from here on.
  int fd = mkstemp(path.data());
  if (fd < 0) {
    c.Problem("not checked: no temporary copy can be made");
    return false;
  }
  close(fd);
  // Recorded before SQLite opens the file, so the destructor removes it whichever later step
  // fails.
  c.CopyPath = path;
  // No SQLITE_OPEN_CREATE is needed: the file exists, and SQLite takes an empty file as an empty
  // database.
  bool ok = sqlite3_open_v2(path.c_str(), &c.Copy, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    // The restrictions are set before the backup brings in the index's schema, so no statement
    // meets that schema without them.
    sqlite3_db_config(c.Copy, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(c.Copy, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(c.Copy, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(c.Copy, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // With the journal and temporary tables in memory, the copy leaves no side files, and the
    // destructor has a single file to remove.
    sqlite3_exec(c.Copy, "PRAGMA cell_size_check=ON; PRAGMA temp_store=MEMORY; PRAGMA journal_mode=MEMORY", nullptr,
                 nullptr, nullptr);
    sqlite3_progress_handler(c.Copy, 1000, ProgressOf, &c.Deadline);
    sqlite3_backup* b = sqlite3_backup_init(c.Copy, "main", c.Index.Db, "main");
    // A page count of -1 copies the whole database in one step; a result other than SQLITE_DONE
    // means the copy is incomplete.
    ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    // Finish must run after a failed step as well, to release the backup, and it accepts the null
    // of a failed init. It can turn ok to false but not back to true.
    if (sqlite3_backup_finish(b) != SQLITE_OK) ok = false;
  }
  if (!ok) c.Problem("not checked: cannot copy it (" + ErrorOf(c.Copy) + ")");
  return ok;
}

// SQLite's own check of the file structure comes first, since FTS5's check reads its tables
// through that structure.
bool IntegrityChecks(Checker& c) {
  sqlite3_stmt* s = nullptr;
  std::vector<std::string> found;
  if (sqlite3_prepare_v2(c.Copy, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) found.push_back(ColumnText(s, 0));
  }
  sqlite3_finalize(s);
  if (found != std::vector<std::string>{"ok"}) {
    c.Problem("integrity check: " + (found.empty() ? ErrorOf(c.Copy) : found.front()));
    return false;
  }
  // This insert adds no entry: naming the table as a column makes it an FTS5 command. It needs a
  // writable database, hence the copy.
  if (sqlite3_exec(c.Copy, "INSERT INTO entries(entries, rank) VALUES('integrity-check', 1)", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    c.Problem("integrity check: " + ErrorOf(c.Copy));
    return false;
  }
  return true;
}

// The settings FTS5 keeps, against those of the same declaration made in memory.
void CompareSettings(Checker& c) {
  // quote() keeps the type visible: the integer 1 reads as 1, the text as '1', so the two do not
  // compare equal. Finalize repeats the error of a failed step, so a list cut short returns false.
  auto settings = [](sqlite3* db, std::map<std::string, std::string>& out) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT k, quote(v) FROM entries_config", -1, &s, nullptr) != SQLITE_OK) return false;
    while (sqlite3_step(s) == SQLITE_ROW) out[ColumnText(s, 0)] = ColumnText(s, 1);
    return sqlite3_finalize(s) == SQLITE_OK;
  };
  std::map<std::string, std::string> want, have;
  sqlite3* mem = nullptr;
  bool ok = sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_db_config(mem, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(mem, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  // Just the virtual table is declared; FTS5 then creates its own tables, entries_config among
  // them, with their settings.
  for (const SchemaObject& o : BuilderSchema())
    if (ok && o.Type == "table" && o.Sql.rfind("CREATE VIRTUAL TABLE", 0) == 0)
      ok = sqlite3_exec(mem, o.Sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && settings(mem, want);
  // The settings were copied into want as strings, so the connection can go; closing a null handle
  // does nothing.
  sqlite3_close(mem);
  if (!ok || !settings(c.Copy, have)) {
    c.Problem("its settings cannot be read (" + ErrorOf(c.Copy) + ")");
    return;
  }
  // The count comes first so that want[k] does not insert a missing key, which the second loop
  // would then take for one of the builder's settings.
  for (const auto& [k, v] : have)
    if (!want.count(k) || want[k] != v) c.Problem("its setting " + k + " = " + v + " is not the builder's");
  for (const auto& [k, v] : want)
    if (!have.count(k)) c.Problem("lacks the setting " + k);
}

// Every index token by its row, folded into a sum; rows: the index's rows (sorted).
bool IndexTokens(Checker& c, const std::vector<int32_t>& rows, std::vector<Tokens>& byRow, std::set<int64_t>& strays,
                 const std::set<int32_t>* collect, std::map<int32_t, std::set<Token>>* collected) {
  // The instance form of fts5vocab gives one row for every occurrence of a term. The table lives
  // in the temp schema, outside the copied index, and IF NOT EXISTS allows the second pass to
  // reuse it.
  if (sqlite3_exec(c.Copy, "CREATE VIRTUAL TABLE IF NOT EXISTS temp.vocab USING fts5vocab(main, entries, instance)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    c.Problem("its words cannot be read (" + ErrorOf(c.Copy) + ")");
    return false;
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(c.Copy, "SELECT term, doc, col, offset FROM temp.vocab", -1, &s, nullptr) != SQLITE_OK) {
    c.Problem("its words cannot be read (" + ErrorOf(c.Copy) + ")");
    return false;
  }
  byRow.assign(rows.size(), Tokens{});
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const std::string term = ColumnText(s, 0), col = ColumnText(s, 2);
    const int64_t doc = sqlite3_column_int64(s, 1), offset = sqlite3_column_int64(s, 3);
    // The numbers match those EntryTokens uses. A token in another column gets 2, which
    // EntryTokens does not produce, so its row shows up as different.
    const int column = col == "titles" ? 0 : col == "body" ? 1 : 2;
    // The comparison is made in 64 bits, so a document number beyond int32_t is not cut down to a
    // valid row. With rows 3, 10 and 42, document 10 lands at position 1, while 11 finds 42, does
    // not equal it, and is a stray.
    auto at = std::lower_bound(rows.begin(), rows.end(), doc);
    if (at == rows.end() || *at != doc) {
      strays.insert(doc);
      continue;
    }
    Tokens& t = byRow[static_cast<size_t>(at - rows.begin())];
    t.Sum += Mix(term, column, offset);
    ++t.Count;
    if (collect && collect->count(static_cast<int32_t>(doc))) (*collected)[static_cast<int32_t>(doc)].insert({column, offset, term});
  }
  sqlite3_finalize(s);
  // Damage and a passed deadline both end the loop with another code. The sums are then
  // incomplete, and comparing them would report differences that do not exist.
  if (rc != SQLITE_DONE) {
    c.Problem("its words cannot be read (" + ErrorOf(c.Copy) + ")");
    return false;
  }
  return true;
}

std::string Named(const std::string& title, int32_t firstLine) {
  return "the entry " + title + " (FirstLine " + Num(firstLine) + ")";
}

// Compares in two rounds to keep memory small: first a sum and a count per row, then the full
// tokens of at most MostNamed rows that differ.
void CompareContent(Checker& c) {
  std::string why;
  if (!ReadIndexRows(c.Index, why)) {
    c.Problem(why);
    return;
  }
  // The binary searches below rely on ascending order. The position in rows is also the position
  // in Rows.Record, archive and index, which ties the four together.
  const std::vector<int32_t>& rows = c.Index.Rows.Row;
  // The archive's entries as the reader reads them.
  std::vector<EntryTitles> groups = CollectTitles(*c.T);
  std::vector<Tokens> archive(rows.size());
  std::vector<int32_t> entries;
  std::map<int32_t, std::string> firstTitle;
  size_t named = 0;
  bool read = ForEachEntry(c.LineFd, groups, [&](const ArchiveEntry& e) {
    // Noted before the lookup, so an entry without a row in the index still counts as an entry of
    // the archive.
    entries.push_back(e.FirstLine);
    firstTitle[e.FirstLine] = e.Titles->front();
    auto at = std::lower_bound(rows.begin(), rows.end(), e.FirstLine);
    if (at == rows.end() || *at != e.FirstLine) {
      if (named++ < MostNamed) c.Problem("lacks " + Named(e.Titles->front(), e.FirstLine));
      return true;
    }
    Tokens& t = archive[static_cast<size_t>(at - rows.begin())];
    EntryTokens(e, [&](int col, int64_t offset, const std::string& term) {
      t.Sum += Mix(term, col, offset);
      ++t.Count;
    });
    return true;
  });
  // With a partial walk, rows of unread entries would be reported as belonging to no entry, so the
  // comparison stops here.
  if (!read) {
    c.Problem(std::string("not checked: ") + LineFileName + " cannot be read");
    return;
  }
  // Each row: an entry of the archive, whose first title is the record it names.
  std::set<int32_t> isEntry(entries.begin(), entries.end());
  named = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!isEntry.count(rows[i])) {
      if (named++ < MostNamed) c.Problem("holds a row " + Num(rows[i]) + ", which is no entry's FirstLine");
      continue;
    }
    uint8_t rec[EntryRecordSize];
    EntryRecord e;
    // If the record cannot be read, e keeps its initial values and is compared as such; an empty
    // title is left out of the message.
    if (ReadDataRecord(*c.T, c.Index.Rows.Record[i], rec)) UnpackEntry(rec, e);
    if (e.FirstLine != rows[i] || e.Title != firstTitle[rows[i]]) {
      if (named++ < MostNamed)
        c.Problem("its row for " + Named(firstTitle[rows[i]], rows[i]) + " names data record " +
                  Num(c.Index.Rows.Record[i]) + (e.Title.empty() ? std::string() : " (" + e.Title + ")") +
                  ", not its first title's");
    }
  }
  // The tokens.
  std::vector<Tokens> index;
  std::set<int64_t> strays;
  if (!IndexTokens(c, rows, index, strays, nullptr, nullptr)) return;
  named = 0;
  for (int64_t doc : strays)
    if (named++ < MostNamed) c.Problem("holds words of a row " + Num(doc) + ", which it does not list");
  // Rows that are no entry's were reported above and are passed over here.
  std::set<int32_t> differ;
  for (size_t i = 0; i < rows.size(); ++i)
    if (isEntry.count(rows[i]) && !(index[i] == archive[i]) && differ.size() < MostNamed) differ.insert(rows[i]);
  if (differ.empty()) return;
  // The rows that differ, word by word.
  std::map<int32_t, std::set<Token>> held, wanted;
  // The second pass over the index stores tokens for the chosen rows alone; the sums it computes
  // again are not used.
  if (!IndexTokens(c, rows, index, strays, &differ, &held)) return;
  // Filtering keeps the groups in the order CollectTitles gave them.
  std::vector<EntryTitles> some;
  for (const EntryTitles& g : groups)
    if (differ.count(g.FirstLine)) some.push_back(g);
  ForEachEntry(c.LineFd, some, [&](const ArchiveEntry& e) {
    EntryTokens(e, [&](int col, int64_t offset, const std::string& term) { wanted[e.FirstLine].insert({col, offset, term}); });
    return true;
  });
  for (int32_t row : differ) {
    const std::string who = Named(firstTitle[row], row);
    std::vector<Token> extra, missing;
    // Both sets are sorted by column, offset and term, as set_difference requires, so front() is
    // the earliest difference, titles before text. If the index holds "red fax" where the text has
    // "red fox", extra is "fax" at offset 1 and missing is "fox" at the same offset.
    std::set_difference(held[row].begin(), held[row].end(), wanted[row].begin(), wanted[row].end(), std::back_inserter(extra));
    std::set_difference(wanted[row].begin(), wanted[row].end(), held[row].begin(), held[row].end(), std::back_inserter(missing));
    // Indexed by a token's column number; the last name stands for the 2 that IndexTokens gives an
    // unexpected column.
    const char* cols[] = {"titles", "text", "?"};
    if (!extra.empty())
      c.Problem("holds the word " + Utf8AsCp437(std::get<2>(extra.front())) + " in the " + cols[std::get<0>(extra.front())] +
                " of " + who + ", which they do not hold there");
    if (!missing.empty())
      c.Problem("lacks the word " + Utf8AsCp437(std::get<2>(missing.front())) + " of the " +
                cols[std::get<0>(missing.front())] + " of " + who);
    // The sets drop repeats, but the sum and the count keep them. A token listed twice at one
    // place makes the count 3 instead of 2 while both differences stay empty.
    if (extra.empty() && missing.empty()) c.Problem("holds the words of " + who + " otherwise than its text");
  }
}

}  // namespace

// Findings gather in Problems, and a failed step ends the check just where later steps depend on
// it. The result is copied out before the Checker's destructor closes and removes what it owns.
SearchIndexCheck CheckSearchIndex(Table& t, int lineFd, const std::string& folder) {
  Checker c;
  c.T = &t;
  c.LineFd = lineFd;
  const std::string path = CaselessPath(folder, SearchIndexFileName);
  // A missing index is no problem: Present stays unset and the list of problems empty.
  if (path.empty()) return c.R;
  c.R.Present = true;
  std::string why;
  if (!OpenSearchIndexFile(path, c.Index, why)) {
    c.Problem("not usable: " + (why.empty() ? std::string("it cannot be opened") : why));
    return c.R;
  }
  // A bound that grows with the guide: a second for every 20,000 entries, and ten more.
  const double bound = 10.0 + static_cast<double>(std::max<int64_t>(0, c.Index.Stamp.Titles)) / 20000.0;
  c.Index.Bound.Seconds = bound;
  // Must be set before MakeCopy, which registers the handler that reads it. A stamp of 50,000
  // titles gives 10 + 2.5 = 12.5 seconds; a negative count is taken as 0.
  c.Deadline = Now() + bound;
  // A stamp that disagrees does not end the check; the contents are still compared, so the report
  // shows more than the mismatch.
  CompareStamp(c);
  if (!MakeCopy(c)) return c.R;
  // On a copy that fails these checks, what the later queries read could not be relied on.
  if (!IntegrityChecks(c)) return c.R;
  CompareSettings(c);
  CompareContent(c);
  // The progress handler acts only while SQLite works on the copy, not during the walk through the
  // line file, so the time is looked at once more at the end.
  if (Now() > c.Deadline) c.Problem("not checked whole: the check ran past its time bound");
  // The number of entries is filled in only for an index without problems.
  if (c.R.Problems.empty()) c.R.Entries = static_cast<int64_t>(c.Index.Rows.Row.size());
  return c.R;
}
