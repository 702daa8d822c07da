// Key search and insertion on an open IndexFile: FindKey, SearchKey, NextKey and ResetPosition
// keep the current position in the IndexFile's Trail; AddKey inserts with page splits and grows
// the tree at the root. Results come through Engine.EngineOK. Every call taking a key cuts the
// caller's variable to the index's KeyLength. Do not interleave NextKey with AddKey on one index.
#pragma once
#include <cstdint>
#include <string>

#include "engine/indexfile.h"

// Negative, zero or positive as key a (record aRec) sorts below, equal to or above key b: bytes
// unsigned, a proper prefix first; record numbers decide equal keys when duplicates are allowed.
int CompareKeys(const std::string& a, int32_t aRec, const std::string& b, int32_t bRec, bool duplicates);
// EngineOK true when key is present: recNo set, position at the key. Otherwise recNo unchanged
// and the position just before where the key would stand.
void FindKey(IndexFile& x, int32_t& recNo, std::string& key);
// EngineOK true when key or a greater key exists: key and recNo then hold it; else unchanged.
void SearchKey(IndexFile& x, int32_t& recNo, std::string& key);
// EngineOK true with the key after the current position; false at the end (variables unchanged,
// position cleared, so the next call starts at the smallest key).
void NextKey(IndexFile& x, int32_t& recNo, std::string& key);
// Clears the position; EngineOK unchanged.
void ResetPosition(IndexFile& x);
// EngineOK true when the pair was added, false when an equal entry exists (nothing changes).
// The position is cleared.
void AddKey(IndexFile& x, int32_t recNo, std::string& key);
// AddKey of a key that FindKey has just reported absent from x, with no other call on x or on the
// page buffer in between (VXInsert): the insertion follows the pages of that search instead of
// searching them again, and leaves files and buffer as AddKey would. Otherwise it is AddKey.
void AddKeyAfterFind(IndexFile& x, int32_t recNo, std::string& key);
// Debug check of the whole tree: page fill, key order, leaf level, page numbers. False with the
// reason in *why. It reads every page through the buffer (and so may write back dirty ones); a
// page that fails the checks made on every read still ends the program.
bool CheckTree(IndexFile& x, std::string* why = nullptr);
