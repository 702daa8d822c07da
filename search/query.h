// A reader's query as the search understands it, whichever way it is answered: every phrase must
// appear in the entry's titles or in its text (each phrase in one of the two, the titles read as one
// run of tokens and the text lines as another); a phrase is a word of the query, or the text between
// double quotes; the last phrase, when it was a word, also matches as a prefix of its last token.
// Nothing of the query reaches FTS5 as syntax: every phrase goes to it quoted, made of tokens alone.
// Plain values; nothing to free.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct SearchQuery {
  std::vector<std::vector<std::string>> Phrases;  // folded tokens; none empty
  bool LastIsPrefix = false;
};

// Parses a UTF-8 query: words apart by blanks, double quotes around a phrase (an unclosed one runs
// to the end); a word or phrase without tokens ("-", "*", "(") is dropped. Phrases empty when
// nothing is left (or SQLite could not be started).
SearchQuery ParseQuery(const std::string& utf8);
// The FTS5 MATCH text of the whole query, and of "a phrase in the titles" (column titles).
std::string MatchExpression(const SearchQuery& q);
std::string TitleMatchExpression(const SearchQuery& q);
// True when phrase p of q occurs in the run of tokens.
bool PhraseIn(const SearchQuery& q, size_t p, const std::vector<std::string>& run);
// True when every phrase occurs in titles or in text; inTitle: some phrase occurs in titles.
bool QueryMatches(const SearchQuery& q, const std::vector<std::string>& titles, const std::vector<std::string>& text,
                  bool& inTitle);
// The places (line index, first byte, byte after) of every token that is part of an occurrence of
// a phrase in the run of lines read as one run of tokens (CP437 lines).
std::vector<std::pair<int, std::pair<int, int>>> MatchPlaces(const SearchQuery& q, const std::vector<std::string>& lines);
