// The archive's records as bytes: a LineRecord and an EntryRecord packed to their layouts (length
// byte, characters, zeros behind, FirstLine little-endian at 76), read back with an overlong length
// byte cut to 75; which stored lines are the terminator and which are references; and the sizes of
// the line blocks the builder writes (1, 1, 2, 4 ... up to 1024 records).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/records.h"

namespace {

TEST(ArchiveRecords, ALineIsItsLengthItsCharactersAndZeros) {
  uint8_t rec[LineRecordSize];
  std::memset(rec, 0xAA, sizeof rec);
  PackLine("Zorn \x82", rec);
  const uint8_t want[] = {6, 'Z', 'o', 'r', 'n', ' ', 0x82};
  EXPECT_EQ(std::memcmp(rec, want, sizeof want), 0);
  for (size_t i = sizeof want; i < LineRecordSize; i++) ASSERT_EQ(rec[i], 0) << i;
  EXPECT_EQ(UnpackLine(rec), "Zorn \x82");

  PackLine(std::string(80, 'x'), rec);  // cut to 75: the record has no room for more
  EXPECT_EQ(rec[0], 75);
  EXPECT_EQ(UnpackLine(rec), std::string(75, 'x'));
  rec[0] = 200;  // a damaged length byte reads as the whole record, never past it
  EXPECT_EQ(UnpackLine(rec), std::string(75, 'x'));
}

TEST(ArchiveRecords, AnEntryIsItsTitleAndItsFirstLineLittleEndian) {
  uint8_t rec[EntryRecordSize];
  std::memset(rec, 0xAA, sizeof rec);
  PackEntry({"Ondessa", 0x01020304}, rec);
  EXPECT_EQ(rec[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 1), 7), "Ondessa");
  for (int i = 8; i < 76; i++) ASSERT_EQ(rec[i], 0) << i;
  const uint8_t firstLine[] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(rec + 76, firstLine, 4), 0);

  EntryRecord back;
  UnpackEntry(rec, back);
  EXPECT_EQ(back.Title, "Ondessa");
  EXPECT_EQ(back.FirstLine, 0x01020304);
  PackEntry({"X", -1}, rec);
  UnpackEntry(rec, back);
  EXPECT_EQ(back.FirstLine, -1);
}

TEST(ArchiveRecords, TheTerminatorAndReferencesAreToldApartByTheirCharacters) {
  const struct {
    const char* Line;
    bool Terminator, Reference;
  } cases[] = {
      {"\x0C", true, false},     {"\x0C\x0C", false, false}, {"\x0C ", false, false},
      {"#Zorn", false, true},    {"##", false, true},        {"#", false, false},
      {" #Zorn", false, false},  {"", false, false},          {"Zorn", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTerminatorLine(c.Line), c.Terminator) << c.Line;
    EXPECT_EQ(IsReferenceLine(c.Line), c.Reference) << c.Line;
  }
  uint8_t rec[LineRecordSize];
  PackLine("\x0C", rec);  // the terminator as the builder writes it: length 1, a form feed, zeros
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[1], 0x0C);
  EXPECT_TRUE(IsTerminatorLine(UnpackLine(rec)));
}

TEST(ArchiveRecords, LineBlocksGrowFromOneRecordToAThousandAndTwentyFour) {
  DosFile f;
  ASSERT_EQ(DosRewrite(f, "BLOCKS.STR", LineRecordSize), 0);
  LineBlock block;
  std::vector<int> sizes;
  int written = 0;
  for (int flushes = 0; flushes < 14; flushes++) {
    int n = 1;
    while (!AddLineRecord(block, "riga " + std::to_string(written + n))) n++;
    ASSERT_EQ(FlushLineRecords(f, block), 0);
    EXPECT_EQ(block.Count, 0);
    sizes.push_back(n);
    written += n;
    int32_t records = 0;
    ASSERT_EQ(DosFileSize(f, records), 0);
    ASSERT_EQ(records, written);
  }
  const std::vector<int> want = {1, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024};
  EXPECT_EQ(sizes, want);
  // The records lie in the order they were added, each as PackLine makes it.
  for (int32_t r : {0, 1, 2, 1000, written - 1}) {
    ASSERT_EQ(DosSeek(f, r), 0);
    std::string line;
    ASSERT_EQ(ReadLineRecord(f, line), 0);
    EXPECT_EQ(line, "riga " + std::to_string(r + 1));
  }
  DosClose(f);
}

}  // namespace
