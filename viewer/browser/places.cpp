// The guide's folder and the report's folders. The guide's files keep their plain names (VAGA.DAT
// and its fellows, as the engine's reports show them) because the viewer works inside the guide's
// folder; the report of a fatal error still lands in the folder the user started it in.
#include "viewer/browser/places.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "archive/records.h"
#include "engine/engine.h"
#include "ground/dosfile.h"
#include "ground/program.h"
#include "viewer/browser/connect.h"

#ifndef VAGA_GUIDE_FROM_BINDIR
// InstalledGuideFolder joins this to the folder of the running program, so a relative value is
// taken from there; an absolute one would replace that folder altogether.
#define VAGA_GUIDE_FROM_BINDIR "../share/vagapedia"
#endif

namespace {

std::string CurrentFolder() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

}  // namespace

std::string InstalledGuideFolder() {
  char exe[PATH_MAX];
  // readlink writes no terminating null, so one byte is held back for the one added below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = '\0';
  std::filesystem::path bin = std::filesystem::path(exe).parent_path();
  // Resolves the ".." by text alone, without touching the disk: /usr/bin/../share/vagapedia
  // becomes /usr/share/vagapedia.
  return (bin / VAGA_GUIDE_FROM_BINDIR).lexically_normal().string();
}

std::string ChooseGuideFolder(const char* guideDir, const std::string& installed) {
  // The current folder wins even when guideDir is set. Neither guideDir nor installed is checked
  // for a guide here, unlike in FindGuide.
  if (DosExists(DataFileName)) return "";
  if (guideDir && *guideDir) return guideDir;
  return installed;
}

std::string ReportFallbackFolder(const char* stateHome, const char* home, std::string& shown) {
  // A relative or unset home counts as none. Trailing slashes go, but a home of "/" itself is
  // kept.
  std::string h = home && home[0] == '/' ? home : "";
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  std::string folder;
  if (stateHome && stateHome[0] == '/') {
    folder = std::string(stateHome) + "/vagapedia";
  } else if (!h.empty()) {
    // A home of "/" is dropped here so that the path does not start with two slashes.
    folder = (h == "/" ? "" : h) + "/.local/state/vagapedia";
  }
  shown = folder;
  // The slash in the comparison keeps /home/u from matching /home/u2. With home /home/u (7
  // characters), /home/u/.local/state/vagapedia is shown as ~/.local/state/vagapedia; a stateHome
  // under home is shortened too.
  if (h.size() > 1 && folder.compare(0, h.size() + 1, h + "/") == 0) shown = "~" + folder.substr(h.size());
  return folder;
}

bool FolderHoldsGuide(const std::string& folder) {
  // An empty folder must not get the slash, which would look in the root folder instead.
  return DosExists(folder.empty() ? std::string(DataFileName) : folder + "/" + DataFileName);
}

bool FindGuide(const char* guideOption, const char* guideDir, const std::string& installed,
               GuidePlace& place, std::string& refusal) {
  place = GuidePlace{};
  refusal.clear();
  // A folder the user named is the one, or nothing: never another guide in its place.
  auto named = [&](const std::string& folder, const char* by) {
    // Filled in before the check, so place names the folder even when the answer is false.
    place.Folder = folder;
    place.Why = std::string("named by ") + by;
    if (FolderHoldsGuide(folder)) return true;
    refusal = "no guide in " + folder + ", " + place.Why;
    return false;
  };
  if (guideOption) return named(guideOption, "--guide");
  // place.Folder stays empty here, which makes EnterFolder leave the current folder alone.
  if (FolderHoldsGuide("")) {
    place.Why = "the current folder";
    return true;
  }
  if (guideDir && *guideDir) return named(guideDir, "$VAGAPEDIA_DIR");
  place.Folder = installed;
  place.Why = "the installed guide";
  if (!installed.empty() && FolderHoldsGuide(installed)) return true;
  refusal = "no guide found: looked in " + CurrentFolder() + (installed.empty() ? "" : ", " + installed);
  return false;
}

namespace {

void SetReportFallbackFromEnvironment() {
  std::string shown;
  std::string fallback = ReportFallbackFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), shown);
  SetReportFallback(fallback, shown);
}

void EnterFolder(const std::string& folder) {
  if (folder.empty()) return;  // the current folder: everything as it always was
  char cwd[PATH_MAX];
  // The user's folder must be read before chdir, after which it could no longer be asked for. If
  // getcwd fails, chdir is not tried and the folder goes into ArchiveBase instead.
  if (getcwd(cwd, sizeof cwd) && chdir(folder.c_str()) == 0) {
    SetReportFolder(cwd, /*usersCurrentFolder=*/true);
    Browser.GuideFolder = folder;
  } else {
    Browser.ArchiveBase = folder + "/" + ArchiveBaseName;
  }
}

}  // namespace

void EnterGuideFolder() {
  SetReportFallbackFromEnvironment();
  EnterFolder(ChooseGuideFolder(std::getenv("VAGAPEDIA_DIR"), InstalledGuideFolder()));
}

void EnterGuidePlace(const GuidePlace& place) {
  SetReportFallbackFromEnvironment();
  EnterFolder(place.Folder);
  // EnterGuideFolder does not set this, and the end notes then leave the reason out.
  Browser.GuideWhy = place.Why;
}

std::string GuideFileName(const std::string& name) {
  return Browser.GuideFolder.empty() ? name : Browser.GuideFolder + "/" + name;
}

void NoteUnopenedLanding() {
  std::string folder = Browser.GuideFolder.empty() ? CurrentFolder() : Browser.GuideFolder;
  std::string why = Browser.GuideWhy.empty() ? "" : ", " + Browser.GuideWhy;
  SetEndNote("cannot open the guide in " + folder + why + ": " + LandingRecordName + ": " + LandingRecordReason);
}

void NoteUnopenedGuide(const std::string& file, int code) {
  if (file.empty()) {
    SetEndNote("");
    return;
  }
  // Splits at the last slash: /usr/share/vagapedia/VAGA.DAT gives the folder /usr/share/vagapedia
  // and the base VAGA.DAT. A bare name is reported in the current folder.
  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? CurrentFolder() : file.substr(0, slash);
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string why = Browser.GuideWhy.empty() ? "" : ", " + Browser.GuideWhy;
  SetEndNote("cannot open the guide in " + folder + why + ": " + base + ": " + DosReason(code));
}
