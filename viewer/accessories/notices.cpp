// The fixed notices: each shows its key hint (when it waits for a key), opens its box relative to
// the layout's middle row, writes its centred lines in the box body colour, waits as it must and
// closes what it opened in reverse order. Texts are code page 437 bytes.
#include "viewer/accessories/notices.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "console/format.h"
#include "console/keys.h"
#include "console/system.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

struct NoticeLine {
  uint8_t Row;
  const char* Text;
};

uint8_t MiddleRow() { return Shell.Scheme.BottomRow / 2; }

void WriteLines(std::initializer_list<NoticeLine> lines, uint8_t width) {
  for (const NoticeLine& l : lines) CenterText(l.Text, l.Row, width, Shell.Scheme.BoxBodyAttr);
}

// The about box's joke figure: the 16-bit remainder of r1 * 50000 plus r2 * 90000.
int32_t JokePageCount() {
  uint32_t r1 = static_cast<uint32_t>(Random(500));
  uint32_t r2 = static_cast<uint32_t>(Random(100));
  uint32_t a = (r1 * 50000u) & 0xFFFFu;
  uint32_t b = r2 * 90000u;
  return static_cast<int32_t>(a + b);
}

// Up from 500 Hz to 2000 Hz and back down, one step a millisecond.
void SirenSweep() {
  for (int f = 500; f <= 2000; ++f) {
    PauseMs(1);
    ToneOn(f);
  }
  for (int f = 2000; f >= 500; --f) {
    PauseMs(1);
    ToneOn(f);
  }
}

}  // namespace

void ShowAbout(bool connected) {
  ShowAnyKeyHint();
  OpenBox(10, 60, MiddleRow() - 1, 7, " Informazioni sulla Vagapedia ");
  WriteLines({{2, "Vagapedia 1.0"},
              {3, "Realizzato dalla Redazione Iperonda, senza garanzie."}},
             60);
  if (connected) {
    std::string line = "Pagine presenti nell'archivio Iperonda: " + LongToText(JokePageCount());
    CenterText(line, 5, 60, Shell.Scheme.BoxBodyAttr);
  } else {
    CenterText("Archivio Iperonda ancora scollegato", 5, 60, Shell.Scheme.BoxBodyAttr);
  }
  WaitAnyKey();
  CloseBox();
  ClearAnyKeyHint();
}

void ShowHelp() {
  ShowAnyKeyHint();
  OpenBox(10, 60, MiddleRow() - 1, 7, " Aiuto sulla Vagapedia ");
  WriteLines({{2, "Il Programma \x8A completamente documentato."},
              {4, "Se nonostante tutto non siete capaci ad usarlo,"},
              {5, "sparatevi pure."}},
             60);
  WaitAnyKey();
  CloseBox();
  ClearAnyKeyHint();
}

void ShowDoNotChoose() {
  ShowAnyKeyHint();
  OpenBox(10, 60, MiddleRow() - 1, 4, "");
  WriteLines({{2, "Prego, non selezionate pi\x97 questa voce."}}, 60);
  WaitAnyKey();
  CloseBox();
  ClearAnyKeyHint();
}

void ShowConfiguration() {
  ShowAnyKeyHint();
  OpenBox(8, 65, 10, 11, " Configurazione ");
  Beep();
  WriteLines({{2, "ERRORE DI SISTEMA !!!"},
              {4, "Questo tipo di calcolatore non ammette"},
              {5, "alcuna procedura di configurazione."},
              {6, "Rivolgersi al proprio rivenditore per"},
              {7, "l'acquisto di un computer ultimo modello."},
              {9, "Comunque c'\x8A l'autoconfigurazione (se funziona)."}},
             66);
  WaitAnyKey();
  CloseBox();
  ClearAnyKeyHint();
}

void ShowBoss() {
  ShowAnyKeyHint();
  OpenBox(16, 48, MiddleRow() - 4, 9, " Hide... ");
  WriteLines({{2, "Non siamo disposti ad aiutare coloro"},
              {3, "che, come noi, durante le ore di"},
              {4, "lavoro pensano a divertirsi."},
              {6, "Speriamo che la lettera di licenziamento"},
              {7, "sia gi\x85 in viaggio."}},
             48);
  // A key (or a click) is noticed only after a full sweep; WaitAnyKey then takes it.
  do {
    SirenSweep();
  } while (!KeyOrClickWaiting());
  ToneOff();
  WaitAnyKey();
  CloseBox();
  ClearAnyKeyHint();
}

void ShowNetworkMessage() {
  OpenBox(8, 64, MiddleRow() - 1, 8, " Messaggio Iperonda ");
  WriteLines({{2, "Attendere, prego."},
              {4, "Stiamo aggiornando le voci nella rete Iperonda."},
              {5, "Questa voce \x8A sottoposta a revisione."}},
             64);
  for (int32_t n = 10; n >= 1; --n) {
    CenterText("Il sistema si metter\x85 in contatto con voi tra " + LongToText(n) + " secondi. ", 6,
               64, Shell.Scheme.BoxBodyAttr);
    PauseMs(1000);
  }
  CloseBox();
}
