// Table calls: a data file and its index (without duplicates) used as one unit. The caller owns the
// Table; it must stay at one address while open (its index is in the page buffer) and be closed
// with VXClose, which writes the index's pages and both headers (unless opened for reading only).
// Results: Engine.EngineOK and Engine.TableRecNo. Never VXClose a table whose files are not open
// (fatal "File not open").
#pragma once
#include <cstdint>
#include <string>

#include "engine/btree.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"

struct Table {
  DataFile Data;
  IndexFile Index;
};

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
// Closes the index, then the data file.
void VXClose(Table& t);
