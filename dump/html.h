// The guide as a static web site: the archive of the current folder (read through the engine and
// the archive format, never the source) written into an output folder as index.html, one page per
// entry under pages/, search.html with its script and its index, and one stylesheet. Nothing is
// written outside the output folder, no link in it is followed, and a folder that holds anything
// but an earlier export is refused. The caller owns the folder's descriptor; InitEngine must have
// run and no table may be open.
#pragma once
#include <cstdint>
#include <string>

// The marker file an export writes first into its folder: a folder holding it holds an export.
constexpr const char* HtmlMarkerName = ".vagapedia-html";

struct HtmlResult {
  int64_t Entries = 0;  // pages written
  int64_t Titles = 0;   // titles listed in the index
  int64_t Bytes = 0;    // bytes written, all files
};

// Writes the site of the archive in the current folder into the folder outDir (relative to the
// folder baseFd, AT_FDCWD for the current one). The archive is checked first: a damaged one is
// refused before outDir is touched. outDir is made when missing; an existing one must be empty or
// hold only an earlier export (its marker and the files an export writes, no link), whose files
// are then removed and written anew. False with why set on a refusal or a file that cannot be
// written (a partial export keeps its marker, so that the next run may replace it).
bool ExportHtml(int baseFd, const std::string& outDir, HtmlResult& result, std::string& why);

// The page name of a first title (CP437): folded to ASCII lower case, letters and digits kept,
// every other run a "-", at most 60 characters, "voce" when nothing is left. Pages of titles that
// fold alike get "_2", "_3" ... in the key order of their first titles.
std::string HtmlPageStem(const std::string& cp437Title);
