// The parts of a table (the table calls are in engine.h): a data file and its index without
// duplicates. Only the engine and what inspects it on purpose (the dump, the bench, the tests) see
// them; such an owner of a Table by value keeps it at one address while open (its index is in the
// page buffer) and closes it with VXClose.
#pragma once
#include <cstdint>
#include <string>

#include "engine/btree.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/indexfile.h"

struct Table {
  DataFile Data;
  IndexFile Index;
};
