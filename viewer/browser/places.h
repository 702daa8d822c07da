// Where the viewer's files are: the folder of the guide it reads (the folder named by --guide, else
// the current folder when that holds VAGA.DAT, else $VAGAPEDIA_DIR, else the guide installed with
// the program) and the folders a fatal error's report may go to (the user's current folder, else
// $XDG_STATE_HOME/vagapedia). FindGuide says before anything is drawn whether there is a guide;
// EnterGuideFolder makes the guide's folder the current one, once, before any file is opened;
// Browser keeps the folder's name, and why it was chosen, for messages. Never change the current
// folder after it.
#pragma once
#include <string>

// The guide installed with the program: share/vagapedia beside the bin folder that holds the
// running program (its real path). Empty when the program's own path cannot be read.
std::string InstalledGuideFolder();
// The guide's folder by the rules above: empty for the current folder. guideDir is the value of
// $VAGAPEDIA_DIR, null when unset; an empty value counts as unset.
std::string ChooseGuideFolder(const char* guideDir, const std::string& installed);
// The report's second folder: $XDG_STATE_HOME/vagapedia when that variable holds an absolute path,
// else $HOME/.local/state/vagapedia; empty without either. shown: the folder as the error box
// names it, with $HOME written as "~".
std::string ReportFallbackFolder(const char* stateHome, const char* home, std::string& shown);
// The guide's folder, and why it is the one: Folder empty for the current folder; Why as the
// messages say it ("named by --guide", "named by $VAGAPEDIA_DIR", "the current folder", "the
// installed guide").
struct GuidePlace {
  std::string Folder;
  std::string Why;
};
// True when folder (empty: the current one) holds a guide: a VAGA.DAT, in any case.
bool FolderHoldsGuide(const std::string& folder);
// The rules with --guide first (guideOption, null when not given) and every folder checked: a
// named folder without a guide, or no guide anywhere, gives false and in refusal the message for
// standard error ("no guide in DIR, named by --guide", "no guide found: looked in A, B").
bool FindGuide(const char* guideOption, const char* guideDir, const std::string& installed,
               GuidePlace& place, std::string& refusal);
// Enters the folder FindGuide chose, as EnterGuideFolder does, and keeps its reason for the line
// of a guide that cannot be opened.
void EnterGuidePlace(const GuidePlace& place);
// Applies the rules to this process: enters the guide's folder, keeps the user's own folder as the
// report's folder, sets the report's fallback, and names the folder in Browser.GuideFolder. A
// folder that cannot be entered is named in Browser.ArchiveBase instead, so that "Collega" fails
// on its files with the system's reason.
void EnterGuideFolder();
// An archive file's name as the user knows it: the guide's folder before it, when the viewer
// entered one.
std::string GuideFileName(const std::string& name);
// After a "Collega": names the table file that could not be opened (as GuideFileName gives it) and
// its result code, for the line that the program writes on standard error when it ends ("cannot
// open the guide in <folder>: <file>: <reason>", with ", <why>" after the folder when
// Browser.GuideWhy holds why it was chosen). An empty name: the table opened, no line.
void NoteUnopenedGuide(const std::string& file, int code);
// The same for a folder that holds a landing record (LandingRecordName).
void NoteUnopenedLanding();
