// Fuzz harness: the HTML export of an arbitrary guide, parsed back. The input's first byte picks
// the guide: even, the rest is a source text that the builder turns into a sound archive whose
// titles and lines are the fuzzer's; odd, the rest is the three files as the archive harness
// reads them (two 4-byte lengths, VAGA.STR, VAGA.DAT, the rest VAGA.IDX). The export must return
// (written, or refused with a reason), and every page it wrote from the guide (every .html file
// but the fixed search.html) must parse back: each "<" opens a tag of the writer's own (a known
// name, attributes quoted, no "<" or unescaped quote inside), each "&" begins an entity, and no
// text holds a quote or ">"; the script files of the search's index hold no "<". So no title or text can open a tag, end an attribute or run a
// script of its own.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "archive/records.h"
#include "builder/convert.h"
#include "builder/output.h"
#include "dump/html.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint32_t Le32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

const std::set<std::string>& Tags() {
  static const std::set<std::string> tags = {"html", "head", "meta", "title", "link", "body", "main", "h1",
                                             "h2", "ul", "ol", "li", "a", "section", "p", "pre", "nav",
                                             "span", "script", "input", "form", "button", "header"};
  return tags;
}

// Length of the entity at s[at] ("&amp;", "&#233;", "&#x1F;"), 0 when none begins there.
size_t EntityAt(const std::string& s, size_t at) {
  size_t end = s.find(';', at);
  if (end == std::string::npos || end - at > 10 || end == at + 1) return 0;
  std::string body = s.substr(at + 1, end - at - 1);
  static const std::set<std::string> named = {"amp", "lt", "gt", "quot", "apos", "nbsp"};
  if (named.count(body)) return end - at + 1;
  if (body[0] != '#') return 0;
  bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
  std::string digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return 0;
  return end - at + 1;
}

// The first fault of the page, or "".
std::string PageFault(const std::string& page) {
  size_t i = 0;
  while (i < page.size()) {
    char c = page[i];
    if (c == '&') {
      size_t n = EntityAt(page, i);
      if (n == 0) return "an \"&\" that begins no entity at byte " + std::to_string(i);
      i += n;
    } else if (c == '"' || c == '>') {
      return std::string("a \"") + c + "\" in text at byte " + std::to_string(i);
    } else if (c == '<') {
      size_t at = i + 1;
      if (page.compare(at, 8, "!DOCTYPE") == 0) {
        i = page.find('>', at);
        if (i == std::string::npos) return "an unended doctype";
        i++;
        continue;
      }
      if (at < page.size() && page[at] == '/') at++;
      size_t name = at;
      while (at < page.size() && ((page[at] >= 'a' && page[at] <= 'z') || (page[at] >= '0' && page[at] <= '9'))) at++;
      if (!Tags().count(page.substr(name, at - name)))
        return "a tag \"" + page.substr(name, at - name) + "\" the writer does not write, at byte " + std::to_string(i);
      // Attributes: name, or name="value" with entities only.
      while (at < page.size() && page[at] != '>') {
        if (page[at] == ' ' || page[at] == '/') {
          at++;
          continue;
        }
        size_t attr = at;
        while (at < page.size() && (std::isalnum(static_cast<unsigned char>(page[at])) || page[at] == '-')) at++;
        if (at == attr) return "a stray character in a tag at byte " + std::to_string(at);
        if (at < page.size() && page[at] == '=') {
          if (++at >= page.size() || page[at] != '"') return "an unquoted attribute at byte " + std::to_string(at);
          at++;
          while (at < page.size() && page[at] != '"') {
            if (page[at] == '<' || page[at] == '>') return "a \"<\" or \">\" in an attribute at byte " + std::to_string(at);
            if (page[at] == '&') {
              size_t n = EntityAt(page, at);
              if (n == 0) return "an \"&\" that begins no entity in an attribute at byte " + std::to_string(at);
              at += n;
            } else {
              at++;
            }
          }
          if (at >= page.size()) return "an unended attribute";
          at++;
        }
      }
      if (at >= page.size()) return "an unended tag";
      i = at + 1;
    } else {
      i++;
    }
  }
  return "";
}

void CheckSite(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    std::string path = e.path().string();
    std::string name = e.path().filename().string();
    if (e.path().extension() == ".js" && name != "search.js" && FileBytes(path).find('<') != std::string::npos)
      Finding(path + " holds a \"<\"");
    if (name == "search.html" || e.path().extension() != ".html") continue;
    std::string fault = PageFault(FileBytes(path));
    if (!fault.empty()) Finding(path + ": " + fault);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (EnterScratchDirectory("html"), true);
  (void)ready;
  if (size < 1) return 0;
  BeginRun();
  std::error_code ec;
  std::filesystem::remove_all("site", ec);
  for (const char* f : {LineFileName, DataFileName, IndexFileName, "VAGA.FTS"}) RemoveFile(f);
  const uint8_t* p = data + 1;
  size_t left = size - 1;
  if ((data[0] & 1) == 0) {
    WriteFileBytes("VAGA.TXT", p, left);
    std::string console, errors;
    BuilderOutput.Capture = &console;
    BuilderOutput.ErrorCapture = &errors;
    FuzzOutcome built = RunUntilEnd([] {
      Builder.SearchIndex = false;
      RunBuilder();
    });
    BuilderOutput = BuilderOutputState{};
    BeginRun();
    if (built.Ended) return 0;  // a source the builder refuses: no guide to export
  } else {
    if (left < 8) return 0;
    size_t rest = left - 8;
    size_t strLen = Le32At(p) % (rest + 1);
    rest -= strLen;
    size_t datLen = Le32At(p + 4) % (rest + 1);
    rest -= datLen;
    WriteFileBytes(LineFileName, p + 8, strLen);
    WriteFileBytes(DataFileName, p + 8 + strLen, datLen);
    WriteFileBytes(IndexFileName, p + 8 + strLen + datLen, rest);
  }
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) Finding("cannot open the scratch folder");
  HtmlResult r;
  std::string why;
  bool written = false;
  FuzzOutcome end = RunUntilEnd([&] { written = ExportHtml(here, "site", HtmlOptions{}, r, why); });
  close(here);
  BeginRun();
  if (end.Ended) Finding("the export ended the program with code " + std::to_string(end.Code));
  if (FileExists(ErrorFileName)) Finding("the export wrote a fatal error report");
  if (!written && why.empty()) Finding("the export failed without a reason");
  CheckSite("site");
  return 0;
}
