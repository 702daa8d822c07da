// The plain build of a harness: replays every file named on the command line, and every file of
// every directory named there, through LLVMFuzzerTestOneInput, in name order, and prints how many
// ran. The replay passes only when every input ran to its end: a program end inside an input
// (EndProgram, a fatal report, std::exit, whatever its exit code) fails it, as the exit guard of
// the test programs does. With --expect N first, the inputs found must number exactly N.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// While inputs are replayed, the input in progress and how many ran before it.
struct ReplayState {
  bool Running = false;
  size_t Done = 0, Total = 0;
  std::string Current;
};
ReplayState Replay;

void FailAnExitInsideTheReplay() {
  if (!Replay.Running) return;
  std::fprintf(stderr, "\nThe replay ended inside input %s after %zu of %zu inputs: the program under test exited.\n",
               Replay.Current.c_str(), Replay.Done, Replay.Total);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(FailAnExitInsideTheReplay);
  long expected = -1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--expect") == 0) {
    expected = std::strtol(argv[2], nullptr, 10);
    first = 3;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = first; i < argc; i++) {
    std::filesystem::path p = std::filesystem::absolute(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  if (expected >= 0 && inputs.size() != static_cast<size_t>(expected)) {
    std::fprintf(stderr, "the corpus holds %zu inputs, %ld expected (build again after adding inputs)\n",
                 inputs.size(), expected);
    return 1;
  }
  Replay.Total = inputs.size();
  Replay.Running = true;
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Replay.Current = p.filename().string();
    std::fprintf(stderr, "replay %s (%zu bytes)\n", Replay.Current.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Replay.Done++;
  }
  Replay.Running = false;
  std::fprintf(stderr, "replayed %zu inputs\n", Replay.Done);
  return Replay.Done == Replay.Total ? 0 : 1;
}
