// Fuzz harness: the line editor of the viewer's boxes fed pastes among keys. The input:
//   byte 0        the field's length, 1 to 75 (taken modulo 75, plus 1)
//   then          0 and a scan code: an extended key; 1, a length n (its top bit: characters were
//                 lost on the way) and n bytes: a paste of those bytes (code page 437); 2: Esc;
//                 3: nothing (Ctrl-C would end the program); any other byte: that character's key
// Return follows the input. The editor must return with the window stack and the text window as
// before, and, as Return leaves it, a text no longer than the field, without blanks at either end,
// every character of it typed or pasted: a paste is never read as keys.
#include <cstdint>
#include <string>

#include "console/backend_headless.h"
#include "console/console.h"
#include "console/editor.h"
#include "console/keys.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (EnterScratchDirectory("paste"), true);
  (void)ready;
  if (size < 1) return 0;
  BeginRun();
  HeadlessBackend backend;
  const int maxLen = data[0] % 75 + 1;
  bool seen[256] = {};  // the characters that came in, typed or pasted
  bool escaped = false;
  for (size_t i = 1; i < size; i++) {
    uint8_t b = data[i];
    if (b == 0) {
      if (++i < size) backend.Keys.push_back(static_cast<uint16_t>(data[i] << 8));
    } else if (b == 1) {
      if (++i >= size) break;
      size_t n = data[i] & 0x7F;
      PasteText p;
      p.Lost = (data[i] & 0x80) != 0;
      for (size_t k = 0; k < n && i + 1 < size; k++) p.Text.push_back(static_cast<char>(data[++i]));
      for (unsigned char c : p.Text) seen[c] = true;
      backend.Keys.push_back(KeyPaste);
      backend.Pastes.push_back(p);
    } else if (b == 2) {
      backend.Keys.push_back(KeyEsc);
    } else if (b == 3) {
      continue;  // Ctrl-C ends the program, as it must; the harness leaves it out
    } else {
      seen[b] = true;
      backend.Keys.push_back(KeyOfChar(b));
    }
  }
  backend.Keys.push_back(KeyReturn);
  std::string text = "inizio";
  for (unsigned char c : text) seen[c] = true;
  FuzzOutcome end = RunUntilEnd([&] {
    InitConsole(&backend);
    const size_t depth = Console.Windows.size();
    const TextWindowRect win = Console.TextWin;
    EditLine("", 11, 3, maxLen, 0x00, 0x0F, 0x84, escaped, text);
    if (Console.Windows.size() != depth) Finding("the editor changed the window stack");
    const TextWindowRect& w = Console.TextWin;
    if (w.X1 != win.X1 || w.Y1 != win.Y1 || w.X2 != win.X2 || w.Y2 != win.Y2) Finding("the editor changed the text window");
  });
  // An Esc in the input leaves the editor there; the keys after it are never read.
  if (end.Ended) Finding("the editor ended the program with code " + std::to_string(end.Code));
  if (!escaped) {
    if (static_cast<int>(text.size()) > maxLen) Finding("the text is longer than its field");
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) Finding("the text keeps a blank at an end");
  }
  for (unsigned char c : text)
    if (!seen[c]) Finding("the text holds a character that was neither typed nor pasted: " + std::to_string(c));
  BeginRun();
  return 0;
}
