// Damaged archives found by fuzzing the archive reader, kept as the cases that once went wrong
// (their fuzz inputs are in tests/fuzz/corpus/archive/regression-*).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/datafile.h"
#include "tests/support/engine_fixture.h"
#include "viewer/browser/connect.h"
#include "viewer/browser/linelist.h"

namespace {

constexpr int PageSize = 3197, ItemSize = 84;

// An index page of 38 items keyed K01..K38, every child (LeftPage and each RightPage) `child`.
std::string Page(int32_t child) {
  std::string p(PageSize, '\0');
  p[0] = 38;
  std::memcpy(&p[1], Le32(child).data(), 4);
  for (int i = 0; i < 38; i++) {
    std::string item = Le32(1) + Le32(child);
    char key[4];
    std::snprintf(key, sizeof key, "K%02d", i + 1);
    item += std::string(1, 3) + key;
    p.replace(5 + i * ItemSize, item.size(), item);
  }
  return p;
}

class DamagedArchive : public EngineTest {};

// Pages 1 to 7 each have all 39 children on the next page, page 8 is a leaf: every page passes the
// checks made when it is read, but listing the keys would give 38 * 39^7 of them, and "Collega"
// would fill the memory with them. Stepping to a key not above the current one is damage.
TEST_F(DamagedArchive, SharedSubtreesEndCollegaWithTheReport) {
  std::string idx = Le32(-1) + Le32(0) + Le32(1) + Le16(PageSize) + std::string(PageSize - 14, '\0');
  for (int32_t p = 1; p <= 7; p++) idx += Page(p + 1);
  idx += Page(0);
  SetFileBytes("VAGA.IDX", idx);
  SetFileBytes("VAGA.DAT", Le32(-1) + Le32(0) + Le32(0) + Le16(80) + std::string(66, '\0') +
                               std::string("\x03K01", 4) + std::string(72, '\0') + Le32(0));
  SetFileBytes("VAGA.STR", std::string("\x01\x0c", 2) + std::string(74, '\0'));
  EXPECT_FATAL(ConnectArchive(),
               "Error 100: Disk read error", "VAGA.IDX", 7, "NextKey");
}

}  // namespace
