/*
 * Turns a typed query into phrases of tokens, then answers it either as FTS5 MATCH text for the
 * index or by comparing the phrases with runs of tokens in memory. ParseQuery comes first; the
 * other functions take its result and keep no state between calls. The in-memory tests and the
 * marking of places all rest on PhraseAt, so they agree on what an occurrence is.
 */
#include "search/query.h"

#include "search/fold.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The phrase p of q as a quoted FTS5 string: tokens hold no quote, but one would be doubled.
std::string Quoted(const SearchQuery& q, size_t p) {
  std::string s = "\"";
  for (size_t i = 0; i < q.Phrases[p].size(); ++i) {
    if (i) s += ' ';
    for (char c : q.Phrases[p][i]) {
      if (c == '"') s += '"';
      s += c;
    }
  }
  s += '"';
  // The star goes after the closing quote, where FTS5 reads it as a prefix mark; inside the quotes
  // it would be plain text.
  if (q.LastIsPrefix && p + 1 == q.Phrases.size()) s += '*';
  return s;
}

bool TokenMatches(const SearchQuery& q, size_t p, size_t k, const std::string& token) {
  const std::string& want = q.Phrases[p][k];
  // Only the last token of the last phrase may match as a beginning: mar accepts mare but not ma.
  if (q.LastIsPrefix && p + 1 == q.Phrases.size() && k + 1 == q.Phrases[p].size())
    return token.compare(0, want.size(), want) == 0;
  return token == want;
}

// True when phrase p starts at run[i].
bool PhraseAt(const SearchQuery& q, size_t p, const std::vector<std::string>& run, size_t i) {
  const std::vector<std::string>& ph = q.Phrases[p];
  if (i + ph.size() > run.size()) return false;
  for (size_t k = 0; k < ph.size(); ++k)
    if (!TokenMatches(q, p, k, run[i + k])) return false;
  return true;
}

}  // namespace

SearchQuery ParseQuery(const std::string& utf8) {
  SearchQuery q;
  bool lastWord = false;
  std::vector<std::string> tokens;
  for (size_t i = 0; i < utf8.size();) {
    if (IsBlank(utf8[i])) {
      ++i;
      continue;
    }
    std::string chunk;
    bool quoted = utf8[i] == '"';
    if (quoted) {
      size_t end = utf8.find('"', i + 1);
      if (end == std::string::npos) end = utf8.size();
      chunk = utf8.substr(i + 1, end - i - 1);
      // After an unclosed quote i becomes size + 1, which still ends the loop.
      i = end + 1;
    } else {
      size_t end = i;
      while (end < utf8.size() && !IsBlank(utf8[end]) && utf8[end] != '"') ++end;
      chunk = utf8.substr(i, end - i);
      i = end;
    }
    if (!Utf8Tokens(chunk, tokens)) return SearchQuery{};
    if (tokens.empty()) continue;
    q.Phrases.push_back(tokens);
    // Reached only by chunks that gave tokens: in mar "-" the dropped phrase leaves mar as the
    // prefix word.
    lastWord = !quoted;
  }
  q.LastIsPrefix = lastWord;
  return q;
}

// FTS5 joins phrases set side by side with an implicit AND: sun "red sea" asks for both.
std::string MatchExpression(const SearchQuery& q) {
  std::string s;
  for (size_t p = 0; p < q.Phrases.size(); ++p) s += (p ? " " : "") + Quoted(q, p);
  return s;
}

std::string TitleMatchExpression(const SearchQuery& q) {
  std::string s = "titles : (";
  for (size_t p = 0; p < q.Phrases.size(); ++p) s += (p ? " OR " : "") + Quoted(q, p);
  return s + ")";
}

bool PhraseIn(const SearchQuery& q, size_t p, const std::vector<std::string>& run) {
  for (size_t i = 0; i < run.size(); ++i)
    if (PhraseAt(q, p, run, i)) return true;
  return false;
}

bool QueryMatches(const SearchQuery& q, const std::vector<std::string>& titles, const std::vector<std::string>& text,
                  bool& inTitle) {
  inTitle = false;
  if (q.Phrases.empty()) return false;
  bool all = true;
  for (size_t p = 0; p < q.Phrases.size(); ++p) {
    bool t = PhraseIn(q, p, titles);
    inTitle = inTitle || t;
    if (!t && !PhraseIn(q, p, text)) all = false;
  }
  return all;
}

std::vector<std::pair<int, std::pair<int, int>>> MatchPlaces(const SearchQuery& q, const std::vector<std::string>& lines) {
  std::vector<std::pair<int, std::pair<int, int>>> places;
  std::vector<std::string> run;
  for (size_t l = 0; l < lines.size(); ++l) {
    for (TokenSpan& s : Cp437TokenSpans(lines[l])) {
      places.push_back({static_cast<int>(l), {s.Begin, s.End}});
      run.push_back(std::move(s.Text));
    }
  }
  // One flag per token, so overlapping occurrences give each place once, in reading order. Line
  // ends don't break a phrase: for "a b" in the lines "x a" and "b", i = 1 marks tokens 1 and 2,
  // one on each line.
  std::vector<bool> hit(run.size(), false);
  for (size_t p = 0; p < q.Phrases.size(); ++p)
    for (size_t i = 0; i < run.size(); ++i)
      if (PhraseAt(q, p, run, i))
        for (size_t k = 0; k < q.Phrases[p].size(); ++k) hit[i + k] = true;
  std::vector<std::pair<int, std::pair<int, int>>> out;
  for (size_t i = 0; i < run.size(); ++i)
    if (hit[i]) out.push_back(places[i]);
  return out;
}
