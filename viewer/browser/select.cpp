// Selection windows. State while a window is open: N lines in the list (counted once), T the line
// on the first row, S the highlighted row (1 .. R); the highlighted line is always T + S - 1.
// All three are 32-bit so that an index of millions of titles pages and searches correctly.
#include "viewer/browser/select.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/window.h"
#include "ground/program.h"
#include "viewer/browser/finder.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/keyhelp.h"

uint8_t SelectionHighlightAttr() { return HasMonochromeGraphics(Console.Adapter) ? 0xF0 : 0x1F; }

namespace {

constexpr uint8_t LineAttr = 0x0F;


uint8_t UpperLetter(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }

// The window's lines, read through the list's source.
int32_t LineCount(const LineSource& s) { return s.Count; }
void GetLine(const LineSource& s, int32_t n, std::string& text) {
  text.clear();
  if (n >= 1 && n <= s.Count) s.Line(n, text);
}
int32_t InitialLine(const LineSource& s, uint8_t letter) {
  if (s.Initial) return s.Initial(letter);
  std::string text;
  for (int32_t k = 1; k <= s.Count; ++k) {
    GetLine(s, k, text);
    if (text.empty()) continue;
    const uint8_t up = UpperLetter(static_cast<uint8_t>(text[0]));
    if (up >= letter) return up == letter ? k : 0;
  }
  return 0;
}
void ShowListPage(const LineSource& s, int32_t rows, int32_t first) {
  ClearTextWindow();
  std::string text;
  for (int32_t i = 0; i < rows && first + i <= s.Count; ++i) {
    GetLine(s, first + i, text);
    WriteInWindow(text, i + 1, 2, LineAttr);
  }
}

struct Selection {
  LineSource View;        // the list's lines
  SelectPlace* Place = nullptr;
  int32_t N = 0, R = 0, T = 1, S = 1;
  std::string Highlighted;
  uint8_t HiAttr = 0x1F;

  void Unhighlight() { WriteInWindow(Highlighted, S, 2, LineAttr); }
  void Highlight() {
    GetLine(View, T + S - 1, Highlighted);
    WriteInWindow(Highlighted, S, 2, HiAttr);
  }

  void Up() {
    if (S > 1) {
      Unhighlight();
      --S;
      Highlight();
    } else if (T > 1) {
      Unhighlight();
      ScrollWindowText(false, 1);
      --T;
      Highlight();
    } else {
      Beep();
    }
  }

  void Down() {
    if (S < R && T + S - 1 < N) {
      Unhighlight();
      ++S;
      Highlight();
    } else if (T + R - 1 < N) {
      Unhighlight();
      ScrollWindowText(true, 1);
      ++T;
      Highlight();
    } else {
      Beep();
    }
  }

  void PageDown() {
    if (T + S - 1 + R <= N) {
      Unhighlight();
      T += R;
      ShowListPage(View, R, T);
      Highlight();
    } else if (T + S - 1 == N) {
      Beep();
    } else if (T + R > N) {
      Unhighlight();
      S = N - T + 1;
      Highlight();
    } else {
      Unhighlight();
      T = N - R + 1;
      ShowListPage(View, R, T);
      S = R;
      Highlight();
    }
  }

  void PageUp() {
    int32_t line = T + S - 1;
    if (T == 1 && S == 1) {
      Beep();
    } else if (T == 1) {
      Unhighlight();
      S = 1;
      Highlight();
    } else if (line - R < 1) {
      Unhighlight();
      ShowListPage(View, R, 1);
      T = 1;
      S = 1;
      Highlight();
    } else if (T - R >= 1) {
      Unhighlight();
      T -= R;
      ShowListPage(View, R, T);
      Highlight();
    } else {
      // The line R above exists but a page moved up by R would start before line 1: show the first
      // page and keep the highlight moving up by R lines.
      Unhighlight();
      T = 1;
      ShowListPage(View, R, 1);
      S = line - R;
      Highlight();
    }
  }

  // Acts on one key code; true when the window ends (Return: chosen, Esc: not).
  bool ActOnKey(uint16_t code, EntryRecord& entry, bool& chosen) {
    uint8_t ch = CharOf(code);
    if (ch == CharEsc) {
      chosen = false;
      return true;
    }
    if (ch == CharReturn) {
      chosen = true;
      std::string title;
      GetLine(View, T + S - 1, title);
      entry.Title = title.substr(0, LineTextMax);
      return true;
    }
    if (ch == 0) {
      switch (ScanOf(code)) {
        case ScanUp: Up(); break;
        case ScanDown: Down(); break;
        case ScanPgDn: PageDown(); break;
        case ScanPgUp: PageUp(); break;
        case ScanF7:
          ClearListKeys();
          if (FindEntry(entry)) {
            chosen = true;
            return true;
          }
          ShowListKeys();
          break;
        case ScanF1: ShowKeyHelp(Place->Results ? KeyPlace::Results : KeyPlace::Selection); break;
        case ScanLeft:
        case ScanRight: {
          if (!Place->Steps) break;
          const bool back = ScanOf(code) == ScanLeft;
          if (back ? Place->CanBack : Place->CanForward) {
            Place->Step = back ? -1 : +1;
            chosen = false;
            return true;
          }
          Beep();
          break;
        }
        default: break;  // other extended keys do nothing
      }
      return false;
    }
    uint8_t up = UpperLetter(ch);
    if (up >= 'A' && up <= 'Z') SearchInitial(up);
    return false;  // any other character: ignored, no beep
  }

  // The keys a mouse event stands for: the wheel is Up or Down; a click on a key name of the
  // key-help line is that key (elsewhere on that row nothing); a click on a line moves the
  // highlight there by Up or Down keys, and on the highlighted line (a double click: after the
  // moves) it is Return; a click on the frame or a row past the list's end does nothing, and a
  // click anywhere else is Esc.
  std::vector<uint16_t> MouseKeys(const MouseEvent& e, const WindowSpec& w) const {
    if (e.Kind == MouseKind::WheelUp) return {KeyUp};
    if (e.Kind == MouseKind::WheelDown) return {KeyDown};
    if (!IsClick(e)) return {};
    if (uint16_t k = ListKeysKeyAt(e.Row, e.Col)) return {k};
    if (e.Row == Shell.Scheme.BottomRow && (e.Row < w.Y1 || e.Row > w.Y2)) return {};
    if (e.Row < w.Y1 || e.Row > w.Y2 || e.Col < w.X1 || e.Col > w.X2) return {KeyEsc};
    const int32_t row = e.Row - w.Y1;
    if (e.Row == w.Y1 || e.Row == w.Y2 || e.Col == w.X1 || e.Col == w.X2 || row > R ||
        T + row - 1 > N)
      return {};
    std::vector<uint16_t> keys(static_cast<size_t>(row > S ? row - S : S - row),
                               row > S ? KeyDown : KeyUp);
    if (row == S || e.Kind == MouseKind::DoubleClick) keys.push_back(KeyReturn);
    return keys;
  }

  // In rank order: the next line after the highlighted one, wrapping, whose upper-cased initial is
  // the letter (the highlighted line itself last); 0 when none.
  int32_t NextWithInitial(uint8_t letter) const {
    const int32_t at = T + S - 1;
    std::string text;
    for (int32_t i = 1; i <= N; ++i) {
      const int32_t k = (at - 1 + i) % N + 1;
      GetLine(View, k, text);
      if (!text.empty() && UpperLetter(static_cast<uint8_t>(text[0])) == letter) return k;
    }
    return 0;
  }

  // The first line whose upper-cased initial is at or after the letter, when that initial is the
  // letter: the list's own table says which, so no line is read on the way there.
  void SearchInitial(uint8_t letter) {
    const int32_t k = View.Ranked ? NextWithInitial(letter) : InitialLine(View, letter);
    if (k >= 1 && k <= N) {
      T = k;
      S = 1;
      ShowListPage(View, R, k);
      Highlight();
    } else {
      Beep();
      GetLine(View, T + S - 1, Highlighted);
    }
  }
};

}  // namespace

void ShowListPage(LineList& list, int32_t rows, int32_t first) {
  ClearTextWindow();
  int32_t count = LineCount(list);
  std::string text;
  for (int32_t i = 0; i < rows && first + i <= count; ++i) {
    GetLine(list, first + i, text);
    WriteInWindow(text, i + 1, 2, LineAttr);
  }
}

void SelectTitle(EntryRecord& entry, const LineList& list, const WindowSpec& spec, bool& chosen) {
  if (LineListEmpty(list)) {
    ShowAnyKeyHint();
    ShowWarning("Non esistono riferimenti !");
    ClearAnyKeyHint();
    chosen = false;
    return;
  }
  // Our own copy of the header: only its cursor moves.
  LineSource source{LineCount(list), [view = list](int32_t n, std::string& text) mutable { GetLine(view, n, text); },
                    [&list](uint8_t letter) { return InitialLine(list, letter); }};
  SelectTitleFrom(entry, source, spec, chosen);
}

void SelectTitleFrom(EntryRecord& entry, const LineSource& list, const WindowSpec& spec, bool& chosen) {
  SelectPlace place;
  SelectTitleAt(entry, list, spec, place, chosen);
}

void SelectTitleAt(EntryRecord& entry, const LineSource& list, const WindowSpec& spec, SelectPlace& place,
                   bool& chosen) {
  Selection sel;
  sel.View = list;
  sel.Place = &place;
  place.Step = 0;
  sel.HiAttr = SelectionHighlightAttr();
  ShowListKeys();
  sel.N = LineCount(sel.View);
  Window* w = nullptr;
  if (!BuildWindow(w, spec) || !PushWindow(w)) {
    FailProgram(1, "cannot make the list window");
  }
  sel.R = spec.Y2 - spec.Y1 - 1;
  // The place asked for, kept inside the list and the window.
  sel.T = std::clamp<int32_t>(place.Top, 1, std::max<int32_t>(1, sel.N));
  sel.S = std::clamp<int32_t>(place.Row, 1, std::max<int32_t>(1, std::min(sel.R, sel.N - sel.T + 1)));
  ShowListPage(sel.View, sel.R, sel.T);
  sel.Highlight();

  chosen = false;
  for (bool done = false; !done;) {
    // A mouse event goes the way of the keys it stands for.
    uint16_t code = GetKeyCodeOrMouse();
    std::vector<uint16_t> keys{code};
    if (code == KeyMouse) keys = sel.MouseKeys(Console.Mouse, spec);
    for (size_t i = 0; i < keys.size() && !done; ++i) done = sel.ActOnKey(keys[i], entry, chosen);
  }
  place.Top = sel.T;
  place.Row = sel.S;
  FreeWindow(PopWindow());
  ClearListKeys();
}

void SelectReference(EntryRecord& entry, const LineList& refs, bool& chosen) {
  SelectTitle(entry, refs, Shell.Scheme.RefsWindow, chosen);
}

void SelectFromIndex(EntryRecord& entry, const LineList& index, bool& chosen) {
  SelectTitle(entry, index, Shell.Scheme.IndexWindow, chosen);
}
