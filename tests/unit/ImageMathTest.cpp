// SPDX-License-Identifier: MIT
#include "image/ImageMath.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/ProgrammerFileTag.h"

namespace nrflash {
namespace {

// Pins down the numbers and label texts worked out from a firmware file: hex digit pairs, rounding
// to 128-byte blocks, the sum checksum, the display strings and the eight-byte file tag. The cases
// are independent calls with fixed expected values and share no state.
TEST(ImageMath, HexPairToByteTakesBothCasesAndKeepsOtherCharactersCodes) {
  EXPECT_EQ(HexPairToByte('0', '0'), 0x00);
  EXPECT_EQ(HexPairToByte('a', 'F'), 0xAF);
  EXPECT_EQ(HexPairToByte('F', '9'), 0xF9);
  // 'G' (71) counts as 71: 71 * 16 + 1 = 1137, truncated to 8 bits.
  EXPECT_EQ(HexPairToByte('G', '1'), static_cast<std::uint8_t>(71 * 16 + 1));
}

// Lengths round up to whole 128-byte blocks and zero stays zero: 5000 / 128 is a little over 39,
// which gives 40 blocks and 5120 bytes.
TEST(ImageMath, RoundToBlocks) {
  struct Case { std::uint64_t length; std::uint32_t blocks; std::uint64_t rounded; };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 128}, Case{128, 1, 128}, Case{129, 2, 256},
                        Case{5000, 40, 5120}, Case{0x8000, 256, 0x8000}}) {
    BlockRounding r = RoundToBlocks(c.length);
    EXPECT_EQ(r.blockCount, c.blocks) << c.length;
    EXPECT_EQ(r.roundedLength, c.rounded) << c.length;
  }
}

// For {1, 2, 3, 4} the bytes add up to 10, twice the length is 8, and one more makes 19, or 0x13.
// Empty input leaves just the one.
TEST(ImageMath, SumChecksumAddsTwiceTheLengthPlusOne) {
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  EXPECT_EQ(SumChecksum(four), 0x13u);
  EXPECT_EQ(SumChecksum({}), 1u);
  const std::vector<std::uint8_t> blank(0x2000, 0xFF);
  EXPECT_EQ(SumChecksum(blank), 0x2000u * 0xFF + 0x4000u + 1u);
}

TEST(ImageMath, ChecksumTextsAreEightUpperCaseDigits) {
  EXPECT_EQ(ChecksumDigits(0x1), "00000001");
  EXPECT_EQ(ChecksumDigits(0xABCDEF), "00ABCDEF");
  EXPECT_EQ(ChecksumLabelText(0x7fe0abc), " 校验码：07FE0ABC");
  // A KB is 1024 bytes here, shown with three decimals: 5120 / 1024 reads 5.000.
  EXPECT_EQ(SizeLabelText(5120), " 文件大小：5.000 KB");
  EXPECT_EQ(SizeLabelText(16384), " 文件大小：16.000 KB");
}

TEST(ProgrammerFileTag, FirstEightCharactersOfTheStemLowBytesZeroPadded) {
  using Tag = FileTag;
  EXPECT_EQ(ProgrammerFileTag(u"blink.hex"), (Tag{'b', 'l', 'i', 'n', 'k', 0, 0, 0}));
  EXPECT_EQ(ProgrammerFileTag(u"firmware_v2.release.bin"), (Tag{'f', 'i', 'r', 'm', 'w', 'a', 'r', 'e'}));
  EXPECT_EQ(ProgrammerFileTag(u"README"), (Tag{'R', 'E', 'A', 'D', 'M', 'E', 0, 0}));
  // Nothing stands before the dot, so the stem is empty and all eight bytes stay zero.
  EXPECT_EQ(ProgrammerFileTag(u".hex"), Tag{});
  // 固件 is U+56FA U+4EF6: only the low bytes are kept.
  EXPECT_EQ(ProgrammerFileTag(u"固件.bin"), (Tag{0xFA, 0xF6, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace nrflash
