// A truly full disk: the real builder on memory file systems of 520 KB to 1100 KB in 20 KB steps,
// each holding the shipped source (one entry longer) beside the shipped archive and its search
// index, so that the disk fills up in each of the four files in turn. Whatever size stops the
// build, the old four files stay byte for byte and nothing of the attempt is left; a search index
// that cannot be written fails the build like the others, naming the file and the reason; a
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

constexpr int Files = 4;
const char* const ArchiveNames[Files] = {"VAGA.STR", "VAGA.DAT", "VAGA.IDX", "VAGA.FTS"};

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

// The sweep over sizes fromKb to toKb, the old guide being its first `files` files of
// ArchiveNames (3: without a search index).
void Sweep(int files, int fromKb, int toKb) {
  std::string source = FileBytes(VAGA_ARCHIVE_DIR "/VAGA.TXT") + "x\r\n@Nuova voce\r\n\r\n";
  std::string old[Files];
  for (int i = 0; i < files; i++) old[i] = FileBytes(std::string(VAGA_ARCHIVE_DIR "/") + ArchiveNames[i]);
  // The archive the longer source gives, built where there is room.
  std::string roomy = FreshDirectory("roomy");
  SetFileBytes(roomy + "/VAGA.TXT", source);
  ASSERT_EQ(RunProgramIn(roomy, "builder").ExitCode, 0);
  std::string built[Files];
  for (int i = 0; i < Files; i++) built[i] = FileBytes(roomy + "/" + ArchiveNames[i]);
  ASSERT_NE(built[0], old[0]);

  int ends[4] = {};  // built, run-time error, fatal report, the search index not written
  for (int kb = fromKb; kb <= toKb; kb += 20) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    SmallDisk disk("disk", kb);
    if (!disk.Mounted) GTEST_SKIP() << "a memory file system cannot be mounted here (" << disk.Why << "): not run";
    SetFileBytes(disk.Dir + "/VAGA.TXT", source);
    for (int i = 0; i < files; i++) SetFileBytes(disk.Dir + "/" + ArchiveNames[i], old[i]);
    for (int i = 0; i < files; i++) ASSERT_TRUE(FileBytes(disk.Dir + "/" + ArchiveNames[i]) == old[i]) << "the setup fits";
    ProgramRun run = RunProgramIn(disk.Dir, "builder");
    const std::string report = disk.Dir + "/VORBEX.ERR";
    for (const auto& e : fs::directory_iterator(disk.Dir)) {
      std::string n = e.path().filename().string();
      EXPECT_TRUE(n == "VAGA.TXT" || n == "VAGA.STR" || n == "VAGA.DAT" || n == "VAGA.IDX" || n == "VAGA.FTS" || n == "VORBEX.ERR") << "left " << n;
    }
    if (run.ExitCode == 0) {
      ends[0]++;
      for (int i = 0; i < Files; i++) EXPECT_TRUE(FileBytes(disk.Dir + "/" + ArchiveNames[i]) == built[i]) << ArchiveNames[i];
      EXPECT_FALSE(fs::exists(report));
      continue;
    }
    for (int i = 0; i < Files; i++) EXPECT_TRUE(FileBytes(disk.Dir + "/" + ArchiveNames[i]) == old[i]) << ArchiveNames[i];
    if (files < Files) {
      EXPECT_FALSE(fs::exists(disk.Dir + "/" + ArchiveNames[Files - 1]));
    }
    if (run.ExitCode == 101) {
      ends[1]++;
      // The line file, or the landing record, the last file the build writes.
      EXPECT_TRUE(std::regex_match(run.Errors, std::regex("builder: cannot write (VAGA\\.STR|\\.vaga-landing): No space "
                                                           "left on device\n")))
          << run.Errors;
      EXPECT_FALSE(fs::exists(report));
      continue;
    }
    ASSERT_EQ(run.ExitCode, 1) << run.Errors;
    if (run.Errors.find("VAGA.FTS") != std::string::npos) {
      ends[3]++;
      EXPECT_TRUE(std::regex_match(run.Errors, std::regex("builder: cannot write VAGA\\.FTS: [^\n]+; the archive in this "
                                                           "folder is unchanged \\(--no-search-index builds without "
                                                           "the index\\)\n")))
          << run.Errors;
      EXPECT_FALSE(fs::exists(report));
      continue;
    }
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
  std::printf("ends by size: %d built, %d run-time errors, %d fatal reports, %d search indexes not written\n", ends[0],
              ends[1], ends[2], ends[3]);
  if (files == Files) {
    EXPECT_GT(ends[3], 0) << "some disk fills up while the search index is written";
  }
  EXPECT_GT(ends[0], 0) << "the largest disk takes the build";
  EXPECT_GT(ends[1] + ends[2], 0) << "the smallest disk stops it";
}

// The old guide without a search index: the disk fills up in the three files of the archive.
TEST(FullDisk, EverySizeKeepsTheOldArchiveAndTellsTheReportTruly) { Sweep(3, 300, 800); }

// The old guide with its search index, the disk full while each of the four is written.
TEST(FullDisk, EverySizeKeepsTheOldFourFilesAlsoWhenTheSearchIndexFillsIt) { Sweep(Files, 520, 1100); }

// The export on a disk too small for it: exit 1 and one line naming the file that could not be
// written, as a path inside the export, and the system's reason.
TEST(FullDisk, TheExportNamesTheFileItCouldNotWrite) {
  SmallDisk disk("export", 200);
  if (!disk.Mounted) GTEST_SKIP() << "a memory file system cannot be mounted here (" << disk.Why << "): not run";
  ProgramRun run = RunProgramIn(disk.Dir, "archive-dump", "-g '" VAGA_ARCHIVE_DIR "' html site");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(std::regex_match(run.Errors, std::regex("archive-dump: html: site/[a-z0-9_./-]+\\.(html|js|css): No "
                                                       "space left on device\n")))
      << run.Errors;
}

}  // namespace
