// Connecting to the archive: the index list in key order, an archive without titles, a repeated
// "Collega" that keeps one set of files open, the missing line file, missing table files, files
// opened for reading only and never written, and files that are not plain files.
#include "tests/support/files.h"
#include "viewer/browser/connect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "console/system.h"
#include "engine/fatal.h"
#include "engine/indexfile.h"
#include "engine/table.h"
#include "ground/program.h"
#include "tests/support/mini_archive.h"
#include "tests/support/state.h"
#include "viewer/browser/lookup.h"

namespace {

bool Exists(const char* name) { return access(name, F_OK) == 0; }


// The three files' bytes and modification times.
struct ArchiveState {
  std::vector<std::string> Bytes;
  std::vector<int64_t> ModifiedNs;
  bool operator==(const ArchiveState&) const = default;
};
ArchiveState StateOf(const std::string& base = ArchiveBaseName) {
  ArchiveState a;
  for (const char* ext : {LineFileExtension, DataFileExtension, IndexFileExtension}) {
    struct stat st {};
    stat((base + ext).c_str(), &st);
    a.Bytes.push_back(FileBytes(base + ext));
    a.ModifiedNs.push_back(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  }
  return a;
}

int AccessMode(int fd) { return fcntl(fd, F_GETFL) & O_ACCMODE; }

// Titles enough for a tree of several levels' worth of pages.
std::vector<MiniEntry> ManyEntries(int n, const std::string& word) {
  std::vector<MiniEntry> entries;
  for (int i = 0; i < n; i++) entries.push_back({{word + " " + std::to_string(i * 7919 % 100003)}, {word, "riga"}});
  return entries;
}

class ConnectTest : public ::testing::Test {
 protected:
  int Baseline = 0;
  void SetUp() override {
    RemoveArchiveFiles();
    InitEngine();
    ResetBrowser();
    Baseline = OpenDescriptorCount();
  }
  void TearDown() override {
    DisconnectArchive();
    RemoveArchiveFiles();
  }
  void Connect() { ConnectArchive(); }
  // As at the end of a run: the archive closed, the list freed, not connected.
  void Disconnect() {
    DisconnectArchive();
  }
};

TEST_F(ConnectTest, IndexListHoldsEveryTitleInKeyOrder) {
  WriteMiniArchive({{{"alfa", "Zeta"}, {"uno"}},
                    {{"beta"}, {}},
                    {{"\x8Fnd", "Zorn", "Z"}, {"due", "#alfa"}},
                    {{"alfa "}, {"tre"}}});
  Connect();
  EXPECT_TRUE(Browser.Connected);
  EXPECT_EQ(LineTexts(Browser.IndexList),
            (std::vector<std::string>{"Z", "Zeta", "Zorn", "alfa", "alfa ", "beta", "\x8Fnd"}));
  EXPECT_EQ(OpenDescriptorCount(), Baseline + 3);
  CloseArchive();
  EXPECT_EQ(OpenDescriptorCount(), Baseline);
  EXPECT_FALSE(Exists("VORBEX.ERR"));
}

TEST_F(ConnectTest, ArchiveWithoutTitlesConnectsWithAnEmptyList) {
  WriteMiniArchive({});
  Connect();
  EXPECT_TRUE(Browser.Connected);
  EXPECT_TRUE(LineListEmpty(Browser.IndexList));
}

TEST_F(ConnectTest, RepeatedCollegaKeepsOneSetOfFilesAndOneList) {
  WriteMiniArchive({{{"a", "b", "c"}, {"x"}}});
  Connect();
  int afterFirst = OpenDescriptorCount();
  EXPECT_EQ(afterFirst, Baseline + 3);
  for (int i = 0; i < 20; ++i) Connect();
  EXPECT_EQ(OpenDescriptorCount(), afterFirst);
  EXPECT_EQ(LineTexts(Browser.IndexList), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Browser.Connected);
  // The archive still reads: the table was reopened, not left closed.
  CloseArchive();
  EXPECT_EQ(OpenDescriptorCount(), Baseline);
}

TEST_F(ConnectTest, NeverConnectedClosesNothing) {
  CloseArchive();
  EXPECT_EQ(OpenDescriptorCount(), Baseline);
  EXPECT_FALSE(Exists("VORBEX.ERR"));
}

TEST_F(ConnectTest, MissingTableFilesConnectEmptyAndCloseCleanly) {
  struct Case {
    const char* Missing;
  } cases[] = {{"VAGA.DAT"}, {"VAGA.IDX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Missing);
    WriteMiniArchive({{{"Zorn"}, {"riga"}}});
    unlink(c.Missing);
    Connect();
    EXPECT_TRUE(Browser.Connected);
    EXPECT_TRUE(LineListEmpty(Browser.IndexList));
    Connect();  // repeating it is harmless too
    EXPECT_TRUE(LineListEmpty(Browser.IndexList));
    DisconnectArchive();  // closes only what is open: no fatal "File not open"
    EXPECT_EQ(OpenDescriptorCount(), Baseline);
    EXPECT_FALSE(Exists("VORBEX.ERR"));
    RemoveArchiveFiles();
  }
}

TEST_F(ConnectTest, MissingLineFileIsRunTimeError2) {
  WriteMiniArchive({{{"Zorn"}, {"riga"}}});
  unlink("VAGA.STR");
  // The report goes to standard output; the child sends it to standard error for the check.
  EXPECT_EXIT((dup2(2, 1), Connect()), testing::ExitedWithCode(2),
              "Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}");
}

// The viewer reads its archive and never writes a byte of it: the three files are opened for
// reading only, and connecting, looking entries up, connecting again and closing leave their bytes
// and modification times as they were.
TEST_F(ConnectTest, ASessionNeverWritesTheArchive) {
  std::vector<MiniEntry> entries = ManyEntries(900, "Voce");
  entries.push_back({{"Zorn"}, {"Zorn", "#Voce 7919"}});
  WriteMiniArchive(entries);
  ArchiveState before = StateOf();
  long writes = FileOpsDone(FileOp::Write);
  Connect();
  EXPECT_EQ(AccessMode(Browser.ArchiveTable->Data.OsFile.Fd), O_RDONLY);
  EXPECT_EQ(AccessMode(Browser.ArchiveTable->Index.File.OsFile.Fd), O_RDONLY);
  EXPECT_EQ(AccessMode(Browser.LineFile.Fd), O_RDONLY);
  EXPECT_EQ(LineCount(Browser.IndexList), 901);
  for (const char* title : {"Zorn", "Voce 7919", "Voce 15838", "assente"}) {
    EntryRecord e;
    e.Title = title;
    LineList text, refs;
    InitLineList(text);
    InitLineList(refs);
    ScriptRandom({50, 10});  // no network message; the fallback "Zorn"
    LookUpEntry(e, text, refs);
    EXPECT_FALSE(LineListEmpty(text)) << title;
    ClearLineList(text);
    ClearLineList(refs);
  }
  Connect();
  CloseArchive();
  EXPECT_EQ(FileOpsDone(FileOp::Write), writes);
  EXPECT_TRUE(StateOf() == before);
  EXPECT_EQ(EndNote(), "");
}

// The archive replaced in place under a connected viewer (cp over the three files): ending the
// viewer leaves the new files byte for byte as they were copied.
TEST_F(ConnectTest, AnArchiveCopiedOverTheConnectedOneStaysAsCopied) {
  WriteMiniArchive({{{"alfa", "beta"}, {"uno"}}});
  WriteMiniArchive(ManyEntries(3000, "Nuova"), "NEW");
  Connect();
  for (const char* ext : {LineFileExtension, DataFileExtension, IndexFileExtension}) {
    std::string bytes = FileBytes(std::string("NEW") + ext);
    std::ofstream out(std::string(ArchiveBaseName) + ext, std::ios::binary | std::ios::trunc);  // the same file
    out << bytes;
  }
  ArchiveState copied = StateOf();
  ASSERT_EQ(copied.Bytes, StateOf("NEW").Bytes);
  Disconnect();
  EXPECT_TRUE(StateOf() == copied);
  Connect();  // and it reads as the new archive
  EXPECT_EQ(LineCount(Browser.IndexList), 3000);
  RemoveArchiveFiles("NEW");
}

// A pipe with no writer, a folder or a device in the place of a table file: "Collega" ends at
// once as for a file that is missing (an empty index list), and the end of the run says which
// file could not be opened and why.
TEST_F(ConnectTest, TableFilesThatAreNotPlainFilesConnectEmptyAndSaySo) {
  struct Case {
    const char* Name;
    const char* Kind;
    const char* Note;
  } cases[] = {
      {"VAGA.DAT", "pipe", "VAGA.DAT: not a regular file"},
      {"VAGA.IDX", "pipe", "VAGA.IDX: not a regular file"},
      {"VAGA.IDX", "folder", "VAGA.IDX: not a regular file"},
      {"VAGA.DAT", "missing", "VAGA.DAT: No such file or directory"},
  };
  const std::string folder = std::filesystem::current_path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.Kind);
    WriteMiniArchive({{{"Zorn"}, {"riga"}}});
    unlink(c.Name);
    if (std::string(c.Kind) == "pipe") {
      ASSERT_EQ(mkfifo(c.Name, 0644), 0);
    } else if (std::string(c.Kind) == "folder") {
      ASSERT_EQ(mkdir(c.Name, 0755), 0);
    }
    auto start = std::chrono::steady_clock::now();
    Connect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // not for ever
    EXPECT_TRUE(Browser.Connected);
    EXPECT_TRUE(LineListEmpty(Browser.IndexList));
    EXPECT_EQ(EndNote(), "cannot open the guide in " + folder + ": " + c.Note);
    Disconnect();
    EXPECT_EQ(OpenDescriptorCount(), Baseline);
    EXPECT_FALSE(Exists("VORBEX.ERR"));
    rmdir(c.Name);
    RemoveArchiveFiles();
    // A good archive connected afterwards takes the note back.
    WriteMiniArchive({{{"Zorn"}, {"riga"}}});
    Connect();
    EXPECT_EQ(EndNote(), "");
    Disconnect();
    RemoveArchiveFiles();
  }
}

// VAGA.STR as a pipe with no writer: the run-time error for an access denied, at once, naming the
// file and saying it is not a regular file.
TEST_F(ConnectTest, LineFileThatIsAPipeIsRunTimeError5AtOnce) {
  WriteMiniArchive({{{"Zorn"}, {"riga"}}});
  unlink("VAGA.STR");
  ASSERT_EQ(mkfifo("VAGA.STR", 0644), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT((dup2(2, 1), Connect()), testing::ExitedWithCode(5),
              "Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\n.*: cannot open VAGA.STR: not a regular file\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // not for ever
}

TEST_F(ConnectTest, FileNamesIgnoreCase) {
  WriteMiniArchive({{{"uno"}, {"x"}}}, "vaga");
  Connect();
  EXPECT_EQ(LineTexts(Browser.IndexList), (std::vector<std::string>{"uno"}));
  CloseArchive();
  RemoveArchiveFiles("vaga");
}

}  // namespace
