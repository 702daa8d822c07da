// Folding and tokens as the search index's tokenizer (SQLite FTS5 "unicode61", diacritics removed)
// makes them, for code page 437 text and for UTF-8 text. The CP437 table is asked of FTS5's own
// tokenizer once (one call), so a scan of VAGA.STR folds exactly as VAGA.FTS was folded. Owns one
// empty in-memory SQLite connection for the run; nothing for callers to free. Tokens are UTF-8,
// lower case, unaccented.
#pragma once
#include <string>
#include <vector>

// The tokenizer's options, the same in VAGA.FTS and in every query.
constexpr const char* SearchTokenizer = "unicode61 remove_diacritics 2";

// The tokens of a CP437 text, in order. False (tokens empty) when SQLite cannot be started.
bool Cp437Tokens(const std::string& cp437, std::vector<std::string>& tokens);
// The number of tokens of a CP437 text (0 when SQLite cannot be started): the size FTS5 gives it.
size_t Cp437TokenCount(const std::string& cp437);
// The tokens of a UTF-8 text, in order, as FTS5 reads a query string.
bool Utf8Tokens(const std::string& utf8, std::vector<std::string>& tokens);

// One token of a CP437 line and where it stands: bytes Begin .. End - 1.
struct TokenSpan {
  std::string Text;
  int Begin = 0, End = 0;
};
// The tokens of a CP437 line with their places; empty when SQLite cannot be started.
std::vector<TokenSpan> Cp437TokenSpans(const std::string& cp437);
