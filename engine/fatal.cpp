#include "engine/fatal.h"

#include <cstring>
#include <ctime>

#include "engine/datafile.h"
#include "ground/dosfile.h"
#include "ground/program.h"

EngineState Engine;

namespace {

// Where VORBEX.ERR is written; empty: the current folder. Messages name the folder unless the user
// knows it as the current one.
std::string ReportFolder;
bool ReportFolderIsUsers = false;
// The second folder for VORBEX.ERR, its name in the box, and whether the last report went there.
std::string FallbackFolder, FallbackShown;
bool ReportInFallback = false;
// Why the last report could not be written where it was tried: one line per place.
std::string ReportTrouble;

FatalHooks Hooks;
bool ClockFixed = false;
ReportTime FixedTime{};

// Geometry of the error box: screen rows 18-23, columns 5-75; the inner area two columns and one
// row in from each edge.
constexpr int BoxWidth = 71;
constexpr int BoxRows = 6;
constexpr int InnerLeft = 2;   // index in a row of inner column 1
constexpr int InnerWidth = 67;
constexpr const char* BoxTitle = "Vorbex Error";

ReportTime Now() {
  if (ClockFixed) return FixedTime;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900};
}

// Writes text into an inner-area row from inner column col, clipped at the inner area's edge.
void PutInner(std::string& row, int col, const std::string& text) {
  if (col < 1) col = 1;
  for (size_t i = 0; i < text.size(); i++) {
    int c = col + static_cast<int>(i);
    if (c > InnerWidth) break;
    row[InnerLeft + c - 1] = text[i];
  }
}

// The report folder's VORBEX.ERR as messages name it.
std::string ReportShown() { return ReportFolderIsUsers ? std::string(ErrorFileName) : ReportPath(); }

// Makes every missing level of folder; what cannot be made is left to the file's creation to
// report.
void MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); i++) {
    if (i == folder.size() || folder[i] == '/') DosMakeDir(folder.substr(0, i));
  }
}

// The hint of a report written in the fallback folder, naming it: on one row when it fits, else
// the words above and the folder below (its start cut off when even that is too long).
void FallbackHint(std::string& hint, std::string& above) {
  hint = "See " + FallbackShown + "/" + ErrorFileName + " for more information";
  if (static_cast<int>(hint.size()) <= InnerWidth) return;
  above = std::string("See ") + ErrorFileName + " for more information, in";
  hint = FallbackShown;
  if (static_cast<int>(hint.size()) > InnerWidth) hint = "..." + hint.substr(hint.size() - (InnerWidth - 3));
}

}  // namespace

void SetFatalHooks(const FatalHooks& hooks) { Hooks = hooks; }

void SetReportClock(const ReportTime* fixed) {
  ClockFixed = fixed != nullptr;
  if (fixed) FixedTime = *fixed;
}

namespace {

// Copies of the names given to EnterCall, one per depth (the last row for every depth beyond the
// stack); the views in Engine point into them.
char CopiedNames[CallStackDepth + 1][CallNameLength];

void PlaceCallName(std::string_view name) {
  if (Engine.CallDepth == 1)
    Engine.OuterCall = name;
  else
    Engine.InnerCall = name;
  if (Engine.CallDepth <= CallStackDepth) Engine.CallStack[Engine.CallDepth - 1] = name;
}

}  // namespace

void EnterCall(std::string_view name) {
  if (name.size() > CallNameLength) name = name.substr(0, CallNameLength);
  Engine.CallDepth++;
  char* row = CopiedNames[Engine.CallDepth <= CallStackDepth ? Engine.CallDepth - 1 : CallStackDepth];
  if (!name.empty()) std::memmove(row, name.data(), name.size());  // it may be a view of this row
  PlaceCallName({row, name.size()});
}

// The report names the call in which the fault was found: the innermost one in progress (a
// header read or a close inside a call must not be charged to the call made just before it).
void ReportResult(const DataFile& f, int32_t recNo) {
  if (Engine.CallDepth >= 1) {
    int top = Engine.CallDepth <= CallStackDepth ? Engine.CallDepth : CallStackDepth;
    Engine.InnerCall = Engine.CallStack[top - 1];
  }
  FatalError(f.OsFile.Name.substr(0, MaxFileNameLength), recNo);
}

namespace {

// The damage named for the report in progress; empty for every other fault.
std::string PendingDamage;

}  // namespace

std::string DamageText(DamageSite site, int32_t page, int32_t value, int item) {
  const std::string p = std::to_string(page), v = std::to_string(value), i = std::to_string(item);
  switch (site) {
    case DamageSite::EntryRecordNumber: return "a key points to data record " + v + ", which is no entry";
    case DamageSite::CursorRecordNumber: return "the key under a cursor points to data record " + v + ", which is no entry";
    case DamageSite::SearchTooDeep: return "index page " + p + " lies below the deepest level a search reaches";
    case DamageSite::InsertTooDeep: return "index page " + p + " lies below the deepest level an insertion reaches";
    case DamageSite::WalkTooDeep: return "index page " + p + " lies below the deepest level a walk reaches";
    case DamageSite::KeyNotAbove: return "index page " + p + ": a key is not above the key before it";
    case DamageSite::RootOutOfRange: return "index root page " + v + " is out of range";
    case DamageSite::PageOutOfRange: return "index page " + p + " is out of range";
    case DamageSite::PageItemCount: return "index page " + p + " holds " + v + " items";
    case DamageSite::PageKeyLength: return "index page " + p + " item " + i + " has key length " + v;
    case DamageSite::PageChildOutOfRange: return "index page " + p + " item " + i + ": child page " + v + " is out of range";
    case DamageSite::PageChildIsItself: return "index page " + p + " item " + i + ": the page is its own child";
    case DamageSite::PageMixedChildren: return "index page " + p + " mixes leaf and inner items";
    case DamageSite::FreePageInUse: return "free list broken: page " + p + " is in use";
    case DamageSite::FreeHeadOutOfRange: return "free list broken: its head " + v + " is out of range";
    case DamageSite::FreeLinkOutOfRange: return "free list broken at record " + p + ": it links to " + v;
    case DamageSite::HeaderTooShort: return "the file is too short for its header";
    case DamageSite::NoHeaderRecord: return "the file holds no whole header record";
  }
  return "";
}

void NoteDamage(DamageSite site, int32_t page, int32_t value, int item) {
  PendingDamage = DamageText(site, page, value, item);
}

void ReportDamage(const DataFile& f, int32_t recNo, DamageSite site, int32_t value, int item) {
  NoteDamage(site, recNo, value, item);
  Engine.EngineError = DosReadError;
  CheckResult(f, recNo);
  EndProgram(1);  // not reached: CheckResult ends the program
}

std::string ErrorText(int code) {
  switch (code) {
    case 1: return "Invalid DOS function code";
    case DosFileNotFound: return "File not found";
    case DosPathNotFound: return "Path not found";
    case DosTooManyOpenFiles: return "Too many open files";
    case DosAccessDenied: return "File access denied";
    case DosInvalidHandle: return "Invalid file handle";
    case 8: return "Not enough memory";
    case 12: return "Invalid file access code";
    case 15: return "Invalid drive number";
    case 16: return "Cannot remove current directory";
    case 17: return "Cannot rename across drives";
    case DosReadError: return "Disk read error";
    case DosWriteError: return "Disk write error";
    case 102: return "File not assigned";
    case DosFileNotOpen: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Invalid numeric format";
    case 200: return "Division by zero";
    case 201: return "Range check error";
    case 202: return "Stack overflow error";
    case 203: return "Heap overflow error";
    case 204: return "Invalid pointer operation";
    case ErrRecordTooLarge: return "Record size is greater than MaxDataRecSize";
    case ErrRecordTooSmall: return "Record size is too small";
    case ErrKeyTooLong: return "Key length is greater than MaxKeyLen";
    case ErrDataRecordSize: return "Data File created with different record size";
    case ErrIndexRecordSize: return "Index File created with different key or page size";
    case ErrPageStackMemory: return "Not enough memory for page stack";
    default: return "";
  }
}

bool WriteErrorLog(const std::string& fileName, int32_t recNo, const std::string& message) {
  ReportTime t = Now();
  const std::string eol = "\r\n";
  std::string text = "Vorbex Fatal Error generated at  " + std::to_string(t.Hour) + ":" +
                     std::to_string(t.Minute) + ":" + std::to_string(t.Second) + " " +
                     std::to_string(t.Month) + "/" + std::to_string(t.Day) + "/" +
                     std::to_string(t.Year) + eol;
  text += eol;
  text += "Error " + std::to_string(Engine.EngineError) + message + eol;
  text += eol;
  if (!fileName.empty()) {
    text += "File: " + fileName + eol;
    text += "Record: " + std::to_string(recNo) + eol;
  }
  text += eol;
  text += "Error occured in procedure/function " + std::string(Engine.InnerCall) + eol;
  if (Engine.CallDepth >= 3) text += "As a result from a call to " + std::string(Engine.OuterCall) + eol;

  // Written whole or not at all; each place that would not take it is said, with the reason.
  ReportInFallback = false;
  ReportTrouble.clear();
  auto writeAt = [&](const std::string& path, const std::string& shown) {
    int code = DosReplaceWhole(path, text);
    if (code != DosOk) ReportTrouble += "cannot write " + shown + ": " + DosReason(code) + "\n";
    return code == DosOk;
  };
  if (writeAt(ReportPath(), ReportShown())) return true;
  if (FallbackFolder.empty()) return false;
  MakeFolders(FallbackFolder);
  if (!writeAt(FallbackFolder + "/" + ErrorFileName, FallbackFolder + "/" + ErrorFileName)) return false;
  ReportInFallback = true;
  return true;
}

void ComposeErrorBox(const std::string& codeLine, const std::string& hint, std::string rows[6],
                     const std::string& above) {
  const char H = static_cast<char>(205), V = static_cast<char>(186);
  rows[0] = std::string(BoxWidth, H);
  rows[0].front() = static_cast<char>(201);
  rows[0].back() = static_cast<char>(187);
  std::string title = std::string(" ") + BoxTitle + " ";
  int titleCol = 35 - static_cast<int>(title.size()) / 2;  // rectangle column, 1-based
  rows[0].replace(titleCol - 1, title.size(), title);
  for (int r = 1; r < BoxRows - 1; r++) {
    rows[r] = std::string(BoxWidth, ' ');
    rows[r].front() = V;
    rows[r].back() = V;
  }
  rows[BoxRows - 1] = std::string(BoxWidth, H);
  rows[BoxRows - 1].front() = static_cast<char>(200);
  rows[BoxRows - 1].back() = static_cast<char>(188);
  PutInner(rows[2], 2, codeLine);
  if (!above.empty()) PutInner(rows[3], 33 - static_cast<int>(above.size()) / 2, above);
  PutInner(rows[4], 33 - static_cast<int>(hint.size()) / 2, hint);
}

void FatalError(const std::string& fileName, int32_t recNo) {
  if (Hooks.Beep) Hooks.Beep(220, 200);
  std::string message = ErrorText(Engine.EngineError);
  if (!message.empty()) message = ": " + message;
  bool written = WriteErrorLog(fileName, recNo, message);
  std::string hint = written ? std::string("See ") + ErrorFileName + " for more information"
                             : std::string("Could not create error file ") + ErrorFileName;
  std::string above;
  if (written && ReportInFallback) FallbackHint(hint, above);
  std::string rows[BoxRows];
  ComposeErrorBox(std::to_string(Engine.EngineError) + message, hint, rows, above);
  if (Hooks.DrawErrorBox) Hooks.DrawErrorBox(rows);
  if (Hooks.WaitKey) Hooks.WaitKey();
  if (Hooks.ResetScreen) Hooks.ResetScreen();
  // The same on standard error after the terminal is restored, and a failed run's exit code.
  std::string what = "fatal engine error " + std::to_string(Engine.EngineError) + message;
  if (!fileName.empty()) what += " (" + fileName + ", record " + std::to_string(recNo) + ")";
  std::string shown = ReportShown();
  if (written && ReportInFallback) shown = FallbackFolder + "/" + ErrorFileName;
  what += written ? "; the report is in " + shown : "; " + shown + " could not be written";
  if (!written && !FallbackFolder.empty()) what += ", nor " + FallbackFolder + "/" + ErrorFileName;
  if (!PendingDamage.empty()) what += "; damage: " + PendingDamage;
  PendingDamage.clear();
  FailProgram(1, (written ? "" : ReportTrouble) + what);
}

void SetReportFolder(const std::string& folder, bool usersCurrentFolder) {
  ReportFolder = folder;
  ReportFolderIsUsers = usersCurrentFolder;
}

std::string ReportPath() { return ReportFolder.empty() ? ErrorFileName : ReportFolder + "/" + ErrorFileName; }

void SetReportFallback(const std::string& folder, const std::string& shown) {
  FallbackFolder = folder;
  FallbackShown = shown;
}
