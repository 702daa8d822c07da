// The guide as a static web site: the archive of the current folder (read through the engine and
// the archive format, never the source) written into an output folder: index.html with the
// initials, index/ with the titles of each initial in pages of at most 1,000, one page per entry
// under pages/ (in folders by the first characters of its name), search.html with its script
// and its index in small script files under search/, and one stylesheet. Nothing is written outside
// the output folder and no link in it is followed. The folder may hold files of its own (.git,
// CNAME, README ...): they are left alone; the export's own files are listed in its marker, which
// the next export reads to replace them. The caller owns the folder's descriptor; InitEngine must
// have run and no table may be open.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The marker file an export writes into its folder: the list of the files it wrote.
constexpr const char* HtmlMarkerName = ".vagapedia-html";

struct HtmlOptions {
  std::string SiteTitle;  // UTF-8; empty: the first title of the entry at VAGA.STR's first record
  bool Strict = false;    // a warning refuses the export before anything is written
};

struct HtmlResult {
  int64_t Entries = 0;  // pages written
  int64_t Titles = 0;   // titles listed in the index
  int64_t Bytes = 0;    // bytes written, all files
  std::vector<std::string> Warnings;  // UTF-8, one a line: references to titles not stored, a stale archive
};

// Writes the site of the archive in the current folder into the folder outDir (relative to the
// folder baseFd, AT_FDCWD for the current one). The archive is checked first: a damaged one is
// refused before outDir is touched. outDir is made when missing; in an existing one the files of
// an earlier export (those its marker lists) are replaced or removed, and any other file or link
// under a name the export writes refuses the export before anything is written. False with why
// set on a refusal or a file that cannot be written (its name said plainly, from outDir on).
bool ExportHtml(int baseFd, const std::string& outDir, const HtmlOptions& options, HtmlResult& result,
                std::string& why);

// The page name of a first title (CP437), the same in every export: folded to ASCII lower case,
// letters and digits kept, every other run a "-", at most 60 characters. A title that reads back
// from that name (a letter or digit first, upper case allowed there only, then lower-case letters,
// digits and single blanks) has it as it is; every other title gets "_" and 8 hex digits of a hash
// of its bytes behind it, or stands as "_" and the digits alone when no letter or digit is left.
std::string HtmlPageStem(const std::string& cp437Title);
// The page's path in the export: "pages/", the name's first two letters or digits, "/", its first
// three and "/" when it has three, the name, ".html" (so that a million generated entries spread
// over folders of a few thousand pages at most).
std::string HtmlPagePath(const std::string& stem);
