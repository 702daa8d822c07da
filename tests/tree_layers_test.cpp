// The layer check cannot be fooled: in a scratch copy of the source tree, a wrong-way include in
// either form, at any depth, a relative include, an include of a header outside another layer's
// face, a folder that layers.txt does not name and a source where no layer is must each fail
// tests/check-layers, and a link line that the graph does
// not allow must fail the build's configuration. A new layer is two lines of layers.txt: the
// layer and its face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/tmux.h"

namespace {

// A fresh copy of the source tree in the current folder, without hidden folders and build trees;
// its absolute path.
std::string ScratchTree() {
  const std::string dir = CurrentDir() + "/tree";
  std::string out;
  int code = Shell("rm -rf " + ShellQuote(dir) + " && mkdir " + ShellQuote(dir) + " && cd " +
                       ShellQuote(VAGA_SOURCE_DIR) + " && for e in *; do [ -e \"$e/CMakeCache.txt\" ] || " +
                       "cp -R \"$e\" " + ShellQuote(dir) + "/ || exit 1; done",
                   &out);
  EXPECT_EQ(code, 0) << out;
  return dir;
}

struct Planted {
  const char* What;
  const char* Plant;                      // shell commands run in the scratch tree
  int Code;                               // check-layers' exit code
  std::vector<std::string> Lines;  // lines of its output: each whole, or its beginning when it ends in a blank
};

TEST(LayerCheck, FailsOnEveryPlantedFault) {
  const Planted cases[] = {
      {"the tree as it is", "true", 0, {"Every include follows the layers."}},
      {"an angle-bracket include the wrong way", "echo '#include <console/screen.h>' >> engine/table.h", 1,
       {"engine/table.h:LAST: engine may not include <console/screen.h> (it stands on: "}},
      {"a quoted include the wrong way, two folders deep",
       "echo '  #  include \"viewer/browser/connect.h\"' >> viewer/shell/boxes.h", 1,
       {"viewer/shell/boxes.h:LAST: viewer/shell may not include \"viewer/browser/connect.h\" (it stands on: "}},
      {"a relative include", "echo '#include \"../engine/table.h\"' >> archive/records.cpp", 1,
       {"archive/records.cpp:LAST: \"../engine/table.h\" reaches across folders by a relative path"}},
      {"an include without its folder", "echo '#include \"records.h\"' >> archive/records.cpp", 1,
       {"archive/records.cpp:LAST: \"records.h\" names no folder: write it from the source tree's top"}},
      {"a new folder with a source", "mkdir viewer/extras && echo '#include \"console/screen.h\"' > viewer/extras/x.cpp",
       1, {"viewer/extras/: a folder that layers.txt does not name (a new layer is one line there)"}},
      {"new empty folders deep inside a layer", "mkdir -p viewer/shell/deep/er", 1,
       {"viewer/shell/deep/: a folder that layers.txt does not name (a new layer is one line there)",
        "viewer/shell/deep/er/: a folder that layers.txt does not name (a new layer is one line there)"}},
      {"a source in a folder without sources", "echo '' > data/x.cpp", 1,
       {"data/x.cpp: C++ source in data/, which is no layer"}},
      {"a source at the top", "echo '' > x.cpp", 1, {"x.cpp: C++ source in ./, which is no layer"}},
      {"a layer folder gone", "rm -r dump", 1, {"layers.txt names dump/, which is not in the tree"}},
      {"a new layer, its line and its face's in layers.txt",
       "mkdir viewer/extras && echo '#include \"viewer/shell/boxes.h\"' > viewer/extras/x.cpp && touch viewer/extras/x.h && "
       "echo 'layer viewer/extras extras viewer/shell console ground' >> layers.txt && "
       "echo 'face viewer/extras x.h' >> layers.txt",
       0, {"Every include follows the layers."}},
      {"the new layer including what it does not stand on",
       "mkdir viewer/extras && echo '#include <viewer/browser/connect.h>' > viewer/extras/x.cpp && touch viewer/extras/x.h && "
       "echo 'layer viewer/extras extras viewer/shell console ground' >> layers.txt && "
       "echo 'face viewer/extras x.h' >> layers.txt",
       1, {"viewer/extras/x.cpp:1: viewer/extras may not include <viewer/browser/connect.h> (it stands on: "
           "viewer/extras viewer/shell console ground)"}},
      {"another layer's own header, outside its face", "echo '#include \"console/typeahead.h\"' >> viewer/shell/boxes.cpp", 1,
       {"viewer/shell/boxes.cpp:LAST: \"console/typeahead.h\" is not in the face of console (layers.txt: face console)"}},
      {"the engine's parts from the viewer", "echo '#include <engine/btree.h>' >> viewer/browser/lookup.cpp", 1,
       {"viewer/browser/lookup.cpp:LAST: <engine/btree.h> is not in the face of engine (layers.txt: face engine)"}},
      {"a face header that needs a header of its own layer's outside the face",
       "echo '#include \"console/typeahead.h\"' >> console/window.h", 1,
       {"console/window.h:LAST: a face header includes \"console/typeahead.h\", which is not in the face of console"}},
      {"the dump, which inspects the engine's files", "echo '#include \"engine/btree.h\"' >> dump/html.cpp", 0,
       {"Every include follows the layers."}},
      {"a layer without a face", "sed -i '/^face  *archive /d' layers.txt", 2,
       {"layers.txt: the layer archive has no face (a face line names its headers)"}},
      {"a face naming a header that is not there", "sed -i 's/^face  *archive .*/& gone.h/' layers.txt", 1,
       {"layers.txt:LINE: the face names archive/gone.h, which is not in the tree"}},
      {"a part of the search behind its face", "echo '#include \"search/index.h\"' >> dump/html.cpp", 1,
       {"dump/html.cpp:LAST: \"search/index.h\" is not in the face of search (layers.txt: face search)"}},
      // Headers of the system and of libraries in angle brackets are not the tree's.
      {"system and library headers", "echo '#include <sys/stat.h>' >> engine/table.h && "
       "echo '#include <gtest/gtest.h>' >> engine/table.h", 0, {"Every include follows the layers."}},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string tree = ScratchTree();
    std::string out;
    ASSERT_EQ(Shell("cd " + ShellQuote(tree) + " && " + c.Plant, &out), 0) << out;
    EXPECT_EQ(Shell("sh " + ShellQuote(tree + "/tests/check-layers") + " " + ShellQuote(tree), &out), c.Code)
        << out;
    for (std::string want : c.Lines) {
      // LAST stands for the number of the planted file's last line.
      // LINE stands for the number of the archive's face line in layers.txt.
      if (size_t line = want.find(":LINE:"); line != std::string::npos) {
        std::string number;
        Shell("grep -n '^face  *archive ' " + ShellQuote(tree + "/layers.txt") + " | cut -d: -f1", &number);
        want.replace(line, 6, ":" + std::to_string(std::stoi(number)) + ":");
      }
      size_t at = want.find(":LAST:");
      if (at != std::string::npos) {
        std::string count;
        Shell("wc -l < " + ShellQuote(tree + "/" + want.substr(0, at)), &count);
        want.replace(at, 6, ":" + std::to_string(std::stoi(count)) + ":");
      }
      const bool whole = want.back() != ' ';
      EXPECT_NE(("\n" + out).find("\n" + want + (whole ? "\n" : "")), std::string::npos) << want << "\nin:\n" << out;
    }
  }
}

// The build reads the same graph: a link line that it does not allow, or a target of no layer,
// stops the configuration.
TEST(LayerCheck, TheBuildHoldsTheLinkLinesToTheGraph) {
  struct Case {
    const char* What;
    const char* Plant;
    const char* Message;  // words of CMake's message, which it wraps at will
  } cases[] = {
      {"the engine linking the console", "echo 'target_link_libraries(engine PRIVATE console)' >> engine/CMakeLists.txt",
       "engine (engine) links console (console), but layers.txt has engine stand on: ground"},
      {"a target of no layer", "echo 'add_library(extra STATIC table.cpp)' >> engine/CMakeLists.txt",
       "engine/CMakeLists.txt makes extra, which layers.txt gives no layer"},
      {"a layer's target that is not made", "sed -i 's/^\\(layer  *engine  *[^ ]*\\)/\\1,pager/' layers.txt",
       "layers.txt: the layer engine names pager, which the build does not make"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string tree = ScratchTree();
    std::string out;
    ASSERT_EQ(Shell("cd " + ShellQuote(tree) + " && " + c.Plant, &out), 0) << out;
    EXPECT_NE(Shell(std::string(VAGA_CMAKE) + " -S " + ShellQuote(tree) + " -B " + ShellQuote(tree + "-build") +
                        " -DVAGA_TESTS=OFF",
                    &out),
              0);
    // CMake breaks its messages into lines: compare with the blanks squeezed.
    std::string flat;
    for (char ch : out) {
      if (ch == '\n' || ch == ' ') {
        if (!flat.empty() && flat.back() != ' ') flat += ' ';
      } else {
        flat += ch;
      }
    }
    EXPECT_NE(flat.find(c.Message), std::string::npos) << out;
    Shell("rm -rf " + ShellQuote(tree + "-build"));
  }
}

}  // namespace
