// The paste never enters the type-ahead buffer key by key: a burst of its characters would fill
// the 15 places and read as commands. Its text travels beside its one KeyPaste instead.
#include "console/paste.h"

#include <cstdio>
#include <utility>

#include "console/keys.h"
#include "ground/cp437.h"

namespace {

// The paste a read returned last.
PasteText LastRead;

}  // namespace

void StartPasteMode(PasteFraming& f) {
  std::fputs(PasteModeOnBytes, stdout);
  std::fflush(stdout);
  f.ModeOn = true;
}

void StopPasteMode(PasteFraming& f) {
  if (f.ModeOn) {
    std::fputs(PasteModeOffBytes, stdout);
    std::fflush(stdout);
  }
  f.ModeOn = false;
}

// Starting over also clears Lost, so a paste whose end mark never came leaves nothing behind for
// the next one.
void BeginPaste(PasteFraming& f) {
  f.Inside = true;
  f.Pasting = PasteText{};
}

void PasteCharacter(PasteFraming& f, char32_t cp) { PasteAppend(f.Pasting, cp); }

void PasteKeyInside(PasteFraming& f) { f.Pasting.Lost = true; }

TypeAheadResult EndPaste(PasteFraming& f, TypeAhead& ahead, int64_t nowMs, bool dropped) {
  f.Inside = false;
  if (dropped) return TypeAheadResult::Dropped;
  TypeAheadResult kept = TypeAheadAdd(ahead, KeyPaste, nowMs);
  // The text is queued only when its KeyPaste got a place; otherwise each later KeyPaste would be
  // handed the text of an earlier paste.
  if (kept == TypeAheadResult::Kept) f.Queued.push_back(std::move(f.Pasting));
  f.Pasting = PasteText{};
  return kept;
}

PasteText TakeQueuedPaste(PasteFraming& f) {
  if (f.Queued.empty()) return {};
  PasteText p = std::move(f.Queued.front());
  f.Queued.pop_front();
  return p;
}

void PasteAppend(PasteText& p, char32_t cp) {
  if (cp == '\n' || cp == '\r') return;
  // This comes before the code page lookup, so these characters never count as lost; an expansion
  // of several characters may be cut partway at PasteMaxText.
  if (const char* plain = TypographicPlain(cp)) {
    for (const char* c = plain; *c && p.Text.size() < PasteMaxText; c++) p.Text += *c;
    return;
  }
  uint8_t ch = 0;
  if (cp < CharSpace || cp == CharDelete || !Cp437FromUnicode(cp, ch)) {
    p.Lost = true;
    return;
  }
  if (p.Text.size() < PasteMaxText) p.Text += static_cast<char>(ch);
}

const PasteText& PastedText() { return LastRead; }

void KeepPasteRead(PasteText p) { LastRead = std::move(p); }

void PasteBeep() {
  if (!BeepAsBell()) ToneOn(440);
  PauseMs(10);
  ToneOff();
}

void DropPaste(Backend& out) {
  // The text is taken only to be discarded: left waiting, it would be handed out for the next
  // KeyPaste.
  out.TakePaste();
  PasteBeep();
}

// Requires pos between 0 and the text's length. Overwriting turns into appending at the end of the
// text: with maxLen 5, "abc", pos 1 and insert false, pasting "WXYZQ" replaces b and c, appends Y
// and Z, then stops at Q, giving "aWXYZ" and pos 5.
void InsertPaste(const PasteText& paste, int maxLen, bool insert, std::string& text, int& pos) {
  for (char c : paste.Text) {
    if (insert || pos == static_cast<int>(text.size())) {
      if (static_cast<int>(text.size()) >= maxLen) break;
      text.insert(text.begin() + pos, c);
    } else {
      text[static_cast<size_t>(pos)] = c;
    }
    pos++;
  }
  if (paste.Lost) PasteBeep();
}
