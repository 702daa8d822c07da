// Large inputs: a source of a million titles builds with memory that stays flat (the builder's peak
// resident size against that of a small build), an entry of 30,000 lines (and 30,000 references)
// pages and lists in the viewer without delay, and a 75-character title of bytes above 127 goes in
// and comes back unchanged, through the builder (74 characters, a title line's limit) and through
// the table, the index list, the title box and the index window.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/records.h"
#include "console/keys.h"
#include "console/system.h"
#include "ground/cp437.h"
#include "engine/indexfile.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/archive_reader.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/mini_archive.h"
#include "tests/support/screenshots.h"
#include "tests/support/state.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/consult.h"
#include "viewer/browser/linelist.h"
#include "viewer/shell/layout.h"

namespace fs = std::filesystem;

namespace {

// A directory for big files: on a memory file system when there is one; removed at the end.
struct BigDirectory {
  fs::path Dir;
  explicit BigDirectory(const std::string& name) {
    fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::current_path();
    Dir = base / ("vaga-large-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~BigDirectory() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

// entries entries of one line under one title each, titles in scattered order; in UTF-8, each
// line with an accented letter.
void WriteSource(const fs::path& dir, long entries, bool utf8 = false) {
  std::ofstream out(dir / "VAGA.TXT", std::ios::binary);
  char buf[96];
  const char* format = utf8 ? "Riga della voce n\xC2\xB0 %ld, citt\xC3\xA0\n@Voce %07ld\n\n"
                            : "Riga della voce %ld\r\n@Voce %07ld\r\n\r\n";
  for (long i = 0; i < entries; i++) {
    int n = std::snprintf(buf, sizeof buf, format, i, i * 7919 % 1000003);
    out.write(buf, n);
  }
  out << "\r\n";
}

struct BuildRun {
  int ExitCode = -1;
  long PeakKb = 0;
  std::string LastLine;
};

// The real builder in dir; its peak resident size from the kernel's account of the child.
BuildRun RunBuilderIn(const fs::path& dir) {
  BuildRun run;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(98);
    if (!freopen("/dev/null", "r", stdin) || !freopen("out.txt", "w", stdout)) _exit(97);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(VAGA_BIN_DIR "/builder", "builder", static_cast<char*>(nullptr));
    _exit(99);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakKb = usage.ru_maxrss;
  std::ifstream out(dir / "out.txt");
  for (std::string line; std::getline(out, line);) run.LastLine = line;
  return run;
}

BuildRun BuildOf(long entries, bool utf8 = false, uintmax_t* sourceBytes = nullptr) {
  BigDirectory d(std::to_string(entries));
  WriteSource(d.Dir, entries, utf8);
  if (sourceBytes) *sourceBytes = fs::file_size(d.Dir / "VAGA.TXT");
  BuildRun run = RunBuilderIn(d.Dir);
  EXPECT_EQ(fs::file_size(d.Dir / "VAGA.STR"), static_cast<uintmax_t>(entries) * 2 * 76);
  EXPECT_EQ(fs::file_size(d.Dir / "VAGA.DAT"), static_cast<uintmax_t>(entries + 1) * 80);
  if (entries <= 10000) {  // the tree read page by page from its bytes (a million would take long)
    RawArchive a = ReadRawArchive(d.Dir.string());
    EXPECT_EQ(ProblemText(a), "");
    EXPECT_EQ(a.Keys.size(), static_cast<size_t>(entries));
  }
  return run;
}

}  // namespace

// The builder keeps one line, one record and the 20 pages of the buffer in memory, whatever the
// size of the source: a million titles take no more memory than ten thousand. Under the
// sanitizers the million-title build would take half a minute (it is some 12 s plain), and
// AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing there: the
// sanitized build converts 100,000 titles and checks the result only.
TEST(LargeInputs, MillionTitlesBuildInFlatMemory) {
#if defined(__SANITIZE_ADDRESS__)
  const long large = 100000;
  const bool measure = false;
#else
  const long large = 1000000;
  const bool measure = true;
#endif
  BuildRun small = BuildOf(10000);
  ASSERT_EQ(small.ExitCode, 0);
  EXPECT_EQ(small.LastLine, "10000");
  auto start = std::chrono::steady_clock::now();
  BuildRun big = BuildOf(large);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(big.ExitCode, 0);
  EXPECT_EQ(big.LastLine, std::to_string(large));
  std::printf("peak resident size: %ld KB for 10,000 titles, %ld KB for %ld titles (%.1f s)\n", small.PeakKb,
              big.PeakKb, large, seconds);
  if (measure) {
    EXPECT_LE(big.PeakKb, small.PeakKb + 2048) << "memory grew with the source";
  }
}

// A UTF-8 source is turned into code page 437 in memory before the conversion: the builder then
// holds the source's code page 437 form (at most its size) and nothing more that grows with it.
TEST(LargeInputs, Utf8SourceTakesNoMoreThanItsOwnSize) {
#if defined(__SANITIZE_ADDRESS__)
  const long large = 30000;
  const bool measure = false;
#else
  const long large = 300000;
  const bool measure = true;
#endif
  BuildRun small = BuildOf(10000, true);
  ASSERT_EQ(small.ExitCode, 0);
  uintmax_t bytes = 0;
  BuildRun big = BuildOf(large, true, &bytes);
  ASSERT_EQ(big.ExitCode, 0);
  EXPECT_EQ(big.LastLine, std::to_string(large));
  long sourceKb = static_cast<long>(bytes / 1024);
  std::printf("peak resident size: %ld KB for 10,000 titles in UTF-8, %ld KB for %ld (a source of %ld KB)\n",
              small.PeakKb, big.PeakKb, large, sourceKb);
  if (measure) {
    EXPECT_LE(big.PeakKb, small.PeakKb + sourceKb + 2048) << "memory grew beyond the source's size";
  }
}

class LargeEntry : public ScreenShotTest {
 protected:
  void SetUp() override {
    ScreenShotTest::SetUp();
    SetColourLayout();
    SetAdapter(9);
    InitEngine();
  }
  void TearDown() override {
    CloseArchive();
    ResetBrowser();
    RemoveArchiveFiles();
    ScreenShotTest::TearDown();
  }
  // Milliseconds of wall time the consultation takes with the keys given.
  double Consult(std::initializer_list<KeyItem> keys) {
    AddKeys(Rec, keys);
    auto start = std::chrono::steady_clock::now();
    int code = RunProgram([] {
      ConnectArchive();
      ConsultGuide(Browser.IndexList);
    });
    EXPECT_EQ(code, -1) << "the consultation did not end with its Esc";
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

// 30,000 text lines and 30,000 references: every page of the text down to the last and back, and
// every page of the references window, each key answered in a few milliseconds at most.
TEST_F(LargeEntry, ThirtyThousandLinesPageAndListWithoutDelay) {
  constexpr int Lines = 30000;
  MiniEntry big{{"Zorn"}, {}};
  for (int i = 1; i <= Lines; i++) {
    big.Lines.push_back("riga " + std::to_string(i));
    big.Lines.push_back("#rif " + std::to_string(i));
  }
  WriteMiniArchive({big, {{"Ondessa"}, {"o"}}, {{"Spazzolino da denti"}, {"s"}}});
  const int rows = Shell.Scheme.TextWindow.Y2 - Shell.Scheme.TextWindow.Y1 - 1;
  const int pages = (Lines + rows - 1) / rows;
  const int listRows = Shell.Scheme.RefsWindow.Y2 - Shell.Scheme.RefsWindow.Y1 - 1;
  const int listPages = (Lines + listRows - 1) / listRows;

  ScriptRandom({50, 0});
  Rec.Keys = KeyCodes({"Zorn", KeyReturn});
  Rec.Keys.insert(Rec.Keys.end(), pages - 1, KeyPgDn);
  size_t atLastPage = Rec.Keys.size();
  Rec.Keys.insert(Rec.Keys.end(), pages - 1, KeyPgUp);
  size_t atFirstPage = Rec.Keys.size();
  Rec.Keys.push_back(KeySpace);
  Rec.Keys.insert(Rec.Keys.end(), listPages, KeyPgDn);
  size_t atLastRefs = Rec.Keys.size();
  Rec.Keys.push_back(KeyEsc);
  double ms = Consult({KeyEsc});
  size_t keys = Rec.Keys.size();
  std::printf("30,000 lines: %zu keys (%d pages down and up, %d pages of references) in %.0f ms\n", keys,
              pages - 1, listPages, ms);
  EXPECT_LT(ms / static_cast<double>(keys), 5.0) << "milliseconds a key";

  // The last page ends with the last line; back up, the first line; the references at their end.
  int lastRow = (Lines - 1) % rows + 1;
  ASSERT_TRUE(ShowKey(atLastPage));
  EXPECT_EQ(TextAt(1 + lastRow, 3, 10), "riga 30000") << ScreenDump();
  ASSERT_TRUE(ShowKey(atFirstPage));
  EXPECT_EQ(TextAt(2, 3, 6), "riga 1") << ScreenDump();
  EXPECT_EQ(TextAt(3, 3, 6), "riga 2") << ScreenDump();
  ASSERT_TRUE(ShowKey(atLastRefs));
  EXPECT_NE(ScreenText(Console.Screen).find("rif 30000"), std::string::npos) << ScreenDump();
  ShowLive();
}

// A 75-character title of bytes 0x80-0xCA: stored by the table exactly, listed, typed into the
// title box, found (not a fallback), and chosen again from the index window.
TEST_F(LargeEntry, SeventyFiveHighBytesRoundTrip) {
  std::string title;
  for (int i = 0; i < 75; i++) title.push_back(static_cast<char>(0x80 + i));
  WriteMiniArchive({{{title}, {"la voce dai byte alti"}},
                    {{"Zorn"}, {"z"}},
                    {{"Ondessa"}, {"o"}},
                    {{"Spazzolino da denti"}, {"s"}}});
  std::vector<std::pair<std::string, int32_t>> keys = StoredKeys();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys.back().first, title);  // bytes above 127 sort after the letters

  InitEngine();
  ScriptRandom({50, 0, 50, 0});
  for (char c : title) Rec.Keys.push_back(KeyOfChar(static_cast<uint8_t>(c)));
  Rec.Keys.push_back(KeyReturn);
  size_t found = Rec.Keys.size();
  // In the entry: the index window, three Downs to the last title, chosen.
  for (uint16_t k : {KeyReturn, KeyDown, KeyDown, KeyDown, KeyReturn}) Rec.Keys.push_back(k);
  size_t again = Rec.Keys.size();
  Consult({KeyEsc});
  LineList index = Browser.IndexList;
  std::string last;
  GetLine(index, LineCount(index), last);
  ASSERT_EQ(last, title);
  EXPECT_EQ(KeysLeft(), 0u);
  for (size_t k : {found, again}) {
    ASSERT_TRUE(ShowKey(k));
    EXPECT_EQ(TextAt(2, 3, 21), "la voce dai byte alti") << ScreenDump();
  }
  ShowLive();
}

// Through the builder: a title line of "@" and 74 bytes above 127 is keyed whole.
TEST(LargeInputs, HighByteTitleThroughTheBuilder) {
  std::string title;
  for (int i = 0; i < 74; i++) title.push_back(static_cast<char>(0xB0 + i % 80));
  std::string console = BuildArchiveFrom("riga\r\n@" + title + "\r\n\r\n");
  EXPECT_EQ(console, Cp437AsUtf8(title) + " added.\n1\n");
  std::vector<EntryRecord> entries = StoredEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Title, title);
  std::vector<std::pair<std::string, int32_t>> keys = StoredKeys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].first, title);
}
