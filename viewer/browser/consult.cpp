// The consultation commands: look the chosen title up, show it, and go on with the title chosen in
// the viewer's selection windows until the user leaves the viewer with Esc.
#include "viewer/browser/consult.h"

#include "archive/records.h"
#include "console/editor.h"
#include "console/menu.h"
#include "console/window.h"
#include "ground/cp437.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/entryview.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/history.h"
#include "viewer/browser/lookup.h"
#include "viewer/browser/select.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

namespace {

// Looks up and shows entries while the viewer hands back a chosen title or a step through the
// history. Every entry read is a new place of the history, on its first page, after the results
// window it was chosen in (a place too); a step looks the place's title up again (the lookup's
// network message and fallback included) and opens it on the page it was left on, or shows the
// results window again with its line highlighted, from which a step goes on.
void ReadingLoop(EntryRecord& entry, LineList& text, LineList& refs, const LineList& indexList) {
  bool fresh = true;
  int32_t first = 1;
  for (;;) {
    if (fresh && Finder.Pending && Finder.FromWindow) HistoryVisitResults(Finder.Found, Finder.Top, Finder.Row);
    Finder.FromWindow = false;
    const bool result = Finder.Pending;
    LookUpEntry(entry, text, refs);
    if (fresh && result) {
      HistoryVisitResult(entry.Title, Finder.Found, Finder.Current);
    } else if (fresh) {
      HistoryVisit(entry.Title);
    }
    ViewEnd end = ViewEntryAt(entry, text, refs, indexList, first, HistoryCanStep(-1), HistoryCanStep(+1));
    HistoryLeave(first);
    if (end == ViewEnd::Esc) return;
    fresh = end == ViewEnd::Chosen;
    first = 1;
    int step = end == ViewEnd::Back ? -1 : +1;
    HistoryPlace place;
    while (!fresh && HistoryStep(step, place)) {
      if (!place.Results) {
        entry.Title = place.Title;
        first = place.First;
        if (place.Found) {  // a search's result: shown as found, on its page
          Finder.Found = place.Found;
          Finder.Current = place.Result;
          Finder.Pending = true;
          Finder.Open = FoundOpen::Kept;
        }
        break;
      }
      int32_t top = place.Top, row = place.Row;
      const ResultsEnd r = ShowResultsAgain(place.Found, top, row, HistoryCanStep(-1), HistoryCanStep(+1), entry);
      HistoryLeaveResults(top, row);
      if (r == ResultsEnd::Esc) return;
      fresh = r == ResultsEnd::Chosen;
      step = r == ResultsEnd::Back ? -1 : +1;
    }
  }
}

// A consultation: refused before "Collega"; else the menu off and rewound, the entry chosen by
// choose (true: a title stands in the entry record), and the reading loop from it.
template <typename Choose>
void Consult(const LineList& indexList, Choose choose) {
  if (!Browser.Connected) {
    ShowWarning("Archivio Iperonda scollegato.");
    return;
  }
  EntryRecord entry;  // starts zeroed: FirstLine 0, empty title
  LineList text, refs;
  InitLineList(text);
  InitLineList(refs);
  MenuHide(MainMenu, true);
  if (choose(entry)) ReadingLoop(entry, text, refs, indexList);
  ClearLineList(refs);
  ClearLineList(text);
}

}  // namespace

void ConsultSearch(const LineList& indexList) {
  Consult(indexList, [](EntryRecord& entry) {
    ClearTextWindow();
    return FindEntry(entry);
  });
}

void RunSearch(const std::string& utf8Query, const LineList& indexList) {
  Consult(indexList, [&](EntryRecord& entry) {
    ClearTextWindow();
    return FindEntryFor(utf8Query, entry);
  });
}

void AskTitle(std::string& title) {
  const WindowSpec& pw = Shell.Scheme.PromptWindow;
  ClearTextWindow();
  OpenBox(pw.X1, pw.X2 - pw.X1, pw.Y1, pw.Y2 - pw.Y1, "Accesso Iperonda");
  title.clear();
  bool escaped = false;
  do {
    EditLine("", pw.Y1 + 1, pw.X1 + 2, TitleKeyLength, 0x00, 0x0F, 0x84, escaped, title);
    if (escaped) title.clear();
  } while (title.empty() || escaped);
  CloseBox();
  ClearTextWindow();
}

void ConsultGuide(const LineList& indexList) {
  Consult(indexList, [](EntryRecord& entry) {
    AskTitle(entry.Title);
    return true;
  });
}

void ConsultIndex(const LineList& indexList) {
  Consult(indexList, [&](EntryRecord& entry) {
    bool again = false;
    SelectFromIndex(entry, indexList, again);
    return again;
  });
}

void ConsultTitle(const std::string& title, const LineList& indexList) {
  Consult(indexList, [&](EntryRecord& entry) {
    entry.Title = title;
    if (!IsTitleInGuide(title)) {
      const std::string best = BestMatchTitle(Cp437AsUtf8(title));
      if (!best.empty()) entry.Title = best;
    }
    return true;
  });
}
