// The engine's error discipline: the engine-wide state (`Engine`), the call-name record kept by
// EnterCall/LeaveCall, CheckResult after every file operation, and the fatal error report (beep,
// VORBEX.ERR, the error box through the program's hooks, key wait, a line on standard error and
// exit code 1).
// FatalError never returns. Every engine call must pair EnterCall with LeaveCall on every path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"

struct DataFile;

// The engine's own error codes; a file operation's failure is reported with the file layer's DOS
// code (DosResult, ground/dosfile.h). ErrorText gives the text of either.
enum EngineErrorCode : int16_t {
  ErrRecordTooLarge = 1000,     // a data record larger than MaxDataRecSize
  ErrRecordTooSmall = 1001,     // a data record smaller than MinDataRecSize
  ErrKeyTooLong = 1002,         // a key longer than MaxKeyLen
  ErrDataRecordSize = 1003,     // a data file created with another record size
  ErrIndexRecordSize = 1004,    // an index file created with another key or page size
  ErrPageStackMemory = 1005,    // not enough memory for the page buffer
};

constexpr int CallNameLength = 40;

// The clock of the report's first line; tests fix it. A null pointer returns to the system clock.
struct ReportTime {
  int Hour, Minute, Second, Month, Day, Year;
};
void SetReportClock(const ReportTime* fixed);

// Names are cut to CallNameLength characters and copied.
void EnterCall(std::string_view name);
// A call name written in the program text, kept by its address: the compiler accepts only a
// constant, such as a string literal.
struct LiteralName {
  std::string_view Text;
  template <size_t N>
  consteval LiteralName(const char (&name)[N]) : Text(name, N - 1 < CallNameLength ? N - 1 : CallNameLength) {}
};
// EnterCall for the engine's own calls, which enter them thousands of times a second.
inline void EnterEngineCall(LiteralName name) {
  Engine.CallDepth++;
  if (Engine.CallDepth == 1)
    Engine.OuterCall = name.Text;
  else
    Engine.InnerCall = name.Text;
  if (Engine.CallDepth <= CallStackDepth) Engine.CallStack[Engine.CallDepth - 1] = name.Text;
}
inline void LeaveCall() { Engine.CallDepth--; }
// CheckResult's report: FatalError with f's name and recNo, from the innermost call in progress.
[[noreturn]] void ReportResult(const DataFile& f, int32_t recNo);
// Nothing when EngineError is 0; otherwise ReportResult.
inline void CheckResult(const DataFile& f, int32_t recNo) {
  if (Engine.EngineError != 0) ReportResult(f, recNo);
}
// The places that find a damaged file, each under a name of its own. The report box and VORBEX.ERR
// read as for any read error (100, "Disk read error"); the line on standard error adds the check
// that failed and where, in the words of DamageText, which archive-dump's checks print too.
enum class DamageSite : uint8_t {
  EntryRecordNumber,   // VXRead: the key's record number is no entry's (value: the number)
  CursorRecordNumber,  // CursorRecord: the same, for the key under a cursor
  SearchTooDeep,       // a search goes below the deepest level a tree can have (page)
  InsertTooDeep,       // an insertion does
  WalkTooDeep,         // a walk over the keys does
  KeyNotAbove,         // a walk steps to a key not above the one before it (page of the key)
  RootOutOfRange,      // the header's root page lies outside the index (value: the root)
  PageOutOfRange,      // a page asked for lies outside the index (page)
  PageItemCount,       // a page read holds no items or more than 38 (page, value: the count)
  PageKeyLength,       // an item's key is longer than the key length (page, item, value: the length)
  PageChildOutOfRange, // a child page lies outside the index (page, item: 0 for the left page, value)
  PageChildIsItself,   // a page is its own child (page, item)
  PageMixedChildren,   // a page has both leaf and inner children (page, item)
  FreePageInUse,       // the reusable chain hands out a page in use (page)
  FreeHeadOutOfRange,  // the header's reusable chain head lies outside the file (value: the head)
  FreeLinkOutOfRange,  // a reusable record's link lies outside the file or on itself (page: the record)
  HeaderTooShort,      // the file is too short for its header
  NoHeaderRecord,      // the file holds not one whole record
};
// The check's words with where it failed, such as "index page 7 holds 0 items".
std::string DamageText(DamageSite site, int32_t page, int32_t value = 0, int item = 0);
// A damaged file: DosReadError reported from the innermost call in progress, naming f and recNo,
// with the site on standard error.
[[noreturn]] void ReportDamage(const DataFile& f, int32_t recNo, DamageSite site, int32_t value = 0, int item = 0);
// Names the site for the report that the next CheckResult makes (the error code already set).
void NoteDamage(DamageSite site, int32_t page, int32_t value = 0, int item = 0);
// Reports EngineError and ends the program with exit code 1.
[[noreturn]] void FatalError(const std::string& fileName, int32_t recNo);
// The text of an error code, empty for a code without one.
std::string ErrorText(int code);
// Writes VORBEX.ERR (CR LF lines) whole in the report folder, else in the fallback folder: a new
// file renamed over the old one, never through a link nor over anything but a plain file. False
// when neither took it; FatalError then says why on standard error.
bool WriteErrorLog(const std::string& fileName, int32_t recNo, const std::string& message);
// The six 71-character rows of the error box holding the code line and the hint (inner row 4);
// above, when not empty, goes on inner row 3, centred as the hint is.
void ComposeErrorBox(const std::string& codeLine, const std::string& hint, std::string rows[6],
                     const std::string& above = "");
