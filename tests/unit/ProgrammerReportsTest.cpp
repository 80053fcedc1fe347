// SPDX-License-Identifier: MIT
// The programmer's output reports byte for byte, the data-block plan, and
// reading input reports.
#include <gtest/gtest.h>

#include <numeric>

#include "core/ChipCatalog.h"
#include "programmer/ProgrammerReports.h"

namespace nrflash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The report with only the named bytes set (byte 64 aside).
OutReport Expected(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  // Starting from zeros means that a stray value in a byte the case does not name fails the
  // comparison.
  OutReport r{};
  for (auto [i, v] : bytes) r[i] = v;
  return r;
}

// Compares bytes 0..63 and checks byte 64 against the sum of bytes 1..63.
void ExpectReport(const OutReport& actual, const OutReport& expected, const char* what) {
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(actual[i], expected[i]) << what << ", byte " << i;
  // Byte 0 is left out of the sum, though the loop above still compares it. The 0u start value
  // makes the addition run in unsigned int, and the mask then keeps the low eight bits.
  const unsigned sum = std::accumulate(actual.begin() + 1, actual.begin() + 64, 0u);
  EXPECT_EQ(actual[64], sum & 0xFF) << what << ", check byte";
}

TEST(ProgrammerReports, CommandReportsByteForByte) {
  // The pointer is used unchecked, so this name has to be in the chip catalog.
  const ChipModel& m1003 = *FindChipByName("NR7QKM1003");
  const FileTag tag{'b', 'l', 'i', 'n', 'k', 0, 0, 0};
  struct Case {
    const char* what;
    OutReport actual;
    OutReport expected;
  };
  // In these command reports byte 1 is 0x80 plus the number of bytes that follow from byte 2: 0x83
  // covers the code and two length bytes, 0x97 covers bytes 2 to 24. The model word goes low byte
  // first, 0xE808 as 08 E8, but length and limit go high byte first, 1000 as 00 00 03 E8. With the
  // limit off, bytes 20 to 24 stay zero even though 1234 is passed. A name fills at most bytes 5
  // to 19, so it cannot run into the limit flag at byte 20.
  const Case cases[] = {
      {"start", ReportStart(), Expected({{1, 0x81}, {2, 0x01}})},
      {"flash identity", ReportFlashId(), Expected({{1, 0x81}, {2, 0x03}})},
      {"checksum query", ReportChecksumQuery(), Expected({{1, 0x81}, {2, 0x04}})},
      {"length 8 KB", ReportLength(0x2000), Expected({{1, 0x83}, {2, 0x05}, {3, 0x20}, {4, 0x00}})},
      {"length 32 KB", ReportLength(0x8000), Expected({{1, 0x83}, {2, 0x05}, {3, 0x80}, {4, 0x00}})},
      {"length: only 16 bits", ReportLength(0x12345), Expected({{1, 0x83}, {2, 0x05}, {3, 0x23}, {4, 0x45}})},
      {"model NR7QKM1003, no limit", ReportModel(m1003.ProgrammerModelWord, m1003.DisplayName, false, 1234),
       Expected({{1, 0x97}, {2, 0x09}, {3, 0x08}, {4, 0xE8}, {5, 'N'}, {6, 'R'}, {7, '7'}, {8, 'Q'}, {9, 'K'},
                 {10, 'M'}, {11, '1'}, {12, '0'}, {13, '0'}, {14, '3'}})},
      {"model, limit 1000", ReportModel(0xE808, "NR7QKM1003", true, 1000),
       Expected({{1, 0x97}, {2, 0x09}, {3, 0x08}, {4, 0xE8}, {5, 'N'}, {6, 'R'}, {7, '7'}, {8, 'Q'}, {9, 'K'},
                 {10, 'M'}, {11, '1'}, {12, '0'}, {13, '0'}, {14, '3'}, {20, 0x01}, {21, 0x00}, {22, 0x00},
                 {23, 0x03}, {24, 0xE8}})},
      {"model, limit 500", ReportModel(0xC220, "X", true, 500),
       Expected({{1, 0x97}, {2, 0x09}, {3, 0x20}, {4, 0xC2}, {5, 'X'}, {20, 0x01}, {23, 0x01}, {24, 0xF4}})},
      {"model, limit of eight digits", ReportModel(0xC220, "", true, 99999999),
       Expected({{1, 0x97}, {2, 0x09}, {3, 0x20}, {4, 0xC2}, {20, 0x01}, {21, 0x05}, {22, 0xF5}, {23, 0xE0},
                 {24, 0xFF}})},
      {"model name cut at 15 bytes", ReportModel(0x0000, "ABCDEFGHIJKLMNOPQRS", false, 0),
       Expected({{1, 0x97}, {2, 0x09}, {5, 'A'}, {6, 'B'}, {7, 'C'}, {8, 'D'}, {9, 'E'}, {10, 'F'}, {11, 'G'},
                 {12, 'H'}, {13, 'I'}, {14, 'J'}, {15, 'K'}, {16, 'L'}, {17, 'M'}, {18, 'N'}, {19, 'O'}})},
      {"file tag", ReportFileTag(tag),
       Expected({{1, 0x9F}, {2, 0x08}, {3, 'b'}, {4, 'l'}, {5, 'i'}, {6, 'n'}, {7, 'k'}, {32, 0x01}})},
  };
  for (const Case& c : cases) ExpectReport(c.actual, c.expected, c.what);
  // A literal check, apart from the helper's own sum: 0x81 + 0x01 = 0x82.
  EXPECT_EQ(ReportStart()[64], 0x82);
}

TEST(ProgrammerReports, DataBlocks) {
  Bytes block(60);
  // Sixty different values, 0xA0 to 0xDB, so a shifted or swapped byte shows up.
  std::iota(block.begin(), block.end(), std::uint8_t{0xA0});
  const OutReport full = ReportData(0x0123, block);
  OutReport expected{};
  // 62, the two index bytes plus 60 data bytes. Data blocks do not have the 0x80 that the commands
  // add.
  expected[1] = 0x3E;
  expected[2] = 0x01;
  expected[3] = 0x23;
  std::copy(block.begin(), block.end(), expected.begin() + 4);
  ExpectReport(full, expected, "full block");

  const Bytes last{0x11, 0x22, 0x33, 0x44};
  // Block 273 is 0x0111, hence 01 11, and byte 1 is 2 + 4. The bytes after the short payload must
  // be zero.
  ExpectReport(ReportData(273, last), Expected({{1, 6}, {2, 0x01}, {3, 0x11}, {4, 0x11}, {5, 0x22}, {6, 0x33}, {7, 0x44}}),
               "final block of 4 bytes");
}

TEST(ProgrammerReports, BlockPlanPerCapacity) {
  struct Case {
    std::uint32_t capacity, fullBlocks, finalBytes;
    bool lastFull;
  };
  // Blocks hold 60 bytes: 0x2000 is 8192 = 136 * 60 + 32. With 120 bytes nothing is left over, so
  // the last block is a full one and no shorter block follows.
  const Case cases[] = {
      {0x2000, 136, 32, false},  // final payload length 34
      {0x4000, 273, 4, false},   // 6
      {0x8000, 546, 8, false},   // 10
      {120, 2, 0, true},
  };
  for (const Case& c : cases) {
    const DataBlockPlan p = PlanDataBlocks(c.capacity);
    EXPECT_EQ(p.DataBlockCount, c.fullBlocks) << c.capacity;
    EXPECT_EQ(p.finalBlockBytes, c.finalBytes) << c.capacity;
    EXPECT_EQ(p.LastBlockFull, c.lastFull) << c.capacity;
    // A remainder costs one more report: 137 for 0x2000, but just 2 for 120 bytes.
    EXPECT_EQ(p.ReportCount(), c.fullBlocks + (c.lastFull ? 0 : 1)) << c.capacity;
  }
}

TEST(ProgrammerReports, InputReportsArePaddedOrCut) {
  // The reply code is byte 1, and the checksum is read from bytes 3 to 6, high byte first. This
  // input ends after byte 4.
  const InputReport shortOne(Bytes{0x00, 0x84, 0x00, 0x12, 0x34});
  EXPECT_EQ(shortOne.ReplyCode(), 0x84);
  EXPECT_EQ(shortOne.ChecksumValue(), 0x12340000u);  // bytes 5 and 6 read as zero
  EXPECT_EQ(InputReport(Bytes{}).ReplyCode(), 0x00);

  Bytes big(400, 0x77);
  // A marked byte among equal ones shows that the cut drops the tail and leaves earlier bytes in
  // place.
  big[299] = 0x01;
  const InputReport cut(big);
  EXPECT_EQ(cut[299], 0x01);
  EXPECT_EQ(cut.Bytes().size(), kInReportSize);

  // A 1 in either byte 2 or byte 3 is enough to accept the model; a 2 in both is a refusal.
  EXPECT_TRUE(InputReport(Bytes{0, 0x89, 1, 0}).ModelAccepted());
  EXPECT_TRUE(InputReport(Bytes{0, 0x89, 0, 1}).ModelAccepted());
  EXPECT_FALSE(InputReport(Bytes{0, 0x89, 2, 2}).ModelAccepted());
  EXPECT_EQ(InputReport(Bytes{0, 0x84, 0, 0xDE, 0xAD, 0xBE, 0xEF}).ChecksumValue(), 0xDEADBEEFu);
}

TEST(ProgrammerReports, ProgressLines) {
  struct Case {
    std::uint8_t status;
    const char* text;
    LogColour colour;
  };
  const Case cases[] = {
      {0x10, "--> 芯片1：出错!", LogColour::Red},        {0x11, "--> 芯片1：写flash", LogColour::Normal},
      {0x12, "--> 芯片1：校验内部晶振", LogColour::Normal}, {0x13, "--> 芯片1：烧录完成", LogColour::Normal},
      {0x14, "--> 芯片1：擦除flash", LogColour::Normal},   {0x20, "--> 芯片2：出错", LogColour::Red},
      {0x21, "--> 芯片2：写flash", LogColour::Normal},     {0x22, "--> 芯片2：校验内部晶振", LogColour::Normal},
      {0x23, "--> 芯片2：烧录完成", LogColour::Normal},    {0x24, "--> 芯片2：擦除flash", LogColour::Normal},
  };
  for (const Case& c : cases) {
    const auto line = ProgressReportLine(c.status);
    // ASSERT stops the test before an empty result is dereferenced. The cast makes the status
    // print as a number and not as a character.
    ASSERT_TRUE(line) << int(c.status);
    EXPECT_EQ(line->text, c.text);
    EXPECT_EQ(line->colour, c.colour);
  }
  // These statuses give no line, including the gaps next to the known ranges. 0x30 is among them
  // because the engine answers it by clearing the log and writing two lines, which a single result
  // could not hold.
  for (int s : {0x00, 0x15, 0x1F, 0x25, 0x30, 0xFF}) EXPECT_FALSE(ProgressReportLine(static_cast<std::uint8_t>(s))) << s;
}

}  // namespace
}  // namespace nrflash
