#include "builder/convert.h"

#include "builder/aside.h"
#include "builder/findings.h"
#include "builder/grammar.h"
#include "builder/output.h"
#include "builder/source.h"
#include "builder/warnings.h"
#include "engine/engine.h"
#include "ground/program.h"

BuilderState Builder;

namespace {

// An input/output error on VAGA.TXT or VAGA.STR ends the program with the run-time error report.
void CheckIo(int code, const char* action, const char* file) {
  if (code != 0) RuntimeError(code, action, file);
}

void ReadLine() {
  CheckIo(TextReadLine(Builder.Source, Builder.Line, MaxLineLength), "read", SourceFileName);
  Builder.LineNumber++;
}

bool EndOfText() { return TextEof(Builder.Source); }

// Line records go to VAGA.STR a block at a time; a block that cannot be written is the run-time
// error on VAGA.STR, as a single record would be.
void FlushLines() { CheckIo(FlushLineRecords(Builder.LineFile, Builder.Lines), "write", LineFileName); }

void WriteLine(const std::string& line) {
  if (AddLineRecord(Builder.Lines, line)) FlushLines();
}

void WriteTerminator() {
  if (AddEntryTerminator(Builder.Lines)) FlushLines();
}

// A file that is not there is simply not deleted, so a first build works from nothing; any other
// failure to delete is the run-time error.
void DeleteIfPresent(const char* name) {
  int code = DosErase(name);
  if (code != 0 && code != 2) RuntimeError(code, "delete", name);
}

void StoreTitle(const std::string& title) {
  Builder.Entry.Title = title;
  uint8_t rec[EntryRecordSize];
  PackEntry(Builder.Entry, rec);
  std::string key = title;
  VXInsert(*Builder.Archive, rec, key);
  if (Engine.EngineOK) {
    if (!Findings.Quiet) PrintLine(title + " added.");
    if (Builder.SearchIndex) {
      if (Builder.EntryTitles.empty()) Builder.EntryFirstRecord = Engine.TableRecNo;
      Builder.EntryTitles.push_back(title.substr(0, TitleKeyLength));
    }
  } else {
    PrintLine("Trouble on " + title);
    NoteRepeatedTitle(title);  // author's warning: the line of its first use
  }
}

// The search index: each entry as it closes, with the titles just stored for it; the stamp once
// the three files are closed. An index that cannot be written (a full disk) fails the build, as
// any file of it would: nothing lands, and a line on standard error says why; --no-search-index
// builds without one.
void IndexEntry() {
  if (!Builder.SearchIndex) return;
  AddSearchEntry(Builder.Index, Builder.Entry.FirstLine, std::move(Builder.EntryTitles), Builder.EntryFirstRecord,
                 std::move(Builder.EntryLines));
  Builder.EntryTitles.clear();
  Builder.EntryLines.clear();
}

void FinishIndex() {
  if (!Builder.SearchIndex) return;
  std::string why;
  if (!FinishSearchIndex(Builder.Index, LineFileName, DataFileName, IndexFileName, why))
    FailProgram(1, "cannot write " + std::string(SearchIndexFileName) + ": " + why +
                       "; the archive in this folder is unchanged (--no-search-index builds without the index)");
}

}  // namespace

void ConversionTrouble(long line, const std::string& error) {
  PrintLine("Having trouble converting source file.");
  PrintLine("Please check the input grammar. ");
  if (line > 0) {
    // The conversion reached the end of the source: every title it could store is keyed, so the
    // references and repeated titles are found as for a build that ends well.
    AddFinding(line, 1, FindingKind::Error, error);
    CheckIo(WarnAboutTitles(*Builder.Archive), "read", SourceFileName);
  }
  VXClose(*Builder.Archive);
  CheckIo(TextClose(Builder.Source), "close", SourceFileName);
  FailBuild();
}

void FailBuild() {
  PrintFindings(true);
  EndProgram(1);
}

void ResetBuilder() {
  TextDrop(Builder.Source);
  DosDrop(Builder.LineFile);
  DropTable(*Builder.Archive);
  Builder = BuilderState{};
  BeginFindings();
}

namespace {

// The source ended inside an entry's text, begun at line first: the error at the last line, which
// the conversion never reads.
[[noreturn]] void TextWithoutTitle(long first) {
  if (IsTitleLine(Builder.Line))
    ConversionTrouble(Builder.LineNumber,
                      "the source ends on a title line; add a blank line after it (the builder never reads the last line)");
  ConversionTrouble(Builder.LineNumber,
                    "the source ends where a title line (\"@\" and the title) was expected after the text begun at line " +
                        std::to_string(first));
}

}  // namespace

void ConvertSource() {
  Builder.LineCount = 0;
  Builder.EntryCount = 0;
  Builder.LineNumber = 0;
  ReadLine();
  while (!EndOfText() && Builder.Line.empty()) ReadLine();
  while (!EndOfText()) {
    Builder.Entry.FirstLine = Builder.LineCount;
    long first = Builder.LineNumber;
    while (!EndOfText() && !IsTitleLine(Builder.Line)) {
      if (IsCommentLine(Builder.Line)) {
        ReadLine();
      } else {
        WriteLine(Builder.Line);
        if (Builder.SearchIndex) Builder.EntryLines.push_back(Builder.Line);
        ReadLine();
        Builder.LineCount++;
      }
    }
    WriteTerminator();
    Builder.LineCount++;
    if (EndOfText()) TextWithoutTitle(first);
    Builder.EntryCount++;
    while (!EndOfText() && IsTitleLine(Builder.Line)) {
      StoreTitle(Builder.Line.substr(1));
      ReadLine();
    }
    IndexEntry();
    while (!EndOfText() && Builder.Line.empty()) ReadLine();
  }
  FlushLines();
  PrintLine(std::to_string(Builder.EntryCount));
}

void RunBuilder() {
  BeginFindings();
  SetRestoreHook(PrintFindingsSoFar);  // a run-time error prints them before its report
  Builder.Line.clear();
  Builder.Lines = LineBlock{};
  Builder.Entry = EntryRecord{};
  CheckIo(TextReset(Builder.Source, SourceFileName), "open", SourceFileName);
  LockBuildFolder();  // one build at a time in a folder
  // Author's side, before any file is touched: the encoding decided (a UTF-8 source turned into
  // code page 437, one that code page 437 cannot hold refused), then warnings about single lines.
  CheckIo(PrepareSource(Builder.Source), "read", SourceFileName);
  CheckIo(WarnAboutLines(), "read", SourceFileName);
  if (SourceForm.Refused) FailBuild();  // nothing touched, nothing printed on standard output
  BeginBuildAside();  // from here on the archive is written in the private folder
  CheckIo(DosRewrite(Builder.LineFile, LineFileName, LineRecordSize), "create", LineFileName);
  DeleteIfPresent(DataFileName);
  DeleteIfPresent(IndexFileName);
  VXOpen(*Builder.Archive, BuilderDataFileName, EntryRecordSize, BuilderIndexFileName, TitleKeyLength);
  if (!Engine.EngineOK)
    VXCreate(*Builder.Archive, BuilderDataFileName, EntryRecordSize, BuilderIndexFileName, TitleKeyLength);
  if (!Engine.EngineOK) ConversionTrouble();
  if (Builder.SearchIndex) BeginSearchIndex(Builder.Index, SearchIndexFileName);
  ConvertSource();
  // Author's warnings against the titles just stored.
  WarnAboutEmptyGuide(Builder.EntryCount);
  CheckIo(WarnAboutTitles(*Builder.Archive), "read", SourceFileName);
  CheckIo(TextClose(Builder.Source), "close", SourceFileName);
  CheckIo(DosClose(Builder.LineFile), "close", LineFileName);
  VXClose(*Builder.Archive);
  FinishIndex();
  if (FindingsFailBuild()) FailBuild();  // --strict and a warning: nothing lands
  PrintFindings(false);
  LandBuild();
}
