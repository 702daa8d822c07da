// Table calls: a data file and its index used as one unit, each call bracketed for the error
// report so that it stands as the outermost call.
#include "engine/table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

int32_t DataRecordCount(const Table& t) {
  if (!DataIsOpen(t) || t.Data.RecordCount < 1) return 0;
  return t.Data.RecordCount - 1 - t.Data.FreeCount;
}

namespace {

int64_t OpenSize(const DosFile& f) {
  struct stat st {};
  return DosIsOpen(f) && fstat(f.Fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

void TableFileSizes(const Table& t, int64_t& dataBytes, int64_t& indexBytes) {
  dataBytes = OpenSize(t.Data.OsFile);
  indexBytes = OpenSize(t.Index.File.OsFile);
}

bool ReadDataRecord(const Table& t, int32_t recNo, void* record) {
  const DataFile& f = t.Data;
  if (!DataIsOpen(t) || recNo < 1 || recNo >= f.RecordCount || f.RecordSize == 0) return false;
  std::vector<uint8_t> buf(f.RecordSize);
  const off_t at = static_cast<off_t>(recNo) * f.RecordSize;
  size_t have = 0;
  while (have < buf.size()) {
    ssize_t n = pread(f.OsFile.Fd, buf.data() + have, buf.size() - have, at + static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
  }
  std::memcpy(record, buf.data(), buf.size());
  return true;
}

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
