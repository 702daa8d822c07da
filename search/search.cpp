#include "search/search.h"

#include <algorithm>

#include "search/fold.h"

void BeginGuideSearch(GuideSearch& g, const std::string& ftsPath, const ArchiveStamp& stamp) {
  EndGuideSearch(g);
  OpenSearchIndex(ftsPath, stamp, g.Index, g.Unused);
}

void EndGuideSearch(GuideSearch& g) {
  CloseSearchIndex(g.Index);
  g.Unused.clear();
  g.Titles.clear();
  g.TitlesRead = false;
}

bool SearchIndexed(const GuideSearch& g) { return g.Index.Db != nullptr; }

bool ScanGuide(Table& t, int lineFd, std::vector<TitleGroup>& titles, bool& titlesRead, const SearchQuery& q,
               std::vector<SearchHit>& hits) {
  hits.clear();
  if (q.Phrases.empty()) return true;
  bool ok = true;
  if (!titlesRead) {
    KeyWalk walk;
    ok = CollectTitles(t, titles, walk);
    titlesRead = ok;
  }
  std::vector<std::string> titleRun, textRun, tokens;
  ok = ForEachEntry(lineFd, titles, [&](const GuideEntry& e) {
    titleRun.clear();
    textRun.clear();
    for (const std::string& s : *e.Titles) {
      Cp437Tokens(s, tokens);
      titleRun.insert(titleRun.end(), tokens.begin(), tokens.end());
    }
    for (const std::string& s : e.Lines) {
      Cp437Tokens(s, tokens);
      textRun.insert(textRun.end(), tokens.begin(), tokens.end());
    }
    bool inTitle = false;
    if (QueryMatches(q, titleRun, textRun, inTitle)) hits.push_back({e.FirstLine, e.Titles->front(), inTitle});
  }) && ok;
  std::stable_partition(hits.begin(), hits.end(), [](const SearchHit& h) { return h.InTitle; });
  return ok;
}

bool SearchGuide(GuideSearch& g, Table& t, int lineFd, const SearchQuery& q, std::vector<SearchHit>& hits) {
  if (SearchIndexed(g)) {
    std::string why;
    if (QueryIndex(g.Index, q, hits, why)) return true;
    CloseSearchIndex(g.Index);
    g.Unused = "damaged (" + why + ")";
  }
  return ScanGuide(t, lineFd, g.Titles, g.TitlesRead, q, hits);
}
