// The search's face: find the entries of a guide by any word of their titles or text, as the viewer
// reads them. The index VAGA.FTS answers when it is sound and this archive's (decided once, when
// the search is opened); otherwise, and when the index fails half-way, a scan of VAGA.STR answers
// the same query with the same folding. Callers include this header only. Nothing here ends the
// program; the caller owns the table and the line file, which stay open while the search is.
//
// A query's rules: every phrase must appear in the entry's titles or in its text (each phrase in one
// of the two, the titles read as one run of tokens and the text lines as another); a phrase is a
// word of the query, or the text between double quotes; the last phrase, when it was a word, also
// matches as a prefix of its last token. Tokens are folded as FTS5's "unicode61" folds them (case
// and accents dropped). Results: the entries with a phrase in a title first, then the rest, each
// part in bm25's order (the index) or the guide's (the scan).
#pragma once
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

constexpr const char* SearchIndexFileName = "VAGA.FTS";
constexpr const char* SearchIndexExtension = ".FTS";

// ---- Queries ---------------------------------------------------------------------------------

struct SearchQuery {
  std::vector<std::vector<std::string>> Phrases;  // folded tokens; none empty
  bool LastIsPrefix = false;
};

// Parses a UTF-8 query: words apart by blanks, double quotes around a phrase (an unclosed one runs
// to the end); a word or phrase without tokens ("-", "*", "(") is dropped. Phrases empty when
// nothing is left (or SQLite could not be started).
SearchQuery ParseQuery(const std::string& utf8);
// The places (line index, first byte, byte after) of every token that is part of an occurrence of
// a phrase in the run of lines (CP437) read as one run of tokens.
std::vector<std::pair<int, std::pair<int, int>>> MatchPlaces(const SearchQuery& q, const std::vector<std::string>& lines);
// The search's tokens of a CP437 text (UTF-8, folded), in order. False when the tokenizer (SQLite)
// cannot be started.
bool SearchTokens(const std::string& cp437, std::vector<std::string>& tokens);

// ---- The guide's search ----------------------------------------------------------------------

struct SearchHit {
  int32_t FirstLine = 0;  // the entry's first record in VAGA.STR
  std::string Title;      // its first title, CP437; empty until ResultAt reads it
  bool InTitle = false;   // a phrase of the query stands in its titles
  double Score = 0;       // its bm25 score from the index (lower first); 0 from the scan
};

// The results of one query. The first Ordered hits are in their final order; the rest are all the
// other matches, put in order when ResultAt is first asked for one of them. Hits.size() is the count.
struct SearchResults {
  std::vector<SearchHit> Hits;
  size_t Ordered = 0;
  bool Interrupted = false;  // the search was stopped by the interrupt flag: Hits empty
};

struct GuideSearchState;
struct GuideSearchStateDeleter {
  void operator()(GuideSearchState* s) const;  // closes the index and frees the state
};
struct GuideSearch {
  std::string Unused;  // why a VAGA.FTS that is there is not used (or stopped being); empty otherwise
  std::unique_ptr<GuideSearchState, GuideSearchStateDeleter> State;
};

// Opens the search of the guide whose table t and line file lineFd (VAGA.STR, open for reading)
// are open: the index VAGA.FTS of folder (its name in any case) is used when it is a regular file
// whose schema is the builder's and whose stamp matches this archive (the three files' sizes, the
// title count and the first and last keys). Unused says why one that is there is not used.
void OpenGuideSearch(GuideSearch& g, Table& t, int lineFd, const std::string& folder);
void CloseGuideSearch(GuideSearch& g);
// True when the index answers searches.
bool SearchIndexed(const GuideSearch& g);
// Answers q into r: by the index, else (also when the index fails under the query: it is then
// closed, Unused says why) by the scan. The first `titled` results have their titles read at once
// (the index failing under them gives way to the scan). False when the scan could not read the
// archive (r then holds what was found).
bool SearchGuide(GuideSearch& g, const SearchQuery& q, SearchResults& r, size_t titled = 0);
// Result i of r with its title, putting the rest of the order in place first when i is past the
// ordered part; a title the index cannot give (it is then closed, Unused says why) is read from
// the archive's keys. Null past the end, or when no title leads to the entry.
const SearchHit* ResultAt(GuideSearch& g, SearchResults& r, size_t i);

// A long search or scan checks *flag (set by a signal handler, say) between steps and stops when
// it is not 0: SearchGuide then hands back Interrupted results. Null (the start value): never.
void SetSearchInterrupt(const volatile std::sig_atomic_t* flag);

// ---- The writer (the builder) ----------------------------------------------------------------

// Fed by the conversion as each entry closes: the file is made at Begin (ftsPath must not exist),
// filled in one transaction, and stamped and closed at Finish. Every failure is kept and handed
// back by Finish; a failure removes the file at once (a full disk gets its room back), and so do
// Abandon and a failed Finish. A writer that a run left open is closed, its file left alone, by the
// next Begin or when the writer goes or another is moved over it.
struct SearchWriterState;
struct SearchWriterStateDeleter {
  void operator()(SearchWriterState* s) const;  // closes the file, leaving it, and frees the state
};
struct SearchIndexWriter {
  std::unique_ptr<SearchWriterState, SearchWriterStateDeleter> State;
};
void BeginSearchIndex(SearchIndexWriter& w, const std::string& ftsPath);
// One entry: its FirstLine, the titles stored for it (in record order; none: the entry is left out,
// as no title leads to it), the data record of the first, and its lines as stored (references and
// everything from the first line of a form feed alone on are left out, as the viewer reads it).
// (Taken by value: a caller done with its vectors moves them in.)
void AddSearchEntry(SearchIndexWriter& w, int32_t firstLine, std::vector<std::string> titles, int32_t firstRecord,
                    std::vector<std::string> lines);
// Records the stamp (the sizes of the three files named, the titles added, the first and last of
// them) and closes the file. False with why when anything failed since Begin.
bool FinishSearchIndex(SearchIndexWriter& w, const std::string& lineFile, const std::string& dataFile,
                       const std::string& indexFile, std::string& why);
void AbandonSearchIndex(SearchIndexWriter& w);

// ---- The check (the dump) --------------------------------------------------------------------

struct SearchIndexCheck {
  bool Present = false;                // folder holds a VAGA.FTS (in any case)
  std::vector<std::string> Problems;   // each what is wrong with it, CP437; empty: sound
  int64_t Entries = 0;                 // the entries it holds, when sound
};
// Proves the index of folder against the open archive: opened as the reader opens it, SQLite's and
// FTS5's integrity checks on a copy under $TMPDIR, and every entry's titles and text, as the
// reader reads them, in the index as that entry's and nothing else.
SearchIndexCheck CheckSearchIndex(Table& t, int lineFd, const std::string& folder);
