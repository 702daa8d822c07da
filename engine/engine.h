// The keyed-file engine's face: what its callers may use. A table is a data file and its index
// used as one unit; a KeyCursor walks its keys in order. The engine owns each Table behind its
// TableHandle (freeing one closes what a run cut short left open, writing nothing); a caller never
// reaches into a table's parts, and never changes a table while a cursor walks it.
// Results come through Engine.EngineOK; damage and file faults end the program with the fatal
// error report (beep, VORBEX.ERR, the error box through the program's hooks, exit code 1).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

constexpr int CallStackDepth = 16;  // names kept of the calls in progress (innermost one reported)

// Engine-wide state; InitEngine sets the start values. The call names are views of the engine's
// literal names or of its own copies of other names (one per depth), which stay unchanged until a
// later call at the same depth: take a std::string of one to keep it longer.
struct EngineState {
  bool EngineOK = true;            // the one result flag of the engine
  int16_t EngineError = 0;         // code of the fault being handled; 0 = none
  std::string_view OuterCall;      // outermost engine or table call in progress, or of the last one
  std::string_view InnerCall;      // latest call entered below the outermost one
  uint8_t CallDepth = 0;           // engine and table calls in progress
  int32_t TableRecNo = 0;          // record number found or added by the last VXInsert / VXRead
  std::string_view CallStack[CallStackDepth];  // names of the calls in progress, outermost first
};
extern EngineState Engine;

// Start-up: resets the engine state, checks the free memory (the fatal report "Not enough memory
// for page stack" when it is short) and empties the page buffer.
void InitEngine();

// The program's screen and speaker, as the error report uses them. Any member may be null: it is
// then skipped. DrawErrorBox gets the six rows of the box (screen rows 18-23, columns 5-75) as CP437.
struct FatalHooks {
  void (*Beep)(int hz, int ms) = nullptr;
  void (*DrawErrorBox)(const std::string rows[6]) = nullptr;
  void (*WaitKey)() = nullptr;
  void (*ResetScreen)() = nullptr;  // cursor to column 1 row 24, low intensity, clear to end of row
};
void SetFatalHooks(const FatalHooks& hooks);

constexpr const char* ErrorFileName = "VORBEX.ERR";
// The folder VORBEX.ERR is written in (empty, the start value: the current folder), and the path
// of the report there. usersCurrentFolder: the user knows that folder as the current one (the
// builder works in a folder of its own), so messages name the report alone.
void SetReportFolder(const std::string& folder, bool usersCurrentFolder = false);
std::string ReportPath();
// Where VORBEX.ERR goes when it cannot be created in the report folder: folder (made when missing,
// each new level for its owner only), named `shown` in the error box. Empty: no second try.
void SetReportFallback(const std::string& folder, const std::string& shown);

// How VXOpen opens a table: for reading and writing (the builder), or for reading only (the
// readers of an archive, which must never change a byte of it).
enum class FileAccess : uint8_t { ReadWrite, ReadOnly };

struct Table;
struct TableDeleter {
  void operator()(Table* t) const;  // DropTable, then frees it
};
using TableHandle = std::unique_ptr<Table, TableDeleter>;
// A closed table. It stays at one address (its index is known to the page buffer by it).
TableHandle NewTable();

// Opens an existing pair. EngineOK false when the data file cannot be opened (nothing open) or
// the index cannot (the data file stays open). A pair opened for reading only is never written:
// VXClose only closes it, and VXInsert is the fatal report with 5 (access denied).
void VXOpen(Table& t, const std::string& dataName, uint16_t recSize, const std::string& indexName, uint8_t keyLen,
            FileAccess access = FileAccess::ReadWrite);
// Creates an empty pair, truncating existing files. EngineOK false when the data file cannot be
// created (the index is then not touched).
void VXCreate(Table& t, const std::string& dataName, uint16_t recSize, const std::string& indexName, uint8_t keyLen);
// Adds the record under the key unless the key is present: EngineOK true and TableRecNo the new
// record; else EngineOK false, nothing written, TableRecNo the existing key's record.
void VXInsert(Table& t, const void* record, std::string& key);
// Exact: finds the key. Not exact: the first key not below key that contains key's text; key then
// holds that key (also when EngineOK ends false). With EngineOK true the record is read and
// TableRecNo set; otherwise the record is unchanged.
void VXRead(Table& t, void* record, std::string& key, bool exact);
// Reads data record recNo into record: EngineOK true when it is one of the file's records (1 up to
// the last), else false with the record unchanged. A record on the reusable chain is read as any.
void VXReadRecord(Table& t, int32_t recNo, void* record);
// Closes the index, then the data file, writing the index's pages and both headers (unless opened
// for reading only). Both must be open (else fatal "File not open").
void VXClose(Table& t);
// What an open that failed half-way left: true when the data file, or the index, is open.
bool DataIsOpen(const Table& t);
bool IndexIsOpen(const Table& t);
// Closes the index when it is open, then the data file when it is open; nothing when neither is.
void CloseOpenParts(Table& t);
// The data records in use (the file's records less its header and the reusable ones), and the
// byte sizes of the open data file and index (-1 for a part that is not open).
int32_t DataRecordCount(const Table& t);
void TableFileSizes(const Table& t, int64_t& dataBytes, int64_t& indexBytes);
// Reads data record recNo of the open data file into record, without the fatal report: false when
// it is the header, lies outside the file or cannot be read (record unchanged).
bool ReadDataRecord(const Table& t, int32_t recNo, void* record);
// For a run cut short (tests): closes the table's files behind the file layer's back, writing
// nothing, forgets its pages, and leaves it closed.
void DropTable(Table& t);

// A walk over a table's keys in order. A step inside a leaf page reads its next item where the
// page lies in the buffer, without fetching it again, so a walk of every key reads each page once.
// Each call sets EngineOK: true with Key and RecNo the key under the cursor, false past the last
// key (Key and RecNo then unchanged). The fields below Key and RecNo are the engine's own.
constexpr int CursorDepth = 8;  // the highest tree an index can hold
struct KeyCursor {
  std::string Key;
  int32_t RecNo = 0;
  Table* On = nullptr;
  int32_t Depth = 0;  // levels of the path from the root; 0: no key under the cursor
  struct Level {
    int32_t Page = 0;
    int32_t Slot = 0;  // item position within the page; 0 is the place left of item 1
  } Path[CursorDepth];
  int LeafSlot = -1;  // the buffer slot the leaf was last found in
};
// The smallest key of t.
bool CursorFirst(KeyCursor& c, Table& t);
// The greatest key of t; a CursorNext after it finds no key.
bool CursorLast(KeyCursor& c, Table& t);
// The key after the one under the cursor; after the end, the smallest again.
bool CursorNext(KeyCursor& c);
// The first key not below key (cut to the index's key length).
bool CursorSeek(KeyCursor& c, Table& t, const std::string& key);
// Reads the data record of the key under the cursor into record. A record number that is no
// entry's (a header, or outside the file) is damage: the fatal report.
void CursorRecord(const KeyCursor& c, void* record);
