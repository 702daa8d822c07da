// The entry viewer. P, the text line on the first row, starts at 1 and moves by R (the rows inside
// the text window), so it is always 1 plus a multiple of R; it is 32-bit like the list's numbers.
#include "viewer/browser/entryview.h"

#include <algorithm>

#include "console/console.h"
#include "console/format.h"
#include "console/keys.h"
#include "console/system.h"
#include "console/window.h"
#include "ground/program.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/select.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/keyhelp.h"
#include "viewer/shell/layout.h"

int32_t PageNumberOf(int32_t firstLine, int32_t r) {
  // Unsigned arithmetic wraps where signed would be undefined; the result is read back as signed.
  uint32_t n = static_cast<uint32_t>(firstLine) * 10000u + static_cast<uint32_t>(r);
  return static_cast<int32_t>(n);
}

std::string PageTitle(int32_t pageNumber) { return " Pag." + LongToText(pageNumber) + " "; }

namespace {

struct TextView {
  LineList View;   // our own copy of the header: only its cursor moves
  int32_t Rows = 0;
  int32_t First = 1;
  bool Found = false;             // the entry is a search's result: its matching words show
  std::vector<FoundWord> Words;   // those words, in text order
  bool CanBack = false, CanForward = false;
  ViewEnd End = ViewEnd::Esc;
};

// The page from line first, with the matching words of a found entry in the selection windows'
// highlight.
void ShowPage(TextView& v) {
  ShowListPage(v.View, v.Rows, v.First);
  if (!v.Found) return;
  std::string line;
  for (const FoundWord& w : v.Words) {
    if (w.Line < v.First || w.Line >= v.First + v.Rows) continue;
    GetLine(v.View, w.Line, line);
    WriteInWindow(line.substr(static_cast<size_t>(w.Col), static_cast<size_t>(w.Len)), w.Line - v.First + 1,
                  2 + w.Col, SelectionHighlightAttr());
  }
}

// The first line of the page that holds text line n.
int32_t PageOf(const TextView& v, int32_t n) { return 1 + (n - 1) / v.Rows * v.Rows; }

// F8: the next page with a match; after the entry's last, the next result (the view ends with
// again true); after the last result a beep. Nothing in an entry not reached by a search.
bool NextFound(TextView& v, EntryRecord& entry, bool& again) {
  if (!v.Found) return false;
  for (const FoundWord& w : v.Words) {
    if (w.Line >= v.First + v.Rows) {
      v.First = PageOf(v, w.Line);
      ShowPage(v);
      return false;
    }
  }
  if (Finder.Found && Finder.Current + 1 < Finder.Found->Hits.Hits.size()) {
    ++Finder.Current;
    entry.Title = ResultTitle(Finder.Current);
    Finder.Pending = true;
    Finder.Open = FoundOpen::FirstMatch;
    again = true;
    return true;
  }
  Beep();
  return false;
}

// Shift-F8: the previous page with a match; before the entry's first, the result before it at its
// last match (the view ends with again true); before the first result's first match a beep.
bool PreviousFound(TextView& v, EntryRecord& entry, bool& again) {
  if (!v.Found) return false;
  for (auto w = v.Words.rbegin(); w != v.Words.rend(); ++w) {
    if (w->Line < v.First) {
      v.First = PageOf(v, w->Line);
      ShowPage(v);
      return false;
    }
  }
  if (Finder.Found && Finder.Current > 0) {
    --Finder.Current;
    entry.Title = ResultTitle(Finder.Current);
    Finder.Pending = true;
    Finder.Open = FoundOpen::LastMatch;
    again = true;
    return true;
  }
  Beep();
  return false;
}

// Turns to the page whose first line is first, or beeps when it is the page shown.
void TurnTo(TextView& v, int32_t first) {
  if (first == v.First) {
    Beep();
    return;
  }
  v.First = first;
  ShowPage(v);
}

// The key a mouse event stands for in the text view: the wheel pages (down is PgDn), a click on a
// key name of the key-help line is that key; 0 for anything else.
uint16_t MouseKey(const MouseEvent& e) {
  if (e.Kind == MouseKind::WheelDown) return KeyPgDn;
  if (e.Kind == MouseKind::WheelUp) return KeyPgUp;
  if (IsClick(e)) return ReadKeysKeyAt(e.Row, e.Col);
  return 0;
}

// Acts on one key code; true when the viewer ends (Esc, a title chosen: again true, or a step
// through the history: v.End).
bool ActOnKey(TextView& v, uint16_t code, EntryRecord& entry, const LineList& refs,
              const LineList& index, bool& again) {
  uint8_t ch = CharOf(code);
  if (ch == 0) {
    uint8_t scan = ScanOf(code);
    if (scan == ScanPgDn) {
      if (v.First + v.Rows <= LineCount(v.View)) {
        v.First += v.Rows;
        ShowPage(v);
      } else {
        Beep();
      }
    } else if (scan == ScanPgUp) {
      if (v.First > 1) {
        v.First -= v.Rows;
        ShowPage(v);
      } else {
        Beep();
      }
    } else if (scan == ScanF7) {
      ClearReadKeys();
      again = FindEntry(entry);
      if (again) {
        v.End = ViewEnd::Chosen;
        return true;
      }
      ShowReadKeys();
    } else if (scan == ScanF8 || scan == ScanShiftF8) {
      if (scan == ScanF8 ? NextFound(v, entry, again) : PreviousFound(v, entry, again)) {
        v.End = ViewEnd::Chosen;
        return true;
      }
    } else if (scan == ScanF1) {
      ShowKeyHelp(KeyPlace::Text);
    } else if (scan == ScanHome) {
      TurnTo(v, 1);
    } else if (scan == ScanEnd) {
      TurnTo(v, LastPageFirst(LineCount(v.View), v.Rows));
    } else if (scan == ScanLeft || scan == ScanRight) {
      const bool back = scan == ScanLeft;
      if (back ? v.CanBack : v.CanForward) {
        v.End = back ? ViewEnd::Back : ViewEnd::Forward;
        return true;
      }
      Beep();
    }
    return false;  // other extended keys do nothing
  }
  if (ch == CharEsc) {
    again = false;
    v.End = ViewEnd::Esc;
    return true;
  }
  if (ch == CharSpace) {
    ClearReadKeys();
    SelectReference(entry, refs, again);
    ShowReadKeys();
  } else if (ch == CharReturn) {
    ClearReadKeys();
    SelectFromIndex(entry, index, again);
    ShowReadKeys();
  } else {
    Beep();
  }
  if (again) v.End = ViewEnd::Chosen;
  return again;
}

}  // namespace

int32_t LastPageFirst(int32_t lines, int32_t rows) {
  if (lines <= 0 || rows <= 0) return 1;
  return 1 + (lines - 1) / rows * rows;
}

void ViewEntry(EntryRecord& entry, const LineList& text, const LineList& refs,
               const LineList& index, bool& again) {
  int32_t first = 1;
  again = ViewEntryAt(entry, text, refs, index, first, false, false) == ViewEnd::Chosen;
}

ViewEnd ViewEntryAt(EntryRecord& entry, const LineList& text, const LineList& refs,
                    const LineList& index, int32_t& first, bool canBack, bool canForward) {
  TextView v;
  v.View = text;
  v.CanBack = canBack;
  v.CanForward = canForward;
  ClearTextWindow();
  ShowReadKeys();
  // The text window of the layout, captioned with the page number.
  WindowSpec spec = Shell.Scheme.TextWindow;
  spec.Caption = PageTitle(PageNumberOf(entry.FirstLine, Random(10000)));
  Window* w = nullptr;
  if (!BuildWindow(w, spec) || !PushWindow(w)) {
    FailProgram(1, "cannot make the text window of the entry");
  }
  v.Rows = spec.Y2 - spec.Y1 - 1;
  // The page that holds line first, as PgDn would have reached it; never past the last one. A
  // search's result opens at the page of its first matching word.
  v.First = first <= 1 || v.Rows <= 0 ? 1 : 1 + (first - 1) / v.Rows * v.Rows;
  v.First = std::min(v.First, LastPageFirst(LineCount(v.View), v.Rows));
  // A search's result opens at the page of its first matching word (of its last, reached by
  // Shift-F8), or, come back to through the history, on the page it was left on.
  v.Found = Finder.Pending;
  Finder.Pending = false;
  if (v.Found) {
    v.Words = FoundWords(text);
    if (!v.Words.empty() && Finder.Open != FoundOpen::Kept)
      v.First = PageOf(v, Finder.Open == FoundOpen::LastMatch ? v.Words.back().Line : v.Words.front().Line);
  }
  ShowPage(v);
  bool again = false;
  for (;;) {
    uint16_t code = GetKeyCodeOrMouse();
    // A mouse event goes the way of the key it stands for, or nowhere.
    if (code == KeyMouse) code = MouseKey(Console.Mouse);
    if (code != 0 && ActOnKey(v, code, entry, refs, index, again)) break;
  }
  FreeWindow(PopWindow());
  ClearReadKeys();
  first = v.First;
  return v.End;
}
