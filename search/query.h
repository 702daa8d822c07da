// The query rules' parts that the index and the scan share (the face declares the query itself):
// nothing of the query reaches FTS5 as syntax: every phrase goes to it quoted, made of tokens alone.
#pragma once
#include <string>
#include <vector>

#include "search/search.h"

// The FTS5 MATCH text of the whole query, and of "a phrase in the titles" (column titles).
std::string MatchExpression(const SearchQuery& q);
std::string TitleMatchExpression(const SearchQuery& q);
// True when phrase p of q occurs in the run of tokens.
bool PhraseIn(const SearchQuery& q, size_t p, const std::vector<std::string>& run);
// True when every phrase occurs in titles or in text; inTitle: some phrase occurs in titles.
bool QueryMatches(const SearchQuery& q, const std::vector<std::string>& titles, const std::vector<std::string>& text,
                  bool& inTitle);
