// The line editor. The field is maxLen cells right after the prompt; the text is drawn in textAttr
// with control characters as the character 64 above in ctrlAttr, and blanks after it. The cursor
// may stand one cell past the last character. Every key redraws the field.
#include "console/editor.h"

#include "console/console.h"
#include "console/keys.h"
#include "console/paste.h"
#include "console/window.h"

namespace {

void DrawField(const std::string& text, int row, int col, int maxLen, uint8_t textAttr,
               uint8_t ctrlAttr) {
  for (int i = 0; i < maxLen; i++) {
    if (i < static_cast<int>(text.size())) {
      auto ch = static_cast<uint8_t>(text[i]);
      // Code 1 shows as 65, 'A'; the text itself keeps the 1.
      if (ch < 0x20)
        WriteAt(std::string(1, static_cast<char>(ch + 64)), row, col + i, ctrlAttr);
      else
        WriteAt(std::string(1, static_cast<char>(ch)), row, col + i, textAttr);
    } else {
      WriteAt(" ", row, col + i, textAttr);
    }
  }
}

// A row off the screen leaves the cursor where it was. The column is clamped because the cursor
// may stand one cell past a field that ends at the last column.
void PlaceCursor(int row, int col) {
  if (row < 1 || row > Console.Screen.Rows) return;
  Console.Screen.CursorRow = row;
  Console.Screen.CursorCol = col < 1 ? 1 : (col > ScreenCols ? ScreenCols : col);
}

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  // A text of blanks alone ends here; with b at npos, substr would throw.
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

void EditLine(const std::string& prompt, int row, int col, int maxLen, uint8_t promptAttr,
              uint8_t textAttr, uint8_t ctrlAttr, bool& escaped, std::string& s) {
  // A negative length, cast to size_t below, would become huge and let the whole text through.
  if (maxLen < 0) maxLen = 0;
  WriteAt(prompt, row, col, promptAttr);
  const int fieldCol = col + static_cast<int>(prompt.size());
  std::string text = s.substr(0, static_cast<size_t>(maxLen));
  int pos = static_cast<int>(text.size());
  bool insert = true;
  CursorShape shapeBefore = Console.Screen.Cursor;
  ShowLineCursor();

  while (true) {
    DrawField(text, row, fieldCol, maxLen, textAttr, ctrlAttr);
    PlaceCursor(row, fieldCol + pos);
    const int len = static_cast<int>(text.size());
    const uint16_t key = GetKeyOrPaste();
    if (key == KeyPaste) {
      InsertPaste(PastedText(), maxLen, insert, text, pos);
      continue;
    }
    const auto ch = static_cast<uint8_t>(key);
    // The character 0 announces an extended key and the next GetKey gives its scan code. It must
    // be taken in this pass, or it would be read as a typed character in the next.
    if (ch == 0) {
      switch (GetKey()) {
        case ScanLeft: if (pos > 0) pos--; break;
        case ScanRight: if (pos < len) pos++; break;
        case ScanHome: pos = 0; break;
        case ScanEnd: pos = len; break;
        case ScanIns: insert = !insert; break;
        case ScanDel: if (pos < len) text.erase(static_cast<size_t>(pos), 1); break;
        // Blanks go first, then the word: in "ab cd " the cursor moves from 6 over the blank to 5,
        // then to 3, the start of "cd".
        case ScanCtrlLeft:
          while (pos > 0 && text[pos - 1] == ' ') pos--;
          while (pos > 0 && text[pos - 1] != ' ') pos--;
          break;
        // The word goes first here, then the blanks: in "ab cd" from 0 to 2, then 3. From the last
        // word the cursor ends at len.
        case ScanCtrlRight:
          while (pos < len && text[pos] != ' ') pos++;
          while (pos < len && text[pos] == ' ') pos++;
          break;
        default: break;  // other extended keys do nothing here
      }
      continue;
    }
    if (ch == CharReturn) {
      escaped = false;
      s = TrimBlanks(text);
      break;
    }
    if (ch == CharEsc) {
      escaped = true;
      break;  // s stays as it was on entry
    }
    if (ch == CharBackspace) {
      if (pos > 0) text.erase(static_cast<size_t>(--pos), 1);
      continue;
    }
    // Overwriting at the end of the text appends, so it meets the length limit too. In a full
    // field, overwrite mode can still replace characters before the end.
    if (insert || pos == len) {
      if (len >= maxLen) continue;
      text.insert(text.begin() + pos, static_cast<char>(ch));
    } else {
      text[pos] = static_cast<char>(ch);
    }
    pos++;
  }
  // Return and Esc both leave the loop by break, so either way the caller's cursor shape comes
  // back.
  Console.Screen.Cursor = shapeBefore;
}
