// Build-time tool: turns a Hershey font in JHF form (ASCII 32-127, one glyph a record) into C++
// source defining a StrokedFont (console/graphics.h). Usage: fontgen <font.jhf> <out.cpp> <Name>.
// It never runs inside the viewer; the viewer reads no font file.
//
// JHF record: 5 characters glyph number, 3 characters pair count (the margin pair included), then
// the pairs, two characters each, coordinate = character - 'R'. The first pair is the left and
// right margin; " R" lifts the pen. A record may be wrapped over several lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
  int Left = 0, Right = 0;
  std::vector<int> Points;  // x, y pairs; PenUp in x lifts the pen
};

constexpr int PenUp = -128;
constexpr int GlyphCount = 96;  // ASCII 32 to 127

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "fontgen: %s\n", why.c_str());
  std::exit(1);
}

// The next n characters of the record, skipping line ends (records may wrap).
std::string Take(const std::string& text, size_t& pos, size_t n) {
  std::string out;
  while (out.size() < n && pos < text.size()) {
    char c = text[pos++];
    if (c != '\n' && c != '\r') out += c;
  }
  if (out.size() < n) Fail("record cut short at the end of the file");
  return out;
}

std::vector<Glyph> ReadFont(const std::string& text) {
  std::vector<Glyph> glyphs;
  size_t pos = 0;
  while (glyphs.size() < GlyphCount) {
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) pos++;
    if (pos >= text.size()) Fail("fewer than 96 glyphs");
    Take(text, pos, 5);  // glyph number, unused
    std::string count = Take(text, pos, 3);
    int pairs = std::atoi(count.c_str());
    if (pairs < 1) Fail("glyph " + std::to_string(glyphs.size() + 32) + " has no margins");
    std::string body = Take(text, pos, 2 * static_cast<size_t>(pairs));
    Glyph g;
    g.Left = body[0] - 'R';
    g.Right = body[1] - 'R';
    for (int i = 1; i < pairs; i++) {
      char a = body[2 * i], b = body[2 * i + 1];
      if (a == ' ' && b == 'R') {
        g.Points.push_back(PenUp);
        g.Points.push_back(PenUp);
        continue;
      }
      int x = a - 'R', y = b - 'R';
      if (x < -64 || x > 63 || y < -64 || y > 63) Fail("coordinate out of range");
      g.Points.push_back(x);
      g.Points.push_back(y);
    }
    glyphs.push_back(g);
  }
  return glyphs;
}

int MaxY(const Glyph& g) {
  int m = -128;
  for (size_t i = 0; i < g.Points.size(); i += 2)
    if (g.Points[i] != PenUp && g.Points[i + 1] > m) m = g.Points[i + 1];
  return m;
}

int MinY(const Glyph& g) {
  int m = 127;
  for (size_t i = 0; i < g.Points.size(); i += 2)
    if (g.Points[i] != PenUp && g.Points[i + 1] < m) m = g.Points[i + 1];
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: fontgen <font.jhf> <out.cpp> <Name>");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) Fail(std::string("cannot read ") + argv[1]);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<Glyph> glyphs = ReadFont(ss.str());

  // The triplex 'J' carries an advance of 0 in the Hershey data; give it the width of its kin.
  Glyph& j = glyphs['J' - 32];
  if (j.Right - j.Left <= 0) {
    j.Left = -8;
    j.Right = 8;
  }

  const Glyph& h = glyphs['H' - 32];
  int capTop = MinY(h), baseline = MaxY(h);
  int descender = baseline;
  for (char c : std::string("gjpqy")) descender = std::max(descender, MaxY(glyphs[c - 32]));
  int xHeight = MinY(glyphs['x' - 32]);

  std::string name = argv[3];
  std::ostringstream out;
  out << "// Generated at build time by console/fontgen.cpp from " << argv[1] << ". Do not edit.\n"
      << "#include \"console/graphics.h\"\n\nnamespace {\n\nconst int8_t Points[] = {\n";
  std::vector<size_t> first;
  size_t n = 0;
  for (const Glyph& g : glyphs) {
    first.push_back(n / 2);
    out << " ";
    for (int v : g.Points) out << " " << v << ",";
    out << "\n";
    n += g.Points.size();
  }
  out << "  0};\n\nconst StrokedGlyph Glyphs[" << GlyphCount << "] = {\n";
  for (size_t i = 0; i < glyphs.size(); i++)
    out << "  {" << glyphs[i].Left << ", " << glyphs[i].Right << ", " << first[i] << ", "
        << glyphs[i].Points.size() / 2 << "},\n";
  out << "};\n\n}  // namespace\n\n"
      << "const StrokedFont " << name << " = {\"" << name << "\", 32, " << GlyphCount
      << ", Glyphs, Points, " << capTop << ", " << xHeight << ", " << baseline << ", " << descender
      << "};\n";

  std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
  o << out.str();
  if (!o) Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
