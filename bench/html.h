// The static site's figures: archive-dump html on the bench's largest end-to-end guide, its wall
// time, the files it wrote and their size, the search index's share of it. Writes only below the
// guide's folder (the site in its subfolder "site"); nothing to free.
#pragma once
#include <cstddef>
#include <string>

// The figures as a Markdown section; guideDir holds the archive of n entries that the end-to-end
// run built, bin the folder of archive-dump. A failed export is said so in the section.
std::string HtmlFigures(const std::string& guideDir, size_t n, const std::string& bin);
