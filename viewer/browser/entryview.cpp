// The entry viewer. P, the text line on the first row, starts at 1 and moves by R (the rows inside
// the text window), so it is always 1 plus a multiple of R; it is 32-bit like the list's numbers.
#include "viewer/browser/entryview.h"

#include "console/format.h"
#include "console/keys.h"
#include "console/system.h"
#include "console/window.h"
#include "ground/program.h"
#include "viewer/browser/select.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

int32_t PageNumberOf(int32_t firstLine, int32_t r) {
  // Unsigned arithmetic wraps where signed would be undefined; the result is read back as signed.
  uint32_t n = static_cast<uint32_t>(firstLine) * 10000u + static_cast<uint32_t>(r);
  return static_cast<int32_t>(n);
}

std::string PageTitle(int32_t pageNumber) { return " Pag." + LongToText(pageNumber) + " "; }

void ViewEntry(EntryRecord& entry, const LineList& text, const LineList& refs,
               const LineList& index, bool& again) {
  LineList view = text;
  ClearTextWindow();
  ShowReadKeys();
  // The text window of the layout, captioned with the page number.
  WindowSpec spec = Shell.Scheme.TextWindow;
  spec.Caption = PageTitle(PageNumberOf(entry.FirstLine, Random(10000)));
  Window* w = nullptr;
  if (!BuildWindow(w, spec) || !PushWindow(w)) {
    FailProgram(1, "cannot make the text window of the entry");
  }
  int32_t rows = spec.Y2 - spec.Y1 - 1;
  int32_t first = 1;
  ShowListPage(view, rows, first);
  again = false;
  for (;;) {
    uint16_t code = GetKeyCode();
    uint8_t ch = CharOf(code);
    if (ch == 0) {
      uint8_t scan = ScanOf(code);
      if (scan == ScanPgDn) {
        if (first + rows <= LineCount(view)) {
          first += rows;
          ShowListPage(view, rows, first);
        } else {
          Beep();
        }
      } else if (scan == ScanPgUp) {
        if (first > 1) {
          first -= rows;
          ShowListPage(view, rows, first);
        } else {
          Beep();
        }
      }
      continue;  // other extended keys do nothing
    }
    if (ch == CharEsc) {
      again = false;
      break;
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
    if (again) break;
  }
  FreeWindow(PopWindow());
  ClearReadKeys();
}
