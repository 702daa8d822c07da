// The fold table: for every CP437 byte, whether it is a token character and the UTF-8 text it
// folds to. It is read from FTS5 by indexing "q<glyph>q" for each byte: one token means a token
// character (the token minus its two "q"), two tokens a separator.
#include "search/fold.h"

#include <sqlite3.h>

#include <array>
#include <string>

#include "ground/cp437.h"

namespace {

struct FoldState {
  bool Tried = false;
  bool Ready = false;
  sqlite3* Db = nullptr;  // in memory: the table "q" that tokenizes queries, and its vocabulary
  std::array<bool, 256> Token{};
  std::array<std::string, 256> Folded;
};
FoldState Fold;

bool Exec(const char* sql) { return sqlite3_exec(Fold.Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Indexes text as document `doc` of the in-memory table and reads its tokens back in order.
bool TokensOf(sqlite3_int64 doc, const std::string& text, std::vector<std::string>& tokens) {
  tokens.clear();
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* sel = nullptr;
  bool ok = sqlite3_prepare_v2(Fold.Db, "INSERT INTO q(rowid, x) VALUES(?, ?)", -1, &ins, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(Fold.Db, "SELECT term FROM v WHERE doc = ? ORDER BY \"offset\"", -1, &sel,
                               nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_int64(ins, 1, doc);
    sqlite3_bind_text(ins, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(ins) == SQLITE_DONE;
  }
  if (ok) {
    sqlite3_bind_int64(sel, 1, doc);
    int rc;
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(sel, 0);
      tokens.emplace_back(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(sel, 0)));
    }
    ok = rc == SQLITE_DONE;
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(sel);
  Exec("DELETE FROM q");
  return ok;
}

bool Start() {
  if (Fold.Tried) return Fold.Ready;
  Fold.Tried = true;
  if (sqlite3_open_v2(":memory:", &Fold.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(Fold.Db);
    Fold.Db = nullptr;
    return false;
  }
  std::string make = std::string("CREATE VIRTUAL TABLE q USING fts5(x, tokenize='") + SearchTokenizer + "');"
                     "CREATE VIRTUAL TABLE v USING fts5vocab(q, instance);";
  if (!Exec(make.c_str())) return false;
  std::vector<std::string> tokens;
  for (int b = 1; b < 256; ++b) {
    if (!TokensOf(b, "q" + UnicodeAsUtf8(Cp437Glyph(static_cast<uint8_t>(b))) + "q", tokens)) return false;
    if (tokens.size() == 1 && tokens[0].size() >= 2) {
      Fold.Token[b] = true;
      Fold.Folded[b] = tokens[0].substr(1, tokens[0].size() - 2);
    }
  }
  Fold.Ready = true;
  return true;
}

}  // namespace

std::vector<TokenSpan> Cp437TokenSpans(const std::string& cp437) {
  std::vector<TokenSpan> spans;
  if (!Start()) return spans;
  const int n = static_cast<int>(cp437.size());
  for (int i = 0; i < n;) {
    if (!Fold.Token[static_cast<uint8_t>(cp437[i])]) {
      ++i;
      continue;
    }
    TokenSpan s;
    s.Begin = i;
    while (i < n && Fold.Token[static_cast<uint8_t>(cp437[i])]) s.Text += Fold.Folded[static_cast<uint8_t>(cp437[i++])];
    s.End = i;
    spans.push_back(std::move(s));
  }
  return spans;
}

bool Cp437Tokens(const std::string& cp437, std::vector<std::string>& tokens) {
  tokens.clear();
  if (!Start()) return false;
  std::string cur;
  bool in = false;
  for (unsigned char c : cp437) {
    if (Fold.Token[c]) {
      cur += Fold.Folded[c];
      in = true;
    } else if (in) {
      tokens.push_back(std::move(cur));
      cur.clear();
      in = false;
    }
  }
  if (in) tokens.push_back(std::move(cur));
  return true;
}

bool Utf8Tokens(const std::string& utf8, std::vector<std::string>& tokens) {
  tokens.clear();
  if (!Start()) return false;
  return TokensOf(1, utf8, tokens);
}
