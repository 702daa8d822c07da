/*
 * Quotes titles for messages and finds the stored key nearest to each missing title. Add files the
 * loose forms of the missing titles in hash tables, Consider looks up a key's loose form and its
 * shortened forms there, and Offer keeps the better candidate. A title must be added before the
 * keys it is to be compared with are considered.
 */
#include "archive/titles.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "ground/cp437.h"

std::string QuotedUtf8(const std::string& utf8) {
  std::string q = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  return q;
}

std::string QuotedCp437(const std::string& cp437) { return QuotedUtf8(cp437); }

std::string QuotedTitle(const std::string& cp437) { return QuotedUtf8(Cp437AsUtf8(cp437)); }

std::string LooseTitle(const std::string& s) {
  static const uint8_t Pairs[][2] = {{0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86},
                                     {0x80, 0x87}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
  size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
  // A title of nothing but spaces gives the empty string.
  std::string out = from == std::string::npos ? "" : s.substr(from, to - from + 1);
  for (char& c : out) {
    // Where char is signed, bytes from 0x80 up would be negative and match no pair, hence the
    // unsigned copy.
    auto b = static_cast<uint8_t>(c);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    for (const auto& p : Pairs)
      if (b == p[0]) b = p[1];
    c = static_cast<char>(b);
  }
  return out;
}

size_t NearestTitles::Add(const std::string& title) {
  std::string w = LooseTitle(title);
  size_t i = Length.size();
  Length.push_back(title.size());
  Best.emplace_back();
  Score.push_back(Far);
  Whole[w].push_back(i);
  // For "zorn", the form "zon" is filed with position 2, the place of the letter taken out.
  if (i < DroppedFormsFor)
    for (size_t p = 0; p < w.size(); p++) Dropped[std::string(w).erase(p, 1)].emplace_back(i, p);
  // A loose length of 4 marks 3, 4 and 5; an empty one marks 0 and 1.
  for (size_t n = w.empty() ? 0 : w.size() - 1; n <= w.size() + 1 && n < std::size(NearLength); n++)
    NearLength[n] = true;
  return i;
}

void NearestTitles::Offer(size_t i, const std::string& key, int rank) {
  // The rank outweighs length differences below 1000: an equal loose form with 5 extra spaces
  // scores 5, a form one letter off with the same length 1000.
  int score = rank * 1000 + std::abs(static_cast<int>(key.size()) - static_cast<int>(Length[i]));
  // Only a strictly lower score replaces the best, so the first of equal keys stays and repeated
  // offers of one key change nothing.
  if (score < Score[i]) {
    Score[i] = score;
    Best[i] = key;
  }
}

void NearestTitles::Consider(const std::string& key) {
  std::string k = LooseTitle(key);
  // Most hash lookups are spared here for keys of unsuitable length; the bound is tested first
  // because it protects the array index.
  if (k.size() >= std::size(NearLength) || !NearLength[k.size()]) return;
  if (auto it = Whole.find(k); it != Whole.end())
    for (size_t i : it->second) Offer(i, key, 0);
  if (auto it = Dropped.find(k); it != Dropped.end())  // the missing title has one letter more
    for (const auto& [i, p] : it->second) Offer(i, key, 1);
  for (size_t p = 0; p < k.size(); p++) {
    std::string d = std::string(k).erase(p, 1);
    if (auto it = Whole.find(d); it != Whole.end())  // the key has one letter more
      for (size_t i : it->second) Offer(i, key, 1);
    // Equal remainders are not enough: "abcd" without its first letter and "bcde" without its last
    // both give "bcd", but the positions 0 and 3 differ. "zorn" and "zern" both give "zrn" at
    // position 1 and match.
    if (auto it = Dropped.find(d); it != Dropped.end())  // one letter differs, at p
      for (const auto& [i, q] : it->second)
        if (q == p) Offer(i, key, 1);
  }
}
