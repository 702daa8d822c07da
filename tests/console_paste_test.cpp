// Pasted text: between the bracketed paste's marks a text that takes one place in the type-ahead
// buffer, its text queued beside it; the line editor takes a paste whole, as far as its field
// goes, past the 15 keys of the type-ahead buffer and with one beep for characters lost on the
// way; every other read, the waits for a key and the menu bar drop a paste with one beep and never
// read it as keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/editor.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/paste.h"
#include "console/typeahead.h"
#include "console/window.h"
#include "tests/support/headless.h"
#include "viewer/shell/mainmenu.h"

namespace {

class PasteTest : public HeadlessTest {
 protected:
  std::string Edit(const std::string& start, int maxLen, bool& escaped) {
    std::string s = start;
    EXPECT_EQ(RunProgram([&] { EditLine("", 11, 3, maxLen, 0x00, 0x0F, 0x84, escaped, s); }), -1);
    return s;
  }
};

const std::string Sixty = "Una parola lunghissima di sessanta caratteri in un titolo...";

TEST_F(PasteTest, TheEditorTakesAPasteWhole) {
  ASSERT_EQ(Sixty.size(), 60u);
  struct Case {
    const char* Name;
    std::string Start;
    int MaxLen;
    std::vector<KeyItem> Keys;
    std::string Result;
    int Beeps;
  };
  const Case cases[] = {
      {"sixty characters, past the type-ahead's fifteen", "", 75, {Paste(Sixty), KeyReturn}, Sixty, 0},
      {"cut at the field's length", "", 10, {Paste(Sixty), KeyReturn}, "Una parola", 0},
      {"the field filled to its length, cut on a letter", "", 12, {Paste(Sixty), KeyReturn}, "Una parola l", 0},
      {"inserted where the cursor is", "Zn", 75, {KeyLeft, Paste("or"), "!", KeyReturn}, "Zor!n", 0},
      {"over the text in overwrite mode", "Zxxx", 75, {KeyHome, KeyRight, KeyIns, Paste("orn"), KeyReturn},
       "Zorn", 0},
      {"overwrite runs on past the end", "Zo", 75, {KeyHome, KeyRight, KeyIns, Paste("orn"), KeyReturn},
       "Zorn", 0},
      {"accented letters of code page 437", "", 75, {Paste("Città è là"), KeyReturn}, "Citt\x85 \x8A l\x85", 0},
      {"characters code page 437 lacks: one beep", "", 75, {Paste("€ Zorn “x” ✓"), KeyReturn}, "Zorn \"x\"", 1},
      {"typographic quotes, dashes and the ellipsis read plain", "", 75,
       {Paste("l’anno ‘a’ „b″ – — ‒ − …′"), KeyReturn}, "l'anno 'a' \"b\" - - - - ...'", 0},
      {"the non-breaking blank is code page 437's", "", 75, {Paste("a\u00A0b"), KeyReturn}, "a\xFF" "b", 0},
      {"an ellipsis at the end of a full paste is cut with it", "", 10, {Paste("Una parol…"), KeyReturn},
       "Una parol.", 0},
      {"line ends left out without a beep", "", 75, {Paste("Zorn\n"), KeyReturn}, "Zorn", 0},
      {"a tab and an escape are no keys: one beep", "", 75, {Paste("Zo\trn\x1b"), KeyReturn}, "Zorn", 1},
      {"a pasted Return does not end the edit", "", 75, {Paste("Zo\rrn"), "!", KeyReturn}, "Zorn!", 0},
      {"Esc after a paste gives the text back as it was", "Ondessa", 75, {Paste("Zorn"), KeyEsc}, "Ondessa", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(9);
    Backend.Tones.clear();
    AddKeys(Backend, c.Keys);
    bool escaped = false;
    EXPECT_EQ(Edit(c.Start, c.MaxLen, escaped), c.Result);
    EXPECT_EQ(KeysLeft(), 0u);
    EXPECT_EQ(Beeps(Backend), c.Beeps);
  }
  // The field shows the whole paste.
  Start(9);
  Keys({Paste(Sixty), KeyReturn});
  bool escaped = false;
  std::string s;
  ASSERT_EQ(RunProgram([&] {
              EditLine("", 11, 3, 75, 0x00, 0x0F, 0x84, escaped, s);
              EXPECT_SCREEN(11, 3, Sixty + std::string(15, ' '));
            }),
            -1);
}

TEST_F(PasteTest, OtherReadsDropAPasteWithOneBeep) {
  struct Case {
    const char* Name;
    uint16_t (*Read)();
    uint16_t Want;
  };
  const Case cases[] = {
      {"GetKey", [] { return static_cast<uint16_t>(GetKey()); }, 'x'},
      {"GetKeyCode", [] { return GetKeyCode(); }, KeyOfChar('x')},
      {"GetKeyOrMouse", [] { return GetKeyOrMouse(); }, 'x'},
      {"GetKeyCodeOrMouse", [] { return GetKeyCodeOrMouse(); }, KeyOfChar('x')},
      {"GetKeyOrClick", [] { return GetKeyOrClick(); }, 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(9);
    Backend.Tones.clear();
    Keys({Paste("Zorn"), "x"});
    uint16_t got = 0;
    ASSERT_EQ(RunProgram([&] { got = c.Read(); }), -1);
    EXPECT_EQ(got, c.Want);
    EXPECT_EQ(Beeps(Backend), 1);
    EXPECT_EQ(KeysLeft(), 0u);
  }
  // A wait that polls for a key: a paste alone is no key, and goes with its beep.
  Start(9);
  Backend.Tones.clear();
  Keys({Paste("Zorn"), WaitMs(1000), "x"});
  bool waiting = true, orClick = true;
  ASSERT_EQ(RunProgram([&] {
              waiting = KeyWaiting();
              orClick = KeyOrClickWaiting();
            }),
            -1);
  EXPECT_FALSE(waiting);
  EXPECT_FALSE(orClick);
  EXPECT_EQ(Beeps(Backend), 1);
  EXPECT_EQ(KeysLeft(), 1u);
}

// Where the backend rings the terminal's bell for a beep, a paste dropped rings it once, and plays
// no tone.
TEST_F(PasteTest, ADroppedPasteRingsTheBellWhereBeepsAreTheBell) {
  Start(9);
  Backend.Tones.clear();
  Backend.RingsBell = true;
  Keys({Paste("Zorn"), "x"});
  uint8_t got = 0;
  ASSERT_EQ(RunProgram([&] { got = GetKey(); }), -1);
  EXPECT_EQ(got, 'x');
  EXPECT_EQ(Backend.Bells, 1);
  EXPECT_EQ(Beeps(Backend), 0);
  Backend.RingsBell = false;
}

// "ac" typed opens "Archivio" and chooses "Collega"; pasted, it changes nothing.
TEST_F(PasteTest, APasteOnTheMenuBarChangesNothing) {
  MenuInit();
  Menu* m = nullptr;
  BuildMainMenu(m);
  ASSERT_NE(m, nullptr);
  // The screen shown when Esc is read: the bar alone, the same with the paste before it.
  TextScreen atEsc[2];
  for (int pasted = 0; pasted < 2; ++pasted) {
    Backend.Tones.clear();
    if (pasted) Keys({Paste("ac")});
    Keys({KeyEsc});
    Backend.OnPresent = [&](const TextScreen& s) { atEsc[pasted] = s; };
    uint8_t key = 0;
    int32_t code = -1;
    ASSERT_EQ(RunProgram([&] { code = MenuRun(m, key); }), -1);
    Backend.OnPresent = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(key, CharEsc);
    EXPECT_EQ(Beeps(Backend), pasted);
    MenuHide(m, false);
  }
  EXPECT_TRUE(SameScreens(atEsc[1], atEsc[0]));
  EXPECT_NE(ScreenText(atEsc[1]).find("Sistema"), std::string::npos);
  MenuDispose(m);
}

// Between the marks: the characters go to the text (line ends out, a key there lost), and the end
// mark puts one KeyPaste in the type-ahead buffer, however long the text, its text queued in step.
// A full buffer drops the paste with the burst's one beep; so does the size notice, silently.
TEST(PasteFraming, APasteIsOneTypeAheadEntryWithItsTextBeside) {
  PasteFraming f;
  TypeAhead ahead;
  BeginPaste(f);
  EXPECT_TRUE(f.Inside);
  for (char32_t c : std::u32string(U"Zorn\r\n") + std::u32string(100, U'x')) PasteCharacter(f, c);
  EXPECT_EQ(EndPaste(f, ahead, 0, false), TypeAheadResult::Kept);
  EXPECT_FALSE(f.Inside);
  BeginPaste(f);
  PasteCharacter(f, U'a');
  PasteKeyInside(f);
  PasteCharacter(f, U'\u2019');
  EXPECT_EQ(EndPaste(f, ahead, 0, false), TypeAheadResult::Kept);
  EXPECT_EQ(ahead.Count, 2);
  uint16_t key = 0;
  ASSERT_TRUE(TypeAheadTake(ahead, key));
  EXPECT_EQ(key, KeyPaste);
  PasteText p = TakeQueuedPaste(f);
  EXPECT_EQ(p.Text, "Zorn" + std::string(100, 'x'));
  EXPECT_FALSE(p.Lost);
  p = TakeQueuedPaste(f);
  EXPECT_EQ(p.Text, "a'");
  EXPECT_TRUE(p.Lost);
  EXPECT_EQ(TakeQueuedPaste(f).Text, "");

  // The size notice up: the paste goes, as every key then does.
  BeginPaste(f);
  PasteCharacter(f, U'a');
  EXPECT_EQ(EndPaste(f, ahead, 0, true), TypeAheadResult::Dropped);
  EXPECT_TRUE(f.Queued.empty());
  // A full buffer: dropped, one beep a burst.
  TypeAheadFlush(ahead);
  for (int i = 0; i < TypeAheadKeys; i++) TypeAheadAdd(ahead, KeySpace, 0);
  const TypeAheadResult want[] = {TypeAheadResult::DroppedBeep, TypeAheadResult::Dropped};
  for (TypeAheadResult w : want) {
    BeginPaste(f);
    PasteCharacter(f, U'a');
    EXPECT_EQ(EndPaste(f, ahead, 1000, false), w);
  }
  EXPECT_TRUE(f.Queued.empty());
}

// Text stops at PasteMaxText bytes, a typographic ellipsis cut with it.
TEST(PasteFraming, TextStopsAtTheLongestField) {
  PasteText p;
  for (size_t i = 0; i + 2 < PasteMaxText; i++) PasteAppend(p, U'x');
  PasteAppend(p, U'\u2026');
  PasteAppend(p, U'y');
  EXPECT_EQ(p.Text, std::string(PasteMaxText - 2, 'x') + "..");
  EXPECT_FALSE(p.Lost);
}

}  // namespace
