// Record files. The FileHeader layout is in datafile.h. Every transfer of a record is one
// positioning and one read or write of exactly one record; the header is read at open and
// written at creation and close. A free-chain link read from the file is range-checked before use.
#include "engine/datafile.h"

#include <cstring>

#include "engine/fatal.h"

namespace {

uint8_t ScratchRecord[ScratchRecordSize];

void HeaderIntoScratch(const DataFile& f) {
  std::memset(ScratchRecord, 0, sizeof ScratchRecord);
  PutInt32(ScratchRecord + 0, f.FreeHead);
  PutInt32(ScratchRecord + 4, f.FreeCount);
  PutInt32(ScratchRecord + 8, f.TreeRoot);
  PutUint16(ScratchRecord + 12, f.RecordSize);
}

std::string CutName(const std::string& name) { return name.substr(0, MaxFileNameLength); }

}  // namespace

void WriteFreshHeader(DataFile& f, uint16_t recSize) {
  f.FreeHead = -1;
  f.FreeCount = 0;
  f.TreeRoot = 0;
  f.RecordSize = recSize;
  HeaderIntoScratch(f);
  PutRec(f, 0, ScratchRecord);
  CheckResult(f, 0);
  f.RecordCount = 1;
}

// Only the header's first 14 bytes are read, so that a stored size that differs is reported as
// such even for a file shorter than one record of the size asked for; a file too short for its
// header is a read error (DosReadError) of record 0.
void LoadHeader(DataFile& f, uint16_t recSize, int16_t mismatchCode) {
  Engine.EngineError = static_cast<int16_t>(DosSeek(f.OsFile, 0));
  CheckResult(f, 0);
  uint8_t h[HeaderBytes];
  int moved = 0;
  int code = DosReadBytes(f.OsFile, h, HeaderBytes, moved);
  if (code == DosOk && moved < HeaderBytes) {
    code = DosReadError;
    NoteDamage(DamageSite::HeaderTooShort, 0);
  }
  Engine.EngineError = static_cast<int16_t>(code);
  CheckResult(f, 0);
  f.FreeHead = GetInt32(h + 0);
  f.FreeCount = GetInt32(h + 4);
  f.TreeRoot = GetInt32(h + 8);
  f.RecordSize = GetUint16(h + 12);
  if (f.RecordSize != recSize) {
    Engine.EngineError = mismatchCode;
    CheckResult(f, 0);
  }
  int32_t records = 0;
  Engine.EngineError = static_cast<int16_t>(DosFileSize(f.OsFile, records));
  CheckResult(f, 0);
  if (records < 1) {
    Engine.EngineError = DosReadError;
    NoteDamage(DamageSite::NoHeaderRecord, 0);
    CheckResult(f, 0);
  }
  f.RecordCount = records;
}

void MakeFile(DataFile& f, const std::string& name, uint16_t recSize) {
  Engine.EngineError = 0;
  EnterEngineCall("MakeFile");
  f = DataFile{};
  int code = DosRewrite(f.OsFile, CutName(name), recSize);
  Engine.EngineOK = code == DosOk;
  if (Engine.EngineOK) {
    if (recSize > MaxDataRecSize) Engine.EngineError = ErrRecordTooLarge;
    if (recSize < MinDataRecSize) Engine.EngineError = ErrRecordTooSmall;
    CheckResult(f, 0);
    WriteFreshHeader(f, recSize);
    Engine.EngineOK = true;
  }
  LeaveCall();
}

void OpenFile(DataFile& f, const std::string& name, uint16_t recSize, FileAccess access) {
  EnterEngineCall("OpenFile");
  f = DataFile{};
  Engine.EngineError =
      static_cast<int16_t>(DosReset(f.OsFile, CutName(name), recSize, access == FileAccess::ReadOnly));
  Engine.EngineOK = Engine.EngineError == DosOk;
  if (Engine.EngineOK) {
    if (recSize > MaxDataRecSize) Engine.EngineError = ErrRecordTooLarge;
    if (recSize < MinDataRecSize) Engine.EngineError = ErrRecordTooSmall;
    CheckResult(f, 0);
    LoadHeader(f, recSize, ErrDataRecordSize);
  }
  LeaveCall();
}

void CloseFile(DataFile& f) {
  EnterEngineCall("CloseFile");
  if (!f.OsFile.ReadOnly) {
    HeaderIntoScratch(f);
    PutRec(f, 0, ScratchRecord);
  }
  Engine.EngineError = static_cast<int16_t>(DosClose(f.OsFile));
  CheckResult(f, 0);
  LeaveCall();
}

void GetRec(DataFile& f, int32_t recNo, void* buffer) {
  EnterEngineCall("GetRec");
  Engine.EngineError = static_cast<int16_t>(DosSeek(f.OsFile, recNo));
  CheckResult(f, recNo);
  int moved = 0;
  int code = DosRead(f.OsFile, buffer, moved);
  if (moved == 0) Engine.EngineError = static_cast<int16_t>(code ? code : DosReadError);
  CheckResult(f, recNo);
  LeaveCall();
}

void PutRec(DataFile& f, int32_t recNo, const void* buffer) {
  EnterEngineCall("PutRec");
  Engine.EngineError = static_cast<int16_t>(DosSeek(f.OsFile, recNo));
  CheckResult(f, recNo);
  int moved = 0;
  int code = DosWrite(f.OsFile, buffer, moved);
  if (moved == 0) Engine.EngineError = static_cast<int16_t>(code ? code : DosWriteError);
  CheckResult(f, recNo);
  LeaveCall();
}

int32_t NextFreeRecord(DataFile& f) {
  if (f.FreeHead == -1) {
    if (f.RecordCount == INT32_MAX) {  // no record number left
      Engine.EngineError = DosWriteError;
      CheckResult(f, f.RecordCount);
    }
    return f.RecordCount++;
  }
  int32_t n = f.FreeHead;
  if (n < 1 || n >= f.RecordCount) ReportDamage(f, 0, DamageSite::FreeHeadOutOfRange, n);
  GetRec(f, n, ScratchRecord);
  int32_t next = GetInt32(ScratchRecord);
  if (next != -1 && (next < 1 || next >= f.RecordCount || next == n))
    ReportDamage(f, n, DamageSite::FreeLinkOutOfRange, next);
  f.FreeHead = next;
  f.FreeCount--;
  return n;
}

void AddRec(DataFile& f, int32_t& recNo, const void* buffer) {
  EnterEngineCall("AddRec");
  recNo = NextFreeRecord(f);
  PutRec(f, recNo, buffer);
  LeaveCall();
}
