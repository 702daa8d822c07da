#include "builder/warnings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "archive/records.h"
#include "archive/titles.h"
#include "builder/findings.h"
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

// A code page 437 text in double quotes, as UTF-8 (controls as their glyphs).
std::string Quoted(const std::string& cp437) { return QuotedTitle(cp437); }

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

// Where the conversion stands after a line, as it reads the grammar: skipping blank lines before an
// entry, inside an entry's body, among its titles, or skipping the blank lines after them.
enum class GrammarState { Before, Body, Titles, After };

GrammarState NextState(GrammarState s, const std::string& text) {
  bool title = IsTitleLine(text), blank = text.empty();
  switch (s) {
    case GrammarState::Before:
    case GrammarState::After:
      if (blank) return s;
      return title ? GrammarState::Titles : GrammarState::Body;
    case GrammarState::Body: return title ? GrammarState::Titles : GrammarState::Body;
    case GrammarState::Titles:
      if (title) return GrammarState::Titles;
      return blank ? GrammarState::After : GrammarState::Body;
  }
  return s;
}

// The findings of one line, put in column order before they are added.
struct LineFindings {
  struct One {
    long Column;
    std::string Text;
  };
  std::vector<One> List;
  void Add(long column, std::string text) { List.push_back({column, std::move(text)}); }
  void Flush(long number) {
    std::stable_sort(List.begin(), List.end(), [](const One& a, const One& b) { return a.Column < b.Column; });
    for (const One& o : List) AddFinding(number, o.Column, FindingKind::Warning, o.Text);
    List.clear();
  }
};

// The source column of a character of the line's stored text.
long ColumnOf(const SourceLine& l, size_t i) { return i < l.Text.size() ? l.Columns[i] : l.CutColumn; }

// "@" or "#" alone: the grammar takes either as a line of text.
void WarnAboutLoneMark(LineFindings& out, const std::string& text) {
  if (text == "@")
    out.Add(1, "\"@\" alone is not a title line (the title follows the \"@\"): it is stored as a line of text and the "
               "entry runs on into the next one");
  else if (text == "#")
    out.Add(1, "\"#\" alone is not a reference (the title follows the \"#\"): it is stored as the text \"#\"");
}

// The last line, which the conversion never reads. In an entry's body the conversion fails there
// and says so itself; anywhere else what the line holds is lost.
void WarnAboutLastLine(LineFindings& out, const SourceLine& l, GrammarState state) {
  const std::string& text = l.Text;
  if (state == GrammarState::Body || text.empty() || IsCommentLine(text)) return;
  if (IsTitleLine(text))
    out.Add(1, "the source ends on a title line: the title " + Quoted(text.substr(1)) +
                   " is not stored; add a blank line after it (the builder never reads the last line)");
  else
    out.Add(1, "the last line is never read into the guide: the line " + Quoted(text) +
                   " is not stored; end the source with a blank line");
}

void WarnAboutTitleLine(LineFindings& out, const SourceLine& l) {
  std::string title = l.Text.substr(1);
  if (l.Longer) out.Add(l.CutColumn, "title longer than 74 characters, cut to " + Quoted(title));
  bool leading = title.front() == ' ', trailing = title.back() == ' ';
  if (!leading && !trailing) return;
  size_t at = leading ? 1 : l.Text.find_last_not_of(' ') + 1;  // the first space that counts
  out.Add(ColumnOf(l, at), "title " + Quoted(title) + " has " +
                               (leading && trailing ? "leading and trailing"
                                : leading           ? "leading"
                                                    : "trailing") +
                               " spaces; they are part of the title");
}

void WarnAboutLine(long number, const SourceLine& l, bool last, GrammarState& state) {
  LineFindings out;
  const std::string& text = l.Text;
  if (last) {
    // A Ctrl-Z with more of the file after it: the text ends there, on this line or at the start
    // of the next.
    const char* ctrlZ = "a Ctrl-Z (1Ah) ends the text here: what follows it is not read";
    bool z = SourceForm.CtrlZLine > 0 && SourceForm.AfterCtrlZ;
    if (z && SourceForm.CtrlZLine == number) out.Add(SourceForm.CtrlZColumn, ctrlZ);
    WarnAboutLastLine(out, l, state);
    out.Flush(number);
    if (z && SourceForm.CtrlZLine != number)
      AddFinding(SourceForm.CtrlZLine, SourceForm.CtrlZColumn, FindingKind::Warning, ctrlZ);
    return;
  }
  state = NextState(state, text);
  if (text.empty() || IsCommentLine(text)) return;
  WarnAboutLoneMark(out, text);
  bool formFeed = IsTerminatorLine(text);
  if (IsTitleLine(text)) {
    WarnAboutTitleLine(out, l);
  } else {
    if (l.Longer) out.Add(l.CutColumn, "line longer than 75 characters, cut to " + Quoted(text));
    if (formFeed)
      out.Add(1, "a line of a form feed alone ends the entry when read: the lines after it are not shown");
  }
  if (l.ControlColumn > 0 && !formFeed) {
    uint8_t c = l.ControlChar;
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", c);
    std::string glyph = "'" + UnicodeAsUtf8(Cp437Glyph(c)) + "'";
    out.Add(l.ControlColumn, c == '\t' ? "a tab, which the viewer shows as " + glyph
                                       : std::string("control character ") + code + ", which the viewer shows as " + glyph);
  }
  for (const auto& [column, cp] : l.Folds)
    out.Add(column, "'" + UnicodeAsUtf8(cp) + "' written as " + QuotedUtf8(TypographicPlain(cp)));
  out.Flush(number);
}

// The references of the source sorted by title, then line, with no more than a run of them in
// memory at a time: a full run is sorted and written aside (an unlinked file in the working
// folder, the build's own), and the runs are merged as they are read back. A guide of a million
// references costs a run's memory, not a copy of each.
struct ReferenceSort {
  static constexpr size_t RunBytes = 1 << 20;  // titles held before a run goes aside
  struct Held {
    long Line;
    uint32_t Offset;
    uint8_t Length;
  };
  std::string Titles;  // of the run being gathered, back to back
  std::vector<Held> Run;
  int Fd = -1;
  std::vector<std::pair<off_t, off_t>> Runs;  // written aside: start and end
  off_t End = 0;
  bool Failed = false;  // a run could not be written: every reference is taken as present

  ~ReferenceSort() {
    if (Fd >= 0) close(Fd);
  }
  std::string TitleOf(const Held& h) const { return Titles.substr(h.Offset, h.Length); }
  void SortRun() {
    std::sort(Run.begin(), Run.end(), [&](const Held& a, const Held& b) {
      int c = Titles.compare(a.Offset, a.Length, Titles, b.Offset, b.Length);
      return c != 0 ? c < 0 : a.Line < b.Line;
    });
  }
  void Add(long line, const std::string& title) {
    Run.push_back({line, static_cast<uint32_t>(Titles.size()), static_cast<uint8_t>(title.size())});
    Titles += title;
    if (Titles.size() >= RunBytes) WriteRun();
  }
  // Each reference aside: its line (8 bytes), the title's length (1), the title.
  void WriteRun() {
    if (Run.empty()) return;
    if (Fd < 0) {
      Fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (Fd < 0) {
        std::FILE* f = std::tmpfile();
        if (f) Fd = dup(fileno(f));
        if (f) std::fclose(f);
      }
    }
    SortRun();
    std::string out;
    for (const Held& h : Run) {
      int64_t line = h.Line;
      out.append(reinterpret_cast<const char*>(&line), 8);
      out += static_cast<char>(h.Length);
      out.append(Titles, h.Offset, h.Length);
    }
    if (Fd < 0 || pwrite(Fd, out.data(), out.size(), End) != static_cast<ssize_t>(out.size())) Failed = true;
    Runs.emplace_back(End, End + static_cast<off_t>(out.size()));
    End += static_cast<off_t>(out.size());
    Run.clear();
    Titles.clear();
  }
  struct Reader {
    int Fd;
    off_t At, End;
    std::string Buffer;
    size_t Pos = 0;
    bool Has = false;
    long Line = 0;
    std::string Title;
    bool Fill(size_t need) {
      if (Buffer.size() - Pos >= need) return true;
      Buffer.erase(0, Pos);
      Pos = 0;
      size_t want = std::max<size_t>(need, 1 << 16);
      size_t had = Buffer.size();
      off_t left = End - At;
      size_t n = std::min<size_t>(want, static_cast<size_t>(left));
      Buffer.resize(had + n);
      ssize_t got = n > 0 ? pread(Fd, Buffer.data() + had, n, At) : 0;
      Buffer.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
      At += got > 0 ? got : 0;
      return Buffer.size() - Pos >= need;
    }
    void Next() {
      Has = false;
      if (!Fill(9)) return;
      int64_t line;
      std::memcpy(&line, Buffer.data() + Pos, 8);
      size_t len = static_cast<uint8_t>(Buffer[Pos + 8]);
      if (!Fill(9 + len)) return;
      Line = static_cast<long>(line);
      Title.assign(Buffer, Pos + 9, len);
      Pos += 9 + len;
      Has = true;
    }
  };
  // Hands every reference to fn(title, line) in order. False when what was written aside could
  // not be read back whole.
  template <typename Fn>
  bool ForEach(Fn fn) {
    if (Runs.empty()) {  // one run: sorted where it is
      SortRun();
      for (const Held& h : Run) fn(TitleOf(h), h.Line);
      return true;
    }
    WriteRun();
    if (Failed) return false;
    std::vector<Reader> readers;
    for (const auto& [from, to] : Runs) {
      readers.push_back(Reader{Fd, from, to, {}, 0, false, 0, {}});
      readers.back().Next();
    }
    for (;;) {
      Reader* next = nullptr;
      for (Reader& r : readers)
        if (r.Has && (!next || r.Title < next->Title || (r.Title == next->Title && r.Line < next->Line))) next = &r;
      if (!next) break;
      fn(next->Title, next->Line);
      next->Next();
    }
    for (const Reader& r : readers)
      if (r.At != r.End) return false;
    return true;
  }
};

// Whether the title is a key of the archive: the cursor set on the first key not below it.
bool HasKey(Table& archive, const std::string& title) {
  KeyCursor c;
  return CursorSeek(c, archive, title) && c.Key == title.substr(0, TitleKeyLength);
}

// What the second pass finds, kept small: a missing reference costs its line and the number of
// its title, each title missing is kept once; a repeated title its lines.
struct TitleFindings {
  struct Missing {
    long Line;
    size_t Wanted;  // the title's number in Nearest
  };
  struct Repeat {
    long Line, First;
    const std::string* Title;
  };
  std::vector<Missing> MissingReferences;  // in line order once collected
  std::vector<Repeat> Repeats;             // in line order
  std::vector<std::string> Wanted;         // the missing titles, by number
  NearestTitles Nearest;
};

// Reads the source again: the references, sorted aside and checked against the keys in one walk
// in their order (both moving forward, so that no reference costs a search of the tree), and the
// repeated titles with the line of their first use. Returns 0 or the DOS code of a read that
// failed.
int CollectTitleFindings(Table& archive, TitleFindings& f) {
  ReferenceSort sort;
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
      sort.Add(number, l.Text.substr(1));
    }
  });
  if (code) return code;
  KeyCursor c;
  bool more = CursorFirst(c, archive);
  std::string previous;
  bool missing = false;
  bool whole = sort.ForEach([&](const std::string& title, long line) {
    if (f.Wanted.empty() || title != previous) {  // a title not met before: is it a key?
      while (more && c.Key < title) more = CursorNext(c);
      missing = !(more && c.Key == title);
      previous = title;
      if (missing) {
        f.Nearest.Add(title);
        f.Wanted.push_back(title);
      }
    }
    if (missing) f.MissingReferences.push_back({line, f.Wanted.size() - 1});
  });
  if (!whole) return 5;  // what was set aside cannot be read back: as a failed read
  std::sort(f.MissingReferences.begin(), f.MissingReferences.end(),
            [](const TitleFindings::Missing& a, const TitleFindings::Missing& b) { return a.Line < b.Line; });
  return 0;
}

// Offers every key of the archive, in one walk, to the search for the missing references.
void FindNearestTitles(Table& archive, NearestTitles& nearest) {
  KeyCursor c;
  for (bool more = CursorFirst(c, archive); more; more = CursorNext(c)) nearest.Consider(c.Key);
}

// The missing references and the repeated titles, each at the title's first character.
void AddTitleFindings(const TitleFindings& f) {
  for (const TitleFindings::Missing& m : f.MissingReferences) {
    size_t w = m.Wanted;
    std::string note = "reference " + Quoted(f.Wanted[w]) + " names no title of the guide";
    if (f.Nearest.Found(w)) note += "; the closest is " + Quoted(f.Nearest.Best[w]);
    AddFinding(m.Line, 2, FindingKind::Warning, note);
  }
  for (const TitleFindings::Repeat& t : f.Repeats)
    AddFinding(t.Line, 2, FindingKind::Warning,
               "title " + Quoted(*t.Title) + " is already used at line " + std::to_string(t.First) +
                   "; it is not stored again");
}

// One finding naming the fallback titles that have no entry, which the viewer would show in vain.
void CheckFallbackTitles(Table& archive) {
  std::string lacking;
  for (const char* title : FallbackTitles)
    if (!HasKey(archive, title)) lacking += std::string(lacking.empty() ? "" : ", ") + Quoted(title);
  if (!lacking.empty())
    AddGuideFinding(FindingKind::Warning, "no entry under " + lacking + ", which the viewer shows for a title it cannot find");
}

}  // namespace

int WarnAboutLines() {
  AuthorWarnings.Repeated.clear();
  GrammarState state = GrammarState::Before;
  BeginFindingRun();
  return ForEachLine([&](long number, const SourceLine& l, bool last) { WarnAboutLine(number, l, last, state); });
}

void WarnAboutEmptyGuide(int32_t entries) {
  if (entries == 0) AddGuideFinding(FindingKind::Warning, "the source holds no entry: the guide built from it is empty");
}

void NoteRepeatedTitle(const std::string& title) { AuthorWarnings.Repeated.emplace(title, 0); }

int WarnAboutTitles(Table& archive) {
  TitleFindings f;
  if (int code = CollectTitleFindings(archive, f)) return code;
  if (!f.MissingReferences.empty()) FindNearestTitles(archive, f.Nearest);
  BeginFindingRun();
  AddTitleFindings(f);
  CheckFallbackTitles(archive);
  return 0;
}
