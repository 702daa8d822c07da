// The fold table: for every CP437 byte, whether it is a token character and the UTF-8 text it
// folds to. FTS5's own tokenizer ("unicode61 remove_diacritics 2", found through fts5_api) reads
// one text of "q<glyph>q" for every byte, once: a glyph inside one token is a token character (the
// token minus its two "q"), one that splits it a separator. Queries in UTF-8 go through the same
// tokenizer directly. Nothing is stored in any table.
#include "search/fold.h"

#include <sqlite3.h>

#include <array>
#include <string>

#include "ground/cp437.h"

namespace {

struct FoldState {
  bool Tried = false;
  bool Ready = false;
  sqlite3* Db = nullptr;  // in memory, empty: the connection the tokenizer belongs to
  fts5_tokenizer Methods{};
  Fts5Tokenizer* Tokenizer = nullptr;
  std::array<bool, 256> Token{};
  std::array<std::string, 256> Folded;
};
FoldState Fold;

struct Collected {
  const std::string* Text = nullptr;
  std::vector<std::string>* Tokens = nullptr;
  std::vector<std::pair<int, int>>* Places = nullptr;
};

int Collect(void* ctx, int flags, const char* token, int n, int begin, int end) {
  auto* c = static_cast<Collected*>(ctx);
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;  // unicode61 makes none
  c->Tokens->emplace_back(token, static_cast<size_t>(n));
  if (c->Places) c->Places->emplace_back(begin, end);
  return SQLITE_OK;
}

bool Tokenize(const std::string& utf8, std::vector<std::string>& tokens, std::vector<std::pair<int, int>>* places,
              int reason) {
  Collected c{&utf8, &tokens, places};
  return Fold.Methods.xTokenize(Fold.Tokenizer, &c, reason, utf8.data(), static_cast<int>(utf8.size()), Collect) ==
         SQLITE_OK;
}

bool Start() {
  if (Fold.Tried) return Fold.Ready;
  Fold.Tried = true;
  if (sqlite3_open_v2(":memory:", &Fold.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return false;
  sqlite3_db_config(Fold.Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(Fold.Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  fts5_api* api = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(Fold.Db, "SELECT fts5(?1)", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(s, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
  void* user = nullptr;
  if (!api || api->xFindTokenizer(api, "unicode61", &user, &Fold.Methods) != SQLITE_OK) return false;
  const char* args[] = {"remove_diacritics", "2"};
  if (Fold.Methods.xCreate(user, args, 2, &Fold.Tokenizer) != SQLITE_OK) return false;
  // Every glyph between two "q", the texts a blank apart, in one call; the tokens' places say
  // which text each came from.
  std::string all;
  std::array<int, 256> at{};
  for (int b = 1; b < 256; ++b) {
    at[b] = static_cast<int>(all.size());
    all += "q" + UnicodeAsUtf8(Cp437Glyph(static_cast<uint8_t>(b))) + "q ";
  }
  std::vector<std::string> tokens;
  std::vector<std::pair<int, int>> places;
  if (!Tokenize(all, tokens, &places, FTS5_TOKENIZE_DOCUMENT)) return false;
  std::array<int, 256> count{};
  std::array<size_t, 256> first{};
  size_t t = 0;
  for (int b = 1; b < 256; ++b) {
    const int end = b < 255 ? at[b + 1] : static_cast<int>(all.size());
    for (; t < tokens.size() && places[t].first < end; ++t)
      if (count[b]++ == 0) first[b] = t;
  }
  for (int b = 1; b < 256; ++b) {
    if (count[b] != 1) continue;
    const std::string& tok = tokens[first[b]];
    if (tok.size() < 2) continue;
    Fold.Token[b] = true;
    Fold.Folded[b] = tok.substr(1, tok.size() - 2);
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

size_t Cp437TokenCount(const std::string& cp437) {
  if (!Start()) return 0;
  size_t n = 0;
  bool in = false;
  for (unsigned char c : cp437) {
    if (Fold.Token[c] && !in) ++n;
    in = Fold.Token[c];
  }
  return n;
}

bool Utf8Tokens(const std::string& utf8, std::vector<std::string>& tokens) {
  tokens.clear();
  if (!Start()) return false;
  return Tokenize(utf8, tokens, nullptr, FTS5_TOKENIZE_QUERY);
}
