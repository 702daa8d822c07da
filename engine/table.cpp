// Table calls: a data file and its index used as one unit, each call bracketed for the error
// report so that it stands as the outermost call.
#include "engine/table.h"

#include "engine/fatal.h"

namespace {

constexpr size_t WorkTextLength = 255;

// The work text of VXInsert and VXRead, allocated once at its full length.
std::string& WorkText(const std::string& key) {
  static std::string text;
  if (text.capacity() < WorkTextLength) text.reserve(WorkTextLength);
  text.assign(key, 0, WorkTextLength);
  return text;
}

void ZeroTable(Table& t) {
  ForgetPages(t.Index);
  t = Table{};
}

}  // namespace

void VXOpen(Table& t, const std::string& dataName, uint16_t recSize, const std::string& indexName, uint8_t keyLen,
            FileAccess access) {
  EnterEngineCall("VXOpen");
  ZeroTable(t);
  OpenFile(t.Data, dataName, recSize, access);
  if (Engine.EngineOK) OpenIndex(t.Index, indexName, keyLen, false, access);
  LeaveCall();
}

void VXCreate(Table& t, const std::string& dataName, uint16_t recSize, const std::string& indexName, uint8_t keyLen) {
  EnterEngineCall("VXCreate");
  ZeroTable(t);
  MakeFile(t.Data, dataName, recSize);
  if (Engine.EngineOK) MakeIndex(t.Index, indexName, keyLen, false);
  LeaveCall();
}

void VXInsert(Table& t, const void* record, std::string& key) {
  EnterEngineCall("VXInsert");
  // A key no longer than the index's key length is not cut by FindKey: it needs no copy.
  std::string& copy = key.size() <= t.Index.KeyLength ? key : WorkText(key);
  FindKey(t.Index, Engine.TableRecNo, copy);
  Engine.EngineOK = !Engine.EngineOK;
  if (Engine.EngineOK) {
    AddRec(t.Data, Engine.TableRecNo, record);
    AddKeyAfterFind(t.Index, Engine.TableRecNo, key);
  }
  LeaveCall();
}

void VXRead(Table& t, void* record, std::string& key, bool exact) {
  EnterEngineCall("VXRead");
  if (exact) {
    FindKey(t.Index, Engine.TableRecNo, key);
  } else {
    const std::string& copy = WorkText(key);
    SearchKey(t.Index, Engine.TableRecNo, key);
    if (Engine.EngineOK) Engine.EngineOK = key.find(copy) != std::string::npos;
  }
  if (Engine.EngineOK) {
    if (Engine.TableRecNo < 1)  // a header is no entry
      ReportDamage(t.Data, Engine.TableRecNo, DamageSite::EntryRecordNumber, Engine.TableRecNo);
    GetRec(t.Data, Engine.TableRecNo, record);
  }
  LeaveCall();
}

void VXReadRecord(Table& t, int32_t recNo, void* record) {
  EnterEngineCall("VXReadRecord");
  Engine.EngineOK = recNo >= 1 && recNo < t.Data.RecordCount;
  if (Engine.EngineOK) GetRec(t.Data, recNo, record);
  LeaveCall();
}

void VXClose(Table& t) {
  EnterEngineCall("VXClose");
  CloseIndex(t.Index);
  CloseFile(t.Data);
  LeaveCall();
}

void TableDeleter::operator()(Table* t) const {
  DropTable(*t);
  delete t;
}

TableHandle NewTable() { return TableHandle(new Table{}); }

bool DataIsOpen(const Table& t) { return DosIsOpen(t.Data.OsFile); }

bool IndexIsOpen(const Table& t) { return DosIsOpen(t.Index.File.OsFile); }

// The parts' own calls, so that a report names the close that failed as VXClose's would.
void CloseOpenParts(Table& t) {
  if (DataIsOpen(t) && IndexIsOpen(t)) {
    VXClose(t);
  } else if (DataIsOpen(t)) {
    CloseFile(t.Data);
  } else if (IndexIsOpen(t)) {
    CloseIndex(t.Index);
  }
}

void DropTable(Table& t) {
  ForgetPages(t.Index);
  DosDrop(t.Index.File.OsFile);
  DosDrop(t.Data.OsFile);
  t = Table{};
}
