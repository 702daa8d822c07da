// The three stores measured side by side on the same titles: our table calls, SQLite (a table with a
// unique text key and a blob, journal and sync off, prepared statements) and LMDB (one write
// transaction without sync). Owns BenchReaders, the one open reader per store; OpenReader and
// CloseReader pair up. Never build a store while its reader is open, and never run two readers of
// our engine at once (the table must stay at one address, and it is the one in BenchReaders).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Store { Ours, Sqlite, Lmdb };
constexpr int StoreCount = 3;
constexpr Store AllStores[StoreCount] = {Store::Ours, Store::Sqlite, Store::Lmdb};

const char* StoreName(Store s);
// The files a store keeps under the base path (ours: base.DAT and base.IDX; SQLite: base.sqlite;
// LMDB: base.mdb and its lock file).
std::vector<std::string> StoreFiles(Store s, const std::string& base);
int64_t StoreBytes(Store s, const std::string& base);
void RemoveStore(Store s, const std::string& base);

// Builds the store afresh from the titles in the given order (title i gets record number i + 1's
// payload). False with a message on standard error when something failed.
bool BuildStore(Store s, const std::string& base, std::vector<std::string>& titles);

// Opens the built store for reading (SQLite and LMDB inside one read transaction).
bool OpenReader(Store s, const std::string& base);
void CloseReader(Store s);
// Exact lookups of keys[begin, end): each found key's 80-byte record is copied out. The count found.
int64_t LookUpKeys(Store s, std::vector<std::string>& keys, size_t begin, size_t end);
// Every key in order, each copied into a string. The count listed.
int64_t ListKeys(Store s);
// A check sum of the records and keys copied out, so that no copy can be left out.
uint64_t ReaderSum();
