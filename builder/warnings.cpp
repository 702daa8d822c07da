#include "builder/warnings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/records.h"
#include "builder/grammar.h"
#include "builder/output.h"
#include "builder/source.h"
#include "engine/engine.h"
#include "ground/cp437.h"

AuthorWarningsState AuthorWarnings;

void ResetAuthorWarnings() {
  TextDrop(AuthorWarnings.Source);
  AuthorWarnings = AuthorWarningsState{};
}

namespace {

std::string At(long line) { return SourceForm.Name + ":" + std::to_string(line) + ": "; }

// A code page 437 text in double quotes, as UTF-8 (controls as their glyphs).
std::string Quoted(const std::string& cp437) {
  std::string q = "\"";
  q += Cp437AsUtf8(cp437);
  q += '"';
  return q;
}

// Reads the source from its start, each line as ReadSourceLine gives it, into fn(number, line,
// last): last is the line after which the text ends, the one the grammar never converts.
// Returns 0 or the DOS code of the failing step (the source is closed then too).
template <typename Fn>
int ForEachLine(Fn fn) {
  DosText& t = AuthorWarnings.Source;
  if (t.Fd >= 0) TextClose(t);  // left open by a run that ended inside a pass (tests run many)
  if (int code = TextReset(t, SourceForm.Path)) return code;
  if (SourceForm.Encoding == SourceEncoding::Converted) TextUseBytes(t, SourceForm.Converted);
  std::string raw;
  int code = 0;
  for (long number = 1;; number++) {
    if ((code = TextReadLine(t, raw, SourceLineBytes))) break;
    bool last = TextEof(t);
    fn(number, ReadSourceLine(raw, number == 1), last);
    if (last) break;
  }
  int closed = TextClose(t);
  return code ? code : closed;
}

// "@" or "#" alone: the grammar takes either as a line of text.
void WarnAboutLoneMark(long number, const std::string& text) {
  if (text == "@")
    PrintErrorLine(At(number) +
                   "\"@\" alone is not a title line (the title follows the \"@\"): it is stored as a line of text "
                   "and the entry runs on into the next one");
  else if (text == "#")
    PrintErrorLine(At(number) +
                   "\"#\" alone is not a reference (the title follows the \"#\"): it is stored as the text \"#\"");
}

// A Ctrl-Z with more of the file after it: the text ends there.
void WarnAboutCtrlZ() {
  if (SourceForm.CtrlZLine == 0 || !SourceForm.AfterCtrlZ) return;
  PrintErrorLine(SourceForm.Name + ":" + std::to_string(SourceForm.CtrlZLine) + ":" +
                 std::to_string(SourceForm.CtrlZColumn) +
                 ": a Ctrl-Z (1Ah) ends the text here: what follows it is not read");
}

void WarnAboutLine(long number, const SourceLine& l, bool last) {
  const std::string& text = l.Text;
  if (last) {
    WarnAboutCtrlZ();  // the cause first: the text ends at the Ctrl-Z
    if (text.empty() || IsCommentLine(text)) return;  // nothing is lost
    std::string what = IsTitleLine(text) ? "the title " + Quoted(text.substr(1)) : "the line " + Quoted(text);
    PrintErrorLine(At(number) + "the last line is never read into the guide: " + what +
                   " is not stored; end the source with a blank line");
    return;
  }
  if (text.empty() || IsCommentLine(text)) return;
  WarnAboutLoneMark(number, text);
  bool formFeed = IsTerminatorLine(text);
  if (IsTitleLine(text)) {
    std::string title = text.substr(1);
    if (l.Longer) PrintErrorLine(At(number) + "title longer than 74 characters, cut to " + Quoted(title));
    bool leading = title.front() == ' ', trailing = title.back() == ' ';
    if (leading || trailing)
      PrintErrorLine(At(number) + "title " + Quoted(title) + " has " +
                     (leading && trailing ? "leading and trailing"
                      : leading           ? "leading"
                                          : "trailing") +
                     " spaces; they are part of the title");
  } else {
    if (l.Longer) PrintErrorLine(At(number) + "line longer than 75 characters, cut to " + Quoted(text));
    if (formFeed)
      PrintErrorLine(At(number) +
                     "a line of a form feed alone ends the entry when read: the lines after it are not shown");
  }
  if (l.ControlColumn > 0 && !formFeed) {
    auto c = static_cast<uint8_t>(text[static_cast<size_t>(l.ControlColumn - 1)]);
    char name[32];
    if (c == '\t')
      std::snprintf(name, sizeof name, "a tab");
    else
      std::snprintf(name, sizeof name, "control character %02Xh", c);
    PrintErrorLine(At(number) + name + " at column " + std::to_string(l.ControlColumn) + "; the viewer shows it as '" +
                   UnicodeAsUtf8(Cp437Glyph(c)) + "'");
  }
}

// Titles compared as an author would misspell them: case folded (the letters of code page 437
// that have two cases too) and leading and trailing spaces dropped.
std::string Loose(const std::string& s) {
  static const uint8_t Pairs[][2] = {{0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86},
                                     {0x80, 0x87}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
  size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
  std::string out = from == std::string::npos ? "" : s.substr(from, to - from + 1);
  for (char& c : out) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    for (const auto& p : Pairs)
      if (b == p[0]) b = p[1];
    c = static_cast<char>(b);
  }
  return out;
}

// The closest stored title of each missing reference, found in one walk over the keys. A key is
// near when its loose form equals the reference's (rank 0) or is one letter off, one added,
// dropped or changed (rank 1). The lower rank wins, then the key whose length is nearer the
// reference's, then the key met first. Each key is matched through hash tables of the loose
// references and of their forms with one letter dropped, so the walk costs the same for one
// missing reference as for many. Those forms are kept for the first DroppedFormsFor references
// only (a guide of a million dangling references must not take 75 strings for each); the others
// are matched whole and against keys one letter longer.
struct NearestTitles {
  static constexpr size_t DroppedFormsFor = 1000;
  static constexpr int Far = 1 << 20;  // the score of nothing near
  std::vector<size_t> Length;          // of each missing reference as written
  std::vector<std::string> Best;
  std::vector<int> Score;
  std::unordered_map<std::string, std::vector<size_t>> Whole;
  std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> Dropped;  // (wanted, position)
  bool NearLength[TitleKeyLength + 2] = {};                                         // loose lengths a near key can have

  size_t Add(const std::string& reference) {
    std::string w = Loose(reference);
    size_t i = Length.size();
    Length.push_back(reference.size());
    Best.emplace_back();
    Score.push_back(Far);
    Whole[w].push_back(i);
    if (i < DroppedFormsFor)
      for (size_t p = 0; p < w.size(); p++) Dropped[std::string(w).erase(p, 1)].emplace_back(i, p);
    for (size_t n = w.empty() ? 0 : w.size() - 1; n <= w.size() + 1 && n < std::size(NearLength); n++)
      NearLength[n] = true;
    return i;
  }
  void Offer(size_t i, const std::string& key, int rank) {
    int score = rank * 1000 + std::abs(static_cast<int>(key.size()) - static_cast<int>(Length[i]));
    if (score < Score[i]) {
      Score[i] = score;
      Best[i] = key;
    }
  }
  void Consider(const std::string& key) {
    std::string k = Loose(key);
    if (k.size() >= std::size(NearLength) || !NearLength[k.size()]) return;
    if (auto it = Whole.find(k); it != Whole.end())
      for (size_t i : it->second) Offer(i, key, 0);
    if (auto it = Dropped.find(k); it != Dropped.end())  // the reference has one letter more
      for (const auto& [i, p] : it->second) Offer(i, key, 1);
    for (size_t p = 0; p < k.size(); p++) {
      std::string d = std::string(k).erase(p, 1);
      if (auto it = Whole.find(d); it != Whole.end())  // the key has one letter more
        for (size_t i : it->second) Offer(i, key, 1);
      if (auto it = Dropped.find(d); it != Dropped.end())  // one letter differs, at p
        for (const auto& [i, q] : it->second)
          if (q == p) Offer(i, key, 1);
    }
  }
};

// Which references name no title: the references sorted, then one walk over the keys in their
// order, both cursors moving forward, so that no reference costs a search of the tree. Keys and
// references compare as byte strings, the order of the index. missing[i] is set for references[i].
struct ReferenceLine {
  long Line;
  std::string Title;
};
std::vector<bool> MissingReferences(Table& archive, const std::vector<ReferenceLine>& references) {
  std::vector<bool> missing(references.size(), false);
  std::vector<size_t> order(references.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return references[a].Title < references[b].Title; });
  size_t o = 0;
  KeyCursor c;
  for (bool more = !order.empty() && CursorFirst(c, archive); more && o < order.size(); more = CursorNext(c)) {
    for (; o < order.size() && references[order[o]].Title < c.Key; o++) missing[order[o]] = true;
    while (o < order.size() && references[order[o]].Title == c.Key) o++;
  }
  for (; o < order.size(); o++) missing[order[o]] = true;
  return missing;
}

// Whether the title is a key of the archive: the cursor set on the first key not below it.
bool HasKey(Table& archive, const std::string& title) {
  KeyCursor c;
  return CursorSeek(c, archive, title) && c.Key == title.substr(0, TitleKeyLength);
}

// What the second pass finds, in line order, kept small: a fault costs a few numbers, a title or a
// reference is kept once.
struct TitleFindings {
  struct Missing {
    long Line;
    size_t Wanted;  // the reference's number in References and in Nearest
  };
  struct Repeat {
    long Line, First;
    const std::string* Title;
  };
  std::vector<Missing> MissingReferences;
  std::vector<Repeat> Repeats;
  std::map<std::string, size_t> WantedOf;
  std::vector<const std::string*> References;
  NearestTitles Nearest;
};

// Reads the source again: the references that name no key (checked all together after the pass),
// each distinct one offered to the nearest titles' search, and the repeated titles with the line
// of their first use. Returns 0 or the DOS code of a read that failed.
int CollectTitleFindings(Table& archive, TitleFindings& f) {
  std::vector<ReferenceLine> references;  // every reference line, checked after the pass
  int code = ForEachLine([&](long number, const SourceLine& l, bool last) {
    if (last) return;
    if (IsTitleLine(l.Text)) {
      auto it = AuthorWarnings.Repeated.find(l.Text.substr(1));
      if (it == AuthorWarnings.Repeated.end()) return;
      if (it->second == 0)
        it->second = number;
      else
        f.Repeats.push_back({number, it->second, &it->first});
    } else if (IsReferenceLine(l.Text)) {
      references.push_back({number, l.Text.substr(1)});
    }
  });
  if (code) return code;
  std::vector<bool> missing = MissingReferences(archive, references);
  for (size_t i = 0; i < references.size(); i++) {
    if (!missing[i]) continue;
    auto [it, added] = f.WantedOf.emplace(references[i].Title, 0);
    if (added) {
      it->second = f.Nearest.Add(references[i].Title);
      f.References.push_back(&it->first);
    }
    f.MissingReferences.push_back({references[i].Line, it->second});
  }
  return 0;
}

// Offers every key of the archive, in one walk, to the search for the missing references.
void FindNearestTitles(Table& archive, NearestTitles& nearest) {
  KeyCursor c;
  for (bool more = CursorFirst(c, archive); more; more = CursorNext(c)) nearest.Consider(c.Key);
}

void PrintMissingReference(const TitleFindings& f, const TitleFindings::Missing& m) {
  size_t w = m.Wanted;
  std::string note = "reference " + Quoted(*f.References[w]) + " names no title of the guide";
  if (f.Nearest.Score[w] < NearestTitles::Far) note += "; the closest is " + Quoted(f.Nearest.Best[w]);
  PrintErrorLine(At(m.Line) + note);
}

void PrintRepeatedTitle(const TitleFindings::Repeat& t) {
  PrintErrorLine(At(t.Line) + "title " + Quoted(*t.Title) + " is already used at line " + std::to_string(t.First) +
                 "; it is not stored again");
}

// The missing references and the repeated titles merged into one list in line order.
void PrintInLineOrder(const TitleFindings& f) {
  const auto& missing = f.MissingReferences;
  const auto& repeats = f.Repeats;
  size_t m = 0, r = 0;
  while (m < missing.size() || r < repeats.size()) {
    if (r == repeats.size() || (m < missing.size() && missing[m].Line < repeats[r].Line))
      PrintMissingReference(f, missing[m++]);
    else
      PrintRepeatedTitle(repeats[r++]);
  }
}

// One line naming the fallback titles that have no entry, which the viewer would show in vain.
void CheckFallbackTitles(Table& archive) {
  std::string lacking;
  for (const char* title : FallbackTitles)
    if (!HasKey(archive, title)) lacking += std::string(lacking.empty() ? "" : ", ") + Quoted(title);
  if (!lacking.empty())
    PrintErrorLine(SourceForm.Name + ": no entry under " + lacking +
                   ", which the viewer shows for a title it cannot find");
}

}  // namespace

int WarnAboutLines() {
  AuthorWarnings.Repeated.clear();
  return ForEachLine(WarnAboutLine);
}

void WarnAboutEmptyGuide(int32_t entries) {
  if (entries == 0) PrintErrorLine(SourceForm.Name + ": the source holds no entry: the guide built from it is empty");
}

void NoteRepeatedTitle(const std::string& title) { AuthorWarnings.Repeated.emplace(title, 0); }

int WarnAboutTitles(Table& archive) {
  TitleFindings f;
  if (int code = CollectTitleFindings(archive, f)) return code;
  if (!f.MissingReferences.empty()) FindNearestTitles(archive, f.Nearest);
  PrintInLineOrder(f);
  CheckFallbackTitles(archive);
  return 0;
}
