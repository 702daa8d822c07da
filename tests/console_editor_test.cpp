// The line editor: its keys, insert and overwrite, the length limit, control characters, Return's
// trimming and Esc.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/editor.h"
#include "console/keys.h"
#include "console/window.h"
#include "tests/support/headless.h"

// These tests feed scripted keys to the line editor on a headless console and check what it leaves
// behind. The string passed in is both the starting text and the result, and a separate flag tells
// whether Esc ended the edit. A table covers editing rules by outcome alone, while the later tests
// look at cells, attributes, the cursor and the pending scan code. A script has to end in Return
// or Esc for the editor to return; the drawing test leaves that out on purpose, and RunProgram
// turns the exhausted script into a result code.
class EditorTest : public HeadlessTest {};

namespace {

struct EditCase {
  const char* Name;
  std::string Start;
  int MaxLen;
  // Ends in Return or Esc in every row, so the editor returns with no key left over.
  std::vector<uint16_t> Keys;
  std::string Result;
  bool Escaped;
};

}  // namespace

TEST_F(EditorTest, KeysTable) {
  // Rows count on starting in insert mode with the cursor after the text. For "axc", Home and
  // Right put the cursor on x, one Ins switches to overwrite, and b replaces x. For "one two  ",
  // the first Ctrl-Left skips the blanks to the t and the second reaches the o of "one"; X goes in
  // there and Return trims the tail, giving "Xone two".
  const EditCase cases[] = {
      {"typing appends", "", 10, KeyCodes({"abc", KeyReturn}), "abc", false},
      {"starts at the end", "ab", 10, KeyCodes({"c", KeyReturn}), "abc", false},
      {"left inserts before", "ac", 10, KeyCodes({KeyLeft, "b", KeyReturn}), "abc", false},
      {"home", "bc", 10, KeyCodes({KeyHome, "a", KeyReturn}), "abc", false},
      {"end", "ab", 10, KeyCodes({KeyHome, KeyEnd, "c", KeyReturn}), "abc", false},
      {"right stops at the end", "ab", 10, KeyCodes({KeyRight, KeyRight, "c", KeyReturn}), "abc",
       false},
      {"left stops at the start", "b", 10, KeyCodes({KeyLeft, KeyLeft, KeyLeft, "a", KeyReturn}),
       "ab", false},
      {"backspace", "abx", 10, KeyCodes({KeyBackspace, "c", KeyReturn}), "abc", false},
      {"backspace at the start", "abc", 10, KeyCodes({KeyHome, KeyBackspace, KeyReturn}), "abc",
       false},
      {"del", "axbc", 10, KeyCodes({KeyHome, KeyRight, KeyDel, KeyReturn}), "abc", false},
      {"del at the end", "abc", 10, KeyCodes({KeyDel, KeyReturn}), "abc", false},
      {"ins toggles overwrite", "axc", 10, KeyCodes({KeyHome, KeyRight, KeyIns, "b", KeyReturn}),
       "abc", false},
      {"overwrite appends at the end", "ab", 10, KeyCodes({KeyIns, "cd", KeyReturn}), "abcd", false},
      {"ins twice inserts again", "ac", 10,
       KeyCodes({KeyLeft, KeyIns, KeyIns, "b", KeyReturn}), "abc", false},
      {"limit in insert mode", "abc", 4, KeyCodes({"de", KeyReturn}), "abcd", false},
      {"limit: insert in the middle refused", "abcd", 4, KeyCodes({KeyHome, "x", KeyReturn}),
       "abcd", false},
      {"limit: overwrite still works", "abcd", 4, KeyCodes({KeyHome, KeyIns, "x", KeyReturn}),
       "xbcd", false},
      {"start longer than the limit is cut", "abcdef", 3, KeyCodes({KeyReturn}), "abc", false},
      {"zero length", "", 0, KeyCodes({"abc", KeyReturn}), "", false},
      {"ctrl-left by word", "one two three", 20, KeyCodes({KeyCtrlLeft, "X", KeyReturn}),
       "one two Xthree", false},
      {"ctrl-left over blanks", "one two  ", 20, KeyCodes({KeyCtrlLeft, KeyCtrlLeft, "X", KeyReturn}),
       "Xone two", false},
      {"ctrl-left at the start", "ab", 20, KeyCodes({KeyHome, KeyCtrlLeft, "X", KeyReturn}), "Xab",
       false},
      {"ctrl-right by word", "one two three", 20,
       KeyCodes({KeyHome, KeyCtrlRight, "X", KeyReturn}), "one Xtwo three", false},
      {"ctrl-right to the end", "one two", 20,
       KeyCodes({KeyHome, KeyCtrlRight, KeyCtrlRight, KeyCtrlRight, "X", KeyReturn}), "one twoX",
       false},
      {"return trims blanks", "", 20, KeyCodes({"  a b  ", KeyReturn}), "a b", false},
      {"return on blanks only", "", 20, KeyCodes({"   ", KeyReturn}), "", false},
      {"esc restores", "  old ", 20, KeyCodes({"new", KeyBackspace, KeyEsc}), "  old ", true},
      {"control characters are text", "", 10, KeyCodes({KeyOfChar(1), KeyTab, KeyReturn}),
       "\x01\x09", false},
      {"other extended keys do nothing", "ab", 10, KeyCodes({KeyUp, KeyF1, KeyPgDn, "c", KeyReturn}),
       "abc", false},
  };
  for (const EditCase& c : cases) {
    Start(9);
    Backend.Keys = c.Keys;
    // The read position goes back along with the new script, or reading would resume where the
    // previous row stopped.
    Backend.NextKey = 0;
    // Starts as the opposite of the expected value, so a row passes only if the editor sets the
    // flag itself.
    bool escaped = !c.Escaped;
    std::string s = c.Start;
    int code = RunProgram([&] { EditLine("T: ", 5, 10, c.MaxLen, 0x0E, 0x1F, 0x4F, escaped, s); });
    // -1 means the call returned by itself; a script that ran dry would give HeadlessKeysExhausted
    // instead.
    EXPECT_EQ(code, -1) << c.Name;
    EXPECT_EQ(s, c.Result) << c.Name;
    EXPECT_EQ(escaped, c.Escaped) << c.Name;
    EXPECT_EQ(KeysLeft(), 0u) << c.Name;
  }
}

TEST_F(EditorTest, FieldDrawingAndCursor) {
  Keys({"ab", KeyOfChar(1), "c", KeyLeft, KeyLeft});  // the script runs dry inside the editor
  bool escaped = false;
  std::string s;
  // Hidden beforehand, so the underline checked at the end must come from the editor.
  HideCursor();
  EXPECT_EQ(RunProgram([&] { EditLine("Titolo: ", 5, 10, 6, 0x0E, 0x1F, 0x4F, escaped, s); }),
            HeadlessKeysExhausted);
  // The eight-character prompt fills columns 10 to 17, so the six-cell field runs from 18 to 23,
  // padded with blanks.
  EXPECT_SCREEN(5, 10, "Titolo: abAc  ");
  EXPECT_TRUE(AttrRun(5, 10, 8, 0x0E));
  EXPECT_TRUE(AttrRun(5, 18, 2, 0x1F));
  EXPECT_EQ(AttrAt(5, 20), 0x4F);  // Ctrl-A shown as "A" in the control attribute
  EXPECT_TRUE(AttrRun(5, 21, 3, 0x1F));
  EXPECT_EQ(AttrAt(5, 24), 0x07);  // the field is six cells
  EXPECT_EQ(Console.Screen.CursorRow, 5);
  // Four characters typed from column 18 leave the cursor at 22, and two Lefts bring it back to
  // 20.
  EXPECT_EQ(Console.Screen.CursorCol, 20);
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Underline);
}

TEST_F(EditorTest, RedrawsAfterDeletingAndRestoresTheCursorShape) {
  Keys({KeyHome, KeyDel, KeyReturn});
  bool escaped = true;
  std::string s = "xyz";
  HideCursor();
  EditLine("", 3, 1, 5, 0x0E, 0x1F, 0x4F, escaped, s);
  // Three blanks follow "yz": the cell that held z before the deletion must be cleared too.
  EXPECT_SCREEN(3, 1, "yz   ");
  EXPECT_EQ(s, "yz");
  EXPECT_FALSE(escaped);
  EXPECT_EQ(Console.Screen.Cursor, CursorShape::Hidden);
}

TEST_F(EditorTest, PendingScanCodeIsReadAsACharacter) {
  Keys({KeyEnd, KeyReturn});
  GetKey();  // leaves 4Fh ("O") pending, as a key wait before the editor would
  bool escaped = true;
  std::string s;
  EditLine("", 3, 1, 5, 0x0E, 0x1F, 0x4F, escaped, s);
  EXPECT_EQ(s, "O");
}

// The editor does not take the mouse: clicks and wheel turns are passed over, never text.
TEST_F(EditorTest, MouseEventsAreNoText) {
  Keys({"ab", Click(5, 12), DoubleClick(1, 1), WheelUp(), WheelDown(), "c", KeyReturn});
  bool escaped = true;
  std::string s;
  EditLine("", 5, 10, 20, 0x07, 0x0F, 0x84, escaped, s);
  EXPECT_FALSE(escaped);
  // The c lands right after "ab", so the events neither added text nor moved the cursor.
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(KeysLeft(), 0u);
  // A leftover scan code would be read as a character by the next key read.
  EXPECT_EQ(Console.PendingScan, -1);
}
