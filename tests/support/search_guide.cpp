#include "tests/support/search_guide.h"

#include "ground/cp437.h"
#include "search/scan.h"

std::string Cp(const std::string& utf8) { return Utf8AsCp437(utf8); }

std::vector<MiniEntry> QueryGuide() {
  return {
      {{Cp("Città di Pluvia")}, {Cp("Una città sotto la pioggia."), Cp("Si beve caffè quantico e tè.")}},
      {{Cp("Caffè quantico"), "Caffe"}, {Cp("Il CAFFÈ è ovunque and nowhere."), "e-mail: caffe@pluvia"}},
      {{"Zorn"}, {"Zorn: un tipo (poco) raccomandabile.", "Quantico? No, near the end."}},
      {{"Ondessa"}, {"Una bevanda *forte* - AND basta."}},
      {{"Spazzolino da denti"}, {"#Zorn", Cp("Niente caffè qui.")}},
  };
}
const char* const Pluvia = "Città di Pluvia";
const char* const Caffe = "Caffè quantico";
const char* const Zorn = "Zorn";
const char* const Ondessa = "Ondessa";
const char* const Spazzolino = "Spazzolino da denti";

const std::vector<QueryCase>& QueryCases() {
  static const std::vector<QueryCase> cases = {
      {"citta", {Pluvia}},                        // accents: "città" in a title and the text
      {"CITTÀ", {Pluvia}},                        // case and accents of the query
      {"CAFFE", {Pluvia, Caffe, Spazzolino}},     // "caffè", "CAFFÈ", "Caffe"
      {"caf", {Pluvia, Caffe, Spazzolino}},       // the last word as a prefix
      {"caf quantico", {}},                        // only the last word is a prefix
      {"quantico caf", {Pluvia, Caffe}},           // every word, in titles or text
      {"\"caffè quantico\"", {Pluvia, Caffe}},     // a phrase
      {"\"quantico caffe\"", {Caffe}},             // a phrase across two titles of one entry
      {"\"quantico caf", {}},                      // an unclosed phrase runs to the end, no prefix
      {"tè", {Pluvia}},
      {"zorn", {Zorn}},                            // a reference is no text
      {"e-mail", {Caffe}},                         // "-" inside a word: the phrase "e mail"
      {"caffe -quantico", {Pluvia, Caffe}},        // "-" is no NOT
      {"tipo:", {Zorn}},                           // ":" is no column filter
      {"(poco", {Zorn}},                           // "(" is no group
      {"forte*", {Ondessa}},                       // "*" after a word
      {"AND", {Caffe, Ondessa}},                   // "AND" is a word ("and", "AND")
      {"caffe AND zorn", {}},                      // and not an operator
      {"NEAR", {Zorn}},                            // a lone "NEAR" is a word too
      {"NEAR(zorn tipo)", {}},                     // and NEAR(...) no group: "near zorn tipo"
      {"\"", {}},
      {"*", {}},
      {"-", {}},
      {":", {}},
      {"(", {}},
      {")", {}},
      {"^", {}},
      {"", {}},
  };
  return cases;
}

std::vector<std::string> ResultTitles(GuideSearch& g, SearchResults& r) {
  std::vector<std::string> out;
  for (size_t i = 0; i < r.Hits.size(); ++i) {
    const SearchHit* h = ResultAt(g, r, i);
    out.push_back(h ? Cp437AsUtf8(h->Title) : std::string("(none)"));
  }
  return out;
}

std::set<std::string> TitleSet(const std::vector<std::string>& titles) {
  return std::set<std::string>(titles.begin(), titles.end());
}

void SearchGuideTest::SetUp() {
  InitEngine();
  RemoveArchiveFiles();
  Write(QueryGuide());
}

void SearchGuideTest::TearDown() {
  CloseSearch();
  RemoveArchiveFiles();
  RemoveArchiveFiles("OTHER");
}

void SearchGuideTest::Write(const std::vector<MiniEntry>& entries) {
  CloseSearch();
  RemoveArchiveFiles();
  WriteMiniArchive(entries);
  WriteMiniSearchIndex(entries);
}

void SearchGuideTest::OpenArchive() {
  VXOpen(*T, DataFileName, EntryRecordSize, IndexFileName, TitleKeyLength, FileAccess::ReadOnly);
  ASSERT_TRUE(Engine.EngineOK);
  ASSERT_EQ(DosReset(Lines, LineFileName, LineRecordSize, true), 0);
}

void SearchGuideTest::CloseArchiveFiles() {
  CloseOpenParts(*T);
  if (DosIsOpen(Lines)) DosClose(Lines);
}

void SearchGuideTest::OpenSearch() {
  CloseSearch();
  OpenArchive();
  OpenGuideSearch(G, *T, Lines.Fd, ".");
}

void SearchGuideTest::CloseSearch() {
  CloseGuideSearch(G);
  CloseArchiveFiles();
}

std::vector<std::string> SearchGuideTest::Find(const std::string& utf8) {
  SearchResults r;
  EXPECT_TRUE(SearchGuide(G, ParseQuery(utf8), r));
  return ResultTitles(G, r);
}

std::vector<std::string> SearchGuideTest::Scan(const std::string& utf8) {
  SearchResults r;
  EXPECT_TRUE(ScanGuide(G, ParseQuery(utf8), r));
  return ResultTitles(G, r);
}
