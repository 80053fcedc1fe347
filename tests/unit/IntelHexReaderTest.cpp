// SPDX-License-Identifier: MIT
#include "image/IntelHexReader.h"

#include <gtest/gtest.h>

#include "tests/support/HexText.h"

namespace nrflash {
namespace {

using test::Counting;
using test::DataRecord;
using test::HexRecord;
using test::kEndRecord;

// Feeds Intel HEX text to ParseIntelHex with a 16 KB flash size and checks the outcome, the image
// size, the bytes placed and, for bad input, the kind of fault and its line. Most texts are joined
// from the record builders in the test support code, which supply the checksum and the line end;
// faulty records are made by damaging a good one or are written out by hand. The cases share no
// state.
constexpr std::uint32_t k16K = 0x4000;

std::uint8_t At(const HexParseResult& r, std::size_t i) { return r.image.at(i); }

// The returned buffer spans the whole flash, while imageSize covers just the part the records
// reach: the second record starts at 0x100 and holds 16 bytes, so 0x110. The two fillers differ on
// purpose of the rule: a gap below imageSize reads 0x00, the rest up to 16 KB reads 0xFF.
TEST(ParseIntelHex, GapsReadZeroInsideTheImageAndFFAfterIt) {
  const std::string text = DataRecord(0x0000, Counting(16, 0x10)) + DataRecord(0x0100, Counting(16, 0x80)) + kEndRecord;
  HexParseResult r = ParseIntelHex(text, k16K);
  ASSERT_EQ(r.outcome, HexOutcome::Loaded);
  EXPECT_EQ(r.imageSize, 0x110u);
  ASSERT_EQ(r.image.size(), k16K);
  EXPECT_EQ(At(r, 0x00), 0x10);
  EXPECT_EQ(At(r, 0x0F), 0x1F);
  for (std::size_t i = 0x10; i < 0x100; ++i) ASSERT_EQ(At(r, i), 0x00) << i;
  EXPECT_EQ(At(r, 0x100), 0x80);
  EXPECT_EQ(At(r, 0x10F), 0x8F);
  for (std::size_t i = 0x110; i < k16K; ++i) ASSERT_EQ(At(r, i), 0xFF) << i;
}

// The expected size is the larger of two numbers: the furthest address written plus one, and the
// total of all data bytes. Three overlapping 16-byte records reach only 0x14 but total 48, so 48
// wins; 255 bytes at 0x100 reach 0x1FF although a later record starts higher and ends at 0x111.
TEST(ParseIntelHex, ImageSizeRule) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"highest address + count beats a smaller byte total",
       DataRecord(0x0200, Counting(8)) + DataRecord(0x0000, Counting(4)) + kEndRecord, 0x208},
      {"byte total beats the highest address when records overlap",
       DataRecord(0x0000, Counting(16)) + DataRecord(0x0000, Counting(16)) + DataRecord(0x0004, Counting(16)) + kEndRecord,
       48},
      {"the later of two records at the highest address decides",
       DataRecord(0x0100, Counting(4)) + DataRecord(0x0100, Counting(16)) + kEndRecord, 0x110},
      // Overlapping records: the image reaches the furthest byte written.
      {"a shorter record at the same highest address after a longer one",
       DataRecord(0x0100, Counting(16)) + DataRecord(0x0100, Counting(4)) + kEndRecord, 0x110},
      {"a long record overlapped by a later, higher one",
       DataRecord(0x0100, Counting(255)) + DataRecord(0x0110, {0xEE}) + kEndRecord, 0x1FF},
      {"records after the end record are never read",
       DataRecord(0x0000, Counting(16)) + kEndRecord + DataRecord(0x1000, Counting(16)), 16},
      {"two end records: the first ends the file",
       DataRecord(0x0000, Counting(4)) + kEndRecord + DataRecord(0x0200, Counting(4)) + kEndRecord, 4},
      {"start address records are not data",
       HexRecord(0x03, 0x0000, {0x12, 0x34, 0x56, 0x78}) + DataRecord(0x0000, Counting(2)) +
           HexRecord(0x05, 0x0000, {0x00, 0x00, 0x80, 0x00}) + kEndRecord,
       2},
      {"extended segment base moves the data", HexRecord(0x02, 0, {0x01, 0x00}) + DataRecord(0x0010, Counting(2)) + kEndRecord,
       0x1012},
      {"blank lines, CRLF and lower-case digits are fine", "\r\n:0400000001020304f2\r\n\r\n:00000001ff\r\n", 4},
      {"only an end record", kEndRecord, 0},
      {"image exactly as large as the flash",
       DataRecord(0x3FF0, Counting(16)) + kEndRecord, k16K},
  };
  // The segment case expects 0x1012 because the base 0x0100 is multiplied by 16 to 0x1000, then
  // the record's address 0x10 and its two bytes are added.
  for (const Case& c : cases) {
    HexParseResult r = ParseIntelHex(c.text, k16K);
    EXPECT_EQ(r.outcome, HexOutcome::Loaded) << c.what;
    EXPECT_EQ(r.imageSize, c.size) << c.what;
  }
}

// Records are applied in file order, so the single 9 replaces the 3 at address 2 and leaves its
// neighbour 4 alone. The last byte lands at 0x1000 + 0x10, and the address after it already shows
// the 0xFF filler.
TEST(ParseIntelHex, DataLandsWhereRecordsSayIncludingLaterOverlaps) {
  const std::string text = DataRecord(0x0000, {1, 2, 3, 4}) + DataRecord(0x0002, {9}) +
                           HexRecord(0x02, 0, {0x01, 0x00}) + DataRecord(0x0010, {0xAB}) + kEndRecord;
  HexParseResult r = ParseIntelHex(text, k16K);
  ASSERT_EQ(r.outcome, HexOutcome::Loaded);
  EXPECT_EQ(At(r, 0), 1);
  EXPECT_EQ(At(r, 2), 9);
  EXPECT_EQ(At(r, 3), 4);
  EXPECT_EQ(At(r, 0x1010), 0xAB);
  EXPECT_EQ(At(r, 0x1011), 0xFF);
}

// The limit applies to the end of each record, not just to its start: 0x3FF0 + 17 is 0x4001, one
// more than 0x4000. In the out-of-order case the first record ends at 0x4008 while the later,
// higher one ends at 0x3FFA, so looking at the last address alone would accept it. No partial
// image is handed back.
TEST(ParseIntelHex, ImagesThatDoNotFitAreTooBig) {
  const std::pair<const char*, std::string> cases[] = {
      {"one byte past the flash", DataRecord(0x3FF0, Counting(17)) + kEndRecord},
      {"data above 64 KB through a linear base", HexRecord(0x04, 0, {0x00, 0x01}) + DataRecord(0, {1}) + kEndRecord},
      // The highest record is small and the total is small, but an earlier
      // record reaches past the end of the flash.
      {"an out-of-order record reaching past the end",
       DataRecord(0x3FF8, Counting(16)) + DataRecord(0x3FF9, {1}) + kEndRecord},
  };
  for (const auto& [what, text] : cases) {
    HexParseResult r = ParseIntelHex(text, k16K);
    EXPECT_EQ(r.outcome, HexOutcome::TooBig) << what;
    EXPECT_TRUE(r.image.empty()) << what;
  }
}

TEST(ParseIntelHex, BadRecordsNameTheirLine) {
  const std::string good = DataRecord(0x0000, Counting(4));
  std::string badChecksum = DataRecord(0x0010, Counting(4));
  // The built record ends in a line feed, so the last checksum digit sits two from the end.
  badChecksum[badChecksum.size() - 2] ^= 1;  // last checksum digit
  std::string notHex = DataRecord(0x0010, Counting(4));
  // The colon, count, address and type take indices 0 to 8, so index 10 is the second digit of the
  // first data byte.
  notHex[10] = 'G';
  struct Case {
    const char* what;
    std::string text;
    HexRecordFault fault;
    std::size_t line;
  };
  const Case cases[] = {
      {"checksum mismatch", good + badChecksum + kEndRecord, HexRecordFault::BadChecksum, 2},
      {"non-hex digit", good + "\n" + notHex + kEndRecord, HexRecordFault::NotHex, 3},
      {"count runs past the end of the text", good + ":10000000010203", HexRecordFault::Truncated, 2},
      {"record shorter than its header", ":0000", HexRecordFault::Truncated, 1},
      {"count runs into the next line", ":0400000001020304\n" + kEndRecord, HexRecordFault::NotHex, 1},
      {"unknown record type", HexRecord(0x06, 0, {}) + kEndRecord, HexRecordFault::UnknownType, 1},
      {"base record of the wrong length", HexRecord(0x04, 0, {0x01}) + kEndRecord, HexRecordFault::BadLength, 1},
  };
  for (const Case& c : cases) {
    HexParseResult r = ParseIntelHex(c.text, k16K);
    EXPECT_EQ(r.outcome, HexOutcome::BadRecord) << c.what;
    EXPECT_EQ(r.fault, c.fault) << c.what;
    EXPECT_EQ(r.faultLine, c.line) << c.what;
  }
  EXPECT_EQ(HexFaultMessage(HexRecordFault::BadChecksum, 2), "HEX文件第2行记录校验和错误!");
}

// Two records, a blank line, then the bad record: line 4 with LF, CR LF or
// lone CR line ends.
TEST(ParseIntelHex, LineNumbersCountEveryKindOfLineEnd) {
  // Builds a record without its line end, so that each case can supply its own.
  auto record = [](std::uint16_t address) {
    std::string r = DataRecord(address, Counting(4));
    r.pop_back();  // its "\n"
    return r;
  };
  std::string bad = record(0x0030);
  bad.back() ^= 1;
  const std::pair<std::string, std::size_t> cases[] = {{"\n", 4}, {"\r\n", 4}, {"\r", 4}};
  for (const auto& [eol, line] : cases) {
    const std::string text = record(0) + eol + record(0x10) + eol + eol + bad + eol + kEndRecord;
    HexParseResult r = ParseIntelHex(text, k16K);
    EXPECT_EQ(r.fault, HexRecordFault::BadChecksum) << eol.size();
    EXPECT_EQ(r.faultLine, line) << "line ends of " << eol.size() << " bytes, first " << int{eol[0]};
  }
}

// Data without an end record is refused even when every record in it is well formed, and empty
// text gets the same outcome.
TEST(ParseIntelHex, NoEndRecord) {
  EXPECT_EQ(ParseIntelHex("", k16K).outcome, HexOutcome::NoEndRecord);
  EXPECT_EQ(ParseIntelHex(DataRecord(0, Counting(16)), k16K).outcome, HexOutcome::NoEndRecord);
}

}  // namespace
}  // namespace nrflash
