// A truly full disk: the real builder on memory file systems of 300 KB to 520 KB in 20 KB steps,
// each holding the shipped source (one entry longer) beside the shipped archive. Whatever size
// stops the build, the old archive stays byte for byte and nothing of the attempt is left; a
// message that names the report names a file that holds all of it, and a report that could not
// be written is said so, with the reason. Mounting needs root: without it the test says so and
// skips.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/archive_fixture.h"
#include "tests/support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const ArchiveNames[3] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX"};

// A memory file system of kb kilobytes mounted on a folder of its own, gone with the object.
struct SmallDisk {
  std::string Dir;
  bool Mounted = false;
  std::string Why;
  SmallDisk(const std::string& name, int kb) {
    Dir = fs::absolute(FreshDirectory(name)).string();
    std::string options = "size=" + std::to_string(kb) + "k";
    Mounted = mount("tmpfs", Dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!Mounted) Why = std::strerror(errno);
  }
  ~SmallDisk() {
    if (Mounted) umount(Dir.c_str());
    fs::remove_all(Dir);
  }
};

TEST(FullDisk, EverySizeKeepsTheOldArchiveAndTellsTheReportTruly) {
  std::string source = FileBytes(VAGA_ARCHIVE_DIR "/VAGA.TXT") + "x\r\n@Nuova voce\r\n\r\n";
  std::string old[3];
  for (int i = 0; i < 3; i++) old[i] = FileBytes(std::string(VAGA_ARCHIVE_DIR "/") + ArchiveNames[i]);
  // The archive the longer source gives, built where there is room.
  std::string roomy = FreshDirectory("roomy");
  SetFileBytes(roomy + "/VAGA.TXT", source);
  ASSERT_EQ(RunProgramIn(roomy, "builder").ExitCode, 0);
  std::string built[3];
  for (int i = 0; i < 3; i++) built[i] = FileBytes(roomy + "/" + ArchiveNames[i]);
  ASSERT_NE(built[0], old[0]);

  int ends[3] = {};  // built, run-time error, fatal report
  for (int kb = 300; kb <= 520; kb += 20) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    SmallDisk disk("disk", kb);
    if (!disk.Mounted) GTEST_SKIP() << "a memory file system cannot be mounted here (" << disk.Why << "): not run";
    SetFileBytes(disk.Dir + "/VAGA.TXT", source);
    for (int i = 0; i < 3; i++) SetFileBytes(disk.Dir + "/" + ArchiveNames[i], old[i]);
    for (int i = 0; i < 3; i++) ASSERT_EQ(FileBytes(disk.Dir + "/" + ArchiveNames[i]), old[i]) << "the setup fits";
    ProgramRun run = RunProgramIn(disk.Dir, "builder");
    const std::string report = disk.Dir + "/VORBEX.ERR";
    for (const auto& e : fs::directory_iterator(disk.Dir)) {
      std::string n = e.path().filename().string();
      EXPECT_TRUE(n == "VAGA.TXT" || n == "VAGA.STR" || n == "VAGA.DAT" || n == "VAGA.IDX" || n == "VORBEX.ERR") << "left " << n;
    }
    if (run.ExitCode == 0) {
      ends[0]++;
      for (int i = 0; i < 3; i++) EXPECT_EQ(FileBytes(disk.Dir + "/" + ArchiveNames[i]), built[i]) << ArchiveNames[i];
      EXPECT_FALSE(fs::exists(report));
      continue;
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(FileBytes(disk.Dir + "/" + ArchiveNames[i]), old[i]) << ArchiveNames[i];
    if (run.ExitCode == 101) {
      ends[1]++;
      EXPECT_EQ(run.Errors, "builder: cannot write VAGA.STR: No space left on device\n");
      EXPECT_FALSE(fs::exists(report));
      continue;
    }
    ASSERT_EQ(run.ExitCode, 1) << run.Errors;
    ends[2]++;
    std::smatch m;
    const std::regex fatal("builder: fatal engine error 101: Disk write error \\((VAGA\\.Dat|VAGA\\.Idx), record ([0-9]+)\\); ");
    ASSERT_TRUE(std::regex_search(run.Errors, m, fatal)) << run.Errors;
    if (run.Errors.find("the report is in VORBEX.ERR\n") != std::string::npos) {
      // Complete: every line, ended with CR LF, down to the procedure line.
      std::string bytes = FileBytes(report);
      EXPECT_NE(bytes.find("\r\n\r\nError 101: Disk write error\r\n\r\nFile: " + m[1].str() + "\r\nRecord: " + m[2].str() +
                           "\r\n\r\nError occured in procedure/function PutRec\r\n"),
                std::string::npos)
          << bytes;
      EXPECT_NE(run.Output.find("See VORBEX.ERR for more information"), std::string::npos);
    } else {
      EXPECT_EQ(run.Errors.substr(0, run.Errors.find('\n') + 1), "builder: cannot write VORBEX.ERR: No space left on device\n");
      EXPECT_NE(run.Errors.find("; VORBEX.ERR could not be written\n"), std::string::npos) << run.Errors;
      EXPECT_NE(run.Output.find("Could not create error file VORBEX.ERR"), std::string::npos);
      EXPECT_FALSE(fs::exists(report)) << "a report that is said not to be written is not there";
    }
  }
  std::printf("ends by size: %d built, %d run-time errors, %d fatal reports\n", ends[0], ends[1], ends[2]);
  EXPECT_GT(ends[0], 0) << "the largest disk takes the build";
  EXPECT_GT(ends[1] + ends[2], 0) << "the smallest disk stops it";
}

}  // namespace
