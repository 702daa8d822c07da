/*
 * Answers each search by the index while Index.Db is open, else by scanning the archive. An index
 * that fails during a call is closed and the same call goes on with the archive, as do later ones
 * until BeginGuideSearch opens an index again. The scan and HitTitle share Titles, so a key walk
 * that succeeded is not repeated.
 */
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
  // Must fall with Titles: left true, it would make the next scan take the emptied list as read.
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
    // A failed walk doesn't stop the scan: it goes on with the titles at hand, returns false, and
    // the next call walks again.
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
  // Stable, so both groups keep the scan's order: hits 5, 9 and 20, with 9 and 20 in titles,
  // become 9, 20, 5.
  std::stable_partition(hits.begin(), hits.end(), [](const SearchHit& h) { return h.InTitle; });
  return ok;
}

namespace {

// Answers by the index through rank (QueryIndex or RankIndex), else by the scan.
template <typename Rank>
bool Answer(GuideSearch& g, Table& t, int lineFd, const SearchQuery& q, std::vector<SearchHit>& hits, Rank rank) {
  if (SearchIndexed(g)) {
    std::string why;
    if (rank(g.Index, q, hits, why)) return true;
    CloseSearchIndex(g.Index);
    g.Unused = "damaged (" + why + ")";
  }
  return ScanGuide(t, lineFd, g.Titles, g.TitlesRead, q, hits);
}

}  // namespace

bool SearchGuide(GuideSearch& g, Table& t, int lineFd, const SearchQuery& q, std::vector<SearchHit>& hits) {
  return Answer(g, t, lineFd, q, hits, QueryIndex);
}

bool SearchGuideUntitled(GuideSearch& g, Table& t, int lineFd, const SearchQuery& q, std::vector<SearchHit>& hits) {
  return Answer(g, t, lineFd, q, hits, RankIndex);
}

bool HitTitle(GuideSearch& g, Table& t, SearchHit& hit) {
  if (!hit.Title.empty()) return true;
  if (SearchIndexed(g)) {
    std::string why;
    if (IndexTitle(g.Index, hit.FirstLine, hit.Title, why)) return true;
    CloseSearchIndex(g.Index);
    g.Unused = "damaged (" + why + ")";
  }
  if (!g.TitlesRead) {
    KeyWalk walk;
    g.TitlesRead = CollectTitles(t, g.Titles, walk);
  }
  // Needs Titles sorted by FirstLine. With groups at 0, 12 and 40, a hit at 13 lands on 40, which
  // the equality test below refuses.
  auto at = std::lower_bound(g.Titles.begin(), g.Titles.end(), hit.FirstLine,
                             [](const TitleGroup& group, int32_t line) { return group.FirstLine < line; });
  if (at == g.Titles.end() || at->FirstLine != hit.FirstLine || at->Titles.empty()) return false;
  hit.Title = at->Titles.front();
  return true;
}
