// Connecting to the archive: the index list in key order, an archive without titles, a repeated
// "Collega" that keeps one set of files open, the missing line file, missing table files.
#include "viewer/browser/connect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/fatal.h"
#include "engine/indexfile.h"
#include "tests/support/mini_archive.h"

namespace {

bool Exists(const char* name) { return access(name, F_OK) == 0; }

class ConnectTest : public ::testing::Test {
 protected:
  int Baseline = 0;
  void SetUp() override {
    RemoveArchiveFiles();
    InitEngine();
    Browser.Connected = false;
    Baseline = OpenDescriptorCount();
  }
  void TearDown() override {
    CloseArchive();
    ClearLineList(Browser.IndexList);
    Browser.Connected = false;
    RemoveArchiveFiles();
  }
  void Connect() { ConnectArchive(ArchiveBaseName, Browser.IndexList, Browser.Connected); }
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
    CloseArchive();  // closes only what is open: no fatal "File not open"
    EXPECT_EQ(OpenDescriptorCount(), Baseline);
    EXPECT_FALSE(Exists("VORBEX.ERR"));
    Browser.Connected = false;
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

TEST_F(ConnectTest, FileNamesIgnoreCase) {
  WriteMiniArchive({{{"uno"}, {"x"}}}, "vaga");
  Connect();
  EXPECT_EQ(LineTexts(Browser.IndexList), (std::vector<std::string>{"uno"}));
  CloseArchive();
  RemoveArchiveFiles("vaga");
}

}  // namespace
