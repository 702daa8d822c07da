// The search tests' guide and fixture: a small archive written through the table calls (so that a
// test controls every stored line) with its VAGA.FTS, opened as the viewer opens it; queries
// answered through the face, and by the scan alone. Files in the current directory.
#pragma once
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "ground/dosfile.h"
#include "search/search.h"
#include "tests/support/mini_archive.h"

std::string Cp(const std::string& utf8);
// Five entries; their first titles name them in the expectations.
std::vector<MiniEntry> QueryGuide();
extern const char* const Pluvia;
extern const char* const Caffe;
extern const char* const Zorn;
extern const char* const Ondessa;
extern const char* const Spazzolino;

struct QueryCase {
  const char* Query;              // UTF-8, as typed
  std::set<std::string> Titles;   // UTF-8 first titles of the entries found
};
const std::vector<QueryCase>& QueryCases();

// Every result of r in order, with its title (UTF-8).
std::vector<std::string> ResultTitles(GuideSearch& g, SearchResults& r);
std::set<std::string> TitleSet(const std::vector<std::string>& titles);

class SearchGuideTest : public ::testing::Test {
 protected:
  TableHandle T = NewTable();
  DosFile Lines;
  GuideSearch G;

  void SetUp() override;
  void TearDown() override;
  // Writes entries as the archive and its index.
  void Write(const std::vector<MiniEntry>& entries);
  void OpenArchive();
  void CloseArchiveFiles();
  // Opens the archive and its search.
  void OpenSearch();
  void CloseSearch();
  // The titles of every result, in order: by the face, and by the scan alone.
  std::vector<std::string> Find(const std::string& utf8);
  std::vector<std::string> Scan(const std::string& utf8);
};
