// The consultation commands: look the chosen title up, show it, and go on with the title chosen in
// the viewer's selection windows until the user leaves the viewer with Esc.
#include "viewer/browser/consult.h"

#include "archive/records.h"
#include "console/editor.h"
#include "console/menu.h"
#include "console/window.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/entryview.h"
#include "viewer/browser/finder.h"
#include "viewer/browser/lookup.h"
#include "viewer/browser/select.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"
#include "viewer/shell/mainmenu.h"

namespace {

// Looks up and shows entries while the viewer hands back a chosen title.
void ReadingLoop(EntryRecord& entry, LineList& text, LineList& refs, const LineList& indexList) {
  bool again = false;
  do {
    LookUpEntry(entry, text, refs);
    ViewEntry(entry, text, refs, indexList, again);
  } while (again);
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
