// Titles as the programs show them to the author on standard error, and the search for the stored
// title closest to one that is missing: shared by the builder's warnings and the dump's check, so
// that both say the same. Pure functions and one caller-owned struct; nothing to free.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/records.h"

// A code page 437 title as UTF-8 in double quotes, its ends visible and its inner quotes and
// backslashes escaped: "Zorn ", "Il \"Limite\"".
std::string QuotedTitle(const std::string& cp437);
// The same for a text that is UTF-8 already.
std::string QuotedUtf8(const std::string& utf8);
// The same quotes and escapes, the text left in code page 437 (for lines converted later).
std::string QuotedCp437(const std::string& cp437);

// A title as an author would misspell it: case folded (the letters of code page 437 that have two
// cases too) and leading and trailing spaces dropped.
std::string LooseTitle(const std::string& cp437);

// The closest stored title of each missing title, found in one walk over the keys (Consider each
// key once, in any order). A key is near when its loose form equals the missing title's (rank 0)
// or is one letter off, one added, dropped or changed (rank 1). The lower rank wins, then the key
// whose length is nearer, then the key met first. Each key is matched through hash tables of the
// loose titles and of their forms with one letter dropped, so the walk costs the same for one
// missing title as for many. Those forms are kept for the first DroppedFormsFor titles only (a
// guide of a million dangling references must not take 75 strings for each); the others are
// matched whole and against keys one letter longer.
struct NearestTitles {
  static constexpr size_t DroppedFormsFor = 1000;
  static constexpr int Far = 1 << 20;  // the score of nothing near
  std::vector<size_t> Length;          // of each missing title as written
  std::vector<std::string> Best;       // the closest key so far, when Score is below Far
  std::vector<int> Score;
  std::unordered_map<std::string, std::vector<size_t>> Whole;
  std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> Dropped;  // (wanted, position)
  bool NearLength[TitleKeyLength + 2] = {};  // loose lengths a near key can have

  // Adds a missing title; returns its number for Best and Score.
  size_t Add(const std::string& title);
  void Consider(const std::string& key);
  bool Found(size_t i) const { return Score[i] < Far; }

 private:
  void Offer(size_t i, const std::string& key, int rank);
};
