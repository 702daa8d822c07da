// No key and no byte of an archive can send an escape sequence to the terminal. The real viewer runs
// on a pseudo-terminal of our own over an archive whose entry lines, titles and references hold
// every byte value 0-255; every character that code page 437 has is typed into the title box, and
// the entry, the references window and the index window are shown. Everything the viewer writes is
// read from the terminal's side and checked: only well-formed control sequences (the terminal's
// own), valid UTF-8, no other C0 or C1 control character, and the glyph of every byte value shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/screen.h"
#include "engine/indexfile.h"
#include "ground/cp437.h"
#include "tests/support/mini_archive.h"
#include "tests/support/pty.h"

namespace {

std::string AllBytes(int from, int count) {
  std::string s;
  for (int b = from; b < from + count; b++) s.push_back(static_cast<char>(b));
  return s;
}

// The archive: "Zorn" holds the 256 byte values in four lines of 64 and refers to four titles
// that are those lines; the other two fallback titles are ordinary.
void WriteByteArchive() {
  InitEngine();
  MiniEntry zorn{{"Zorn"}, {}};
  std::vector<MiniEntry> entries;
  for (int k = 0; k < 4; k++) {
    std::string chunk = AllBytes(k * 64, 64);
    zorn.Lines.push_back(chunk);
    zorn.Lines.push_back("#" + chunk);
    entries.push_back({{chunk}, {"voce dei byte " + std::to_string(k), chunk}});
  }
  entries.push_back(zorn);
  entries.push_back({{"Ondessa"}, {"Ondessa"}});
  entries.push_back({{"Spazzolino da denti"}, {"Spazzolino"}});
  WriteMiniArchive(entries);
}

// What a key typed on a terminal sends for a CP437 character: its glyph as UTF-8, which the viewer
// maps back to the byte.
std::string Typed(uint8_t ch) { return Cp437AsUtf8(std::string(1, static_cast<char>(ch))); }

// Splits the output into control sequences and text; empty when it is clean, else what is wrong.
// Allowed: CSI (ESC [ parameters intermediates final), ESC ( X / ESC ) X, ESC = / ESC > / ESC 7 /
// ESC 8 / ESC M, OSC ended by BEL or ESC \; CR, LF, BS and TAB; and valid UTF-8 with no C1
// control. Text code points go to `text`.
std::string CheckStream(const std::string& out, std::u32string& text) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(out[i]); };
  for (size_t i = 0; i < out.size();) {
    uint8_t c = at(i);
    if (c == 0x1B) {
      if (i + 1 >= out.size()) return "ESC at the end";
      uint8_t d = at(i + 1);
      if (d == '[') {
        size_t j = i + 2;
        while (j < out.size() && at(j) >= 0x30 && at(j) <= 0x3F) j++;
        while (j < out.size() && at(j) >= 0x20 && at(j) <= 0x2F) j++;
        if (j >= out.size() || at(j) < 0x40 || at(j) > 0x7E) return "bad CSI at byte " + std::to_string(i);
        i = j + 1;
      } else if (d == '(' || d == ')') {
        if (i + 2 >= out.size() || !std::strchr("0AB", out[i + 2])) return "bad charset at " + std::to_string(i);
        i += 3;
      } else if (std::strchr("=>78M", d)) {
        i += 2;
      } else if (d == ']') {
        size_t j = i + 2;
        while (j < out.size() && at(j) != 0x07 && !(at(j) == 0x1B && j + 1 < out.size() && out[j + 1] == '\\')) {
          if (at(j) < 0x20) return "control inside OSC at " + std::to_string(j);
          j++;
        }
        if (j >= out.size()) return "unended OSC";
        i = j + (at(j) == 0x07 ? 1 : 2);
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ESC followed by %02X at byte %zu", d, i);
        return buf;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      if (c == '\r' || c == '\n' || c == '\b' || c == '\t') {
        i++;
        continue;
      }
      char buf[64];
      std::snprintf(buf, sizeof buf, "control byte %02X at byte %zu", c, i);
      return buf;
    }
    // UTF-8.
    int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > out.size()) return "bad UTF-8 at byte " + std::to_string(i);
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; k++) {
      if ((at(i + k) & 0xC0) != 0x80) return "bad UTF-8 at byte " + std::to_string(i);
      cp = cp << 6 | (at(i + k) & 0x3F);
    }
    if (cp >= 0x80 && cp <= 0x9F) return "C1 control at byte " + std::to_string(i);
    text.push_back(cp);
    i += len;
  }
  return "";
}

TEST(EscapeGuard, NoByteOfAKeyOrAFileReachesTheTerminalAsAControl) {
  WriteByteArchive();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  PtyRun v;
  ASSERT_TRUE(v.Start(cwd));
  v.Drain(1500);      // the splash asks the terminal what it is and waits for no answer
  v.Type("x", 300);
  v.Type("x", 300);  // the two splash screens
  v.Type("ac");      // Archivio, Collega
  v.Type("cc");      // Consulta, Consulta Vagapedia: the title box
  // Every character code page 437 has, typed into the title box 15 at a time (the type-ahead
  // buffer's size: more in one burst would be dropped), each batch abandoned with Esc; the control
  // characters but Ctrl-C, Backspace, Tab, Return, Esc.
  std::string keys;
  for (int b = 1; b < 256; b++) {
    if (b == 3 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27 || b == 127) continue;
    keys += b < 0x20 ? std::string(1, static_cast<char>(b)) : Typed(static_cast<uint8_t>(b));
  }
  for (size_t at = 0, count = 0; at < keys.size(); count++) {
    size_t end = at, chars = 0;
    while (end < keys.size() && chars < 15) {
      uint8_t c = static_cast<uint8_t>(keys[end]);
      end += c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : 3;
      chars++;
    }
    v.Type(keys.substr(at, end - at), 100);
    v.Type("\x1b", 150);
    at = end;
  }
  v.Type("Zorn\r", 300);  // the entry holding every byte value
  // One lookup in twenty first shows the network message, which counts down for ten seconds and
  // reads no key: keys typed meanwhile would pile up, and an Esc must not arrive glued to the next.
  if (v.Out.find("Messaggio") != std::string::npos) v.Drain(11000);
  v.Type(" ", 200);       // its references: the four titles of byte values
  v.Type("\x1b", 150);
  v.Type("\r", 200);      // the index window
  v.Type("\x1b", 150);
  v.Type("\x1b", 150);    // out of the entry
  v.Type("ae", 300);      // Archivio, Esci
  EXPECT_EQ(v.Wait(), 0);

  std::u32string text;
  std::string problem = CheckStream(v.Out, text);
  EXPECT_EQ(problem, "");
  // Every byte value showed as its glyph (0x00 and 0x20 are blanks).
  std::set<char32_t> seen(text.begin(), text.end());
  std::string missing;
  for (int b = 1; b < 256; b++) {
    if (b == 0x20) continue;
    if (!seen.count(Cp437Glyph(static_cast<uint8_t>(b)))) missing += " " + std::to_string(b);
  }
  EXPECT_EQ(missing, "") << "bytes whose glyph never reached the terminal";
  EXPECT_GT(v.Out.size(), 10000u);
  for (const char* shown : {"Accesso Iperonda", "Riferimenti", "Indice"}) {
    std::u32string want(shown, shown + std::strlen(shown));
    EXPECT_NE(text.find(want), std::u32string::npos) << shown << " never reached the terminal";
  }
}

// The check itself: what a raw byte of a file would look like on the way out is refused.
TEST(EscapeGuard, StreamCheckRefusesRawControls) {
  struct Case {
    std::string Out;
    bool Clean;
  } cases[] = {
      {"\x1b[1;1H\x1b[38;5;16mA\x1b(B\x1b[m\r\n\xe2\x86\x90", true},
      {"\x1b]0;title\x07text", true},
      {"text\x1b\x1c\x1d", false},         // an ESC from a file, followed by its next bytes
      {"a\x07" "b", false},                  // a bell
      {"a\x0c", false},                     // a form feed
      {"\xc2\x9b" "2J", false},              // the C1 CSI as UTF-8
      {"\x9b" "2J", false},                  // a raw byte above 127
      {"\x1b[12", false},                    // a sequence cut short
  };
  for (const Case& c : cases) {
    std::u32string text;
    EXPECT_EQ(CheckStream(c.Out, text).empty(), c.Clean) << ::testing::PrintToString(c.Out);
  }
}

}  // namespace
