// The web export's figures: archive-dump html on the bench's end-to-end guides (wall time, peak
// resident size through /usr/bin/time, files, bytes, the largest index page, the fullest folder),
// two queries in headless Chromium on the pages from the disk (a rare two-word query and a word in
// about 12% of the entries: time to the first results and bytes of the index loaded), on guides of
// at most 100,000 entries the same queries' sets and title-first split against the search's own
// answer, and axe-core on 500 pages sampled from the largest export. Writes only below each
// guide's folder (the site in its subfolder "site", left there for a look) and the tools' folder.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The figures as a Markdown section; guides: (entries, folder holding that guide's archive), in
// growing size; bin the folder of archive-dump; tools a folder for npm's axe-core (made when
// missing). A failed export or a missing browser is said so in the section.
std::string HtmlFigures(const std::vector<std::pair<size_t, std::string>>& guides, const std::string& bin,
                        const std::string& tools);
