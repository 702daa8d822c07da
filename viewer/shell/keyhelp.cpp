// The key lists. The names are those of the key-help lines (Up, Dn, PgUp, PgDn, Return, Esc,
// Spazio); each line is a name in the box's title colour and its words in the body colour.
#include "viewer/shell/keyhelp.h"

#include <algorithm>

#include "console/keys.h"
#include "console/window.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

// Texts are code page 437: 0x8A is "è", 0x85 "à".
const std::vector<KeyHelpLine> MenuLines = {
    {"Left, Right", "scelgono un menu della barra"},
    {"Up, Dn", "aprono il menu, scelgono una sua voce"},
    {"Home, End", "la prima e l'ultima voce"},
    {"Return", "apre il menu o esegue la voce scelta"},
    {"lettera", "la voce con quella lettera evidenziata"},
    {"Esc", "chiude il menu aperto"},
    {"F7", "cerca parole in tutta la guida"},
    {"", "(collega prima l'archivio, se occorre)"},
    {"F1", "questo elenco"},
    {"", ""},
    {"", "Tutti i tasti nel manuale: man vagapedia"},
};
const std::vector<KeyHelpLine> TextLines = {
    {"PgUp, PgDn", "pagina precedente e seguente"},
    {"Home, End", "prima e ultima pagina"},
    {"Spazio", "riferimenti della voce"},
    {"Return", "indice di tutte le voci"},
    {"Left, Right", "voce letta prima e dopo"},
    {"F7", "cerca parole in tutta la guida"},
    {"F8", "parola trovata seguente"},
    {"Shift-F8", "parola trovata precedente"},
    {"Esc", "esce"},
    {"F1", "questo elenco"},
};
const std::vector<KeyHelpLine> SelectionLines = {
    {"Up, Dn", "riga precedente e seguente"},
    {"PgUp, PgDn", "pagina precedente e seguente"},
    {"lettera", "primo titolo con quell'iniziale"},
    {"Return", "legge la voce evidenziata"},
    {"F7", "cerca parole in tutta la guida"},
    {"Esc", "chiude la finestra"},
    {"F1", "questo elenco"},
};
const std::vector<KeyHelpLine> ResultsLines = {
    {"Up, Dn", "riga precedente e seguente"},
    {"PgUp, PgDn", "pagina precedente e seguente"},
    {"lettera", "voce seguente con quell'iniziale"},
    {"Return", "legge la voce evidenziata"},
    {"Left, Right", "voce letta prima e dopo, nei risultati"},
    {"", "ritrovati con Left o Right"},
    {"F7", "nuova ricerca"},
    {"Esc", "chiude la finestra"},
    {"F1", "questo elenco"},
};

constexpr int BoxLeft = 10, BoxWidth = 60;  // the frame from column 10 to 70
constexpr int KeyCol = 3, DoesCol = 16;     // inside the box

}  // namespace

std::vector<KeyHelpLine> KeyHelpLines(KeyPlace place) {
  switch (place) {
    case KeyPlace::Menu: return MenuLines;
    case KeyPlace::Text: return TextLines;
    case KeyPlace::Selection: return SelectionLines;
    case KeyPlace::Results: return ResultsLines;
  }
  return {};
}

void ShowKeyHelp(KeyPlace place) {
  const std::vector<KeyHelpLine> lines = KeyHelpLines(place);
  const ColourScheme& s = Shell.Scheme;
  // One blank row above and below the lines, then "Esc, F1 chiude" and the frame.
  const int h = static_cast<int>(lines.size()) + 4;
  const int top = std::max(1, (s.BottomRow - h) / 2);
  OpenBox(BoxLeft, BoxWidth, static_cast<uint8_t>(top), static_cast<uint8_t>(h), KeyHelpCaption);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    WriteInWindow(lines[i].Key, row, KeyCol, s.BoxTitleAttr);
    WriteInWindow(lines[i].Does, row, DoesCol, s.BoxBodyAttr);
  }
  CenterText("Esc, F1 chiude", static_cast<uint8_t>(h - 1), static_cast<uint8_t>(BoxWidth), s.BoxBodyAttr);
  HideCursor();
  for (;;) {
    const uint16_t k = GetKeyCode();
    if (k == KeyEsc || CharOf(k) == CharEsc || k == KeyF1) break;
  }
  CloseBox();
}
