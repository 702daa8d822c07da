#include "builder/convert.h"

#include <cstring>

#include "builder/output.h"
#include "builder/source.h"
#include "builder/warnings.h"
#include "engine/fatal.h"
#include "ground/program.h"

BuilderState Builder;

namespace {

// An input/output error on VAGA.TXT or VAGA.STR ends the program with the run-time error report.
void CheckIo(int code) {
  if (code != 0) RuntimeError(code);
}

void ReadLine() { CheckIo(TextReadLine(Builder.Source, Builder.Line, MaxLineLength)); }

bool EndOfText() { return TextEof(Builder.Source); }

void AppendRecord(const uint8_t rec[LineRecordBytes]) {
  int moved = 0;
  CheckIo(DosWrite(Builder.LineFile, rec, moved));
}

void AppendLine(const std::string& line) {
  uint8_t rec[LineRecordBytes];
  PackLine(line, rec);
  AppendRecord(rec);
}

void AppendTerminator() {
  uint8_t rec[LineRecordBytes];
  PackTerminator(rec);
  AppendRecord(rec);
}

// A file that is not there is simply not deleted, so a first build works from nothing; any other
// failure to delete is the run-time error.
void DeleteIfPresent(const char* name) {
  int code = DosErase(name);
  if (code != 0 && code != 2) RuntimeError(code);
}

void StoreTitle(const std::string& title) {
  SetEntryTitle(Builder.Entry, title);
  std::string key = title;
  VXInsert(Builder.Archive, Builder.Entry, key);
  if (Engine.EngineOK)
    PrintLine(title + " added.");
  else {
    PrintLine("Trouble on " + title);
    NoteRepeatedTitle(title);  // author's warning: the line of its first use
  }
}

}  // namespace

bool IsTitleLine(const std::string& line) { return line.size() >= 2 && line[0] == '@'; }

bool IsCommentLine(const std::string& line) { return line.size() >= 2 && line[0] == '{'; }

void ConversionTrouble() {
  PrintLine("Having trouble converting source file.");
  PrintLine("Please check the input grammar. ");
  VXClose(Builder.Archive);
  CheckIo(TextClose(Builder.Source));
  EndProgram(0);
}

void ConvertSource() {
  Builder.LineCount = 0;
  Builder.EntryCount = 0;
  ReadLine();
  while (!EndOfText() && Builder.Line.empty()) ReadLine();
  while (!EndOfText()) {
    SetEntryFirstLine(Builder.Entry, Builder.LineCount);
    while (!EndOfText() && !IsTitleLine(Builder.Line)) {
      if (IsCommentLine(Builder.Line)) {
        ReadLine();
      } else {
        AppendLine(Builder.Line);
        ReadLine();
        Builder.LineCount++;
      }
    }
    AppendTerminator();
    Builder.LineCount++;
    if (EndOfText()) ConversionTrouble();
    Builder.EntryCount++;
    while (!EndOfText() && IsTitleLine(Builder.Line)) {
      StoreTitle(Builder.Line.substr(1));
      ReadLine();
    }
    while (!EndOfText() && Builder.Line.empty()) ReadLine();
  }
  PrintLine(std::to_string(Builder.EntryCount));
}

void RunBuilder() {
  Builder.Line.clear();
  std::memset(Builder.Entry, 0, sizeof Builder.Entry);
  CheckIo(TextReset(Builder.Source, SourceFileName));
  // Author's side, before any file is touched: the encoding decided (a UTF-8 source turned into
  // code page 437, one that code page 437 cannot hold refused), then warnings about single lines.
  CheckIo(PrepareSource(Builder.Source));
  CheckIo(WarnAboutLines());
  CheckIo(DosRewrite(Builder.LineFile, LineFileName, LineRecordBytes));
  DeleteIfPresent("VAGA.DAT");
  DeleteIfPresent("VAGA.IDX");
  VXOpen(Builder.Archive, DataFileName, EntryRecordBytes, IndexFileName, TitleKeyLength);
  if (!Engine.EngineOK)
    VXCreate(Builder.Archive, DataFileName, EntryRecordBytes, IndexFileName, TitleKeyLength);
  if (!Engine.EngineOK) ConversionTrouble();
  ConvertSource();
  CheckIo(WarnAboutTitles(Builder.Archive));  // author's warnings against the titles just stored
  CheckIo(TextClose(Builder.Source));
  CheckIo(DosClose(Builder.LineFile));
  VXClose(Builder.Archive);
}
