// SPDX-License-Identifier: MIT
// Serial numbers in their four forms, where they may go in an image, the
// copy of the image that carries one, and the counter file's text.
#include <gtest/gtest.h>

#include "image/ImageMath.h"
#include "isp/SerialCounterState.h"
#include "isp/SerialNumbers.h"

namespace nrflash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each row is run both ways: the value is encoded at its width and form, and the bytes, if there
// are any, must decode to the same value. No bytes are expected where the value is too large for
// the width (256 in one byte, 100 in one BCD byte) or where the width is 0 or 17.
TEST(SerialNumbers, FormsAndWidthsGiveTheseBytes) {
  struct Case {
    std::uint64_t value;
    int width;
    SerialFormat format;
    std::optional<Bytes> bytes;
  };
  // Le and Be pad with zero bytes on the high side, so 0x1234 in 4 bytes is 34 12 00 00 or 00 00
  // 12 34. Bcd packs two decimal digits into a byte, so 1234 in 3 bytes is 00 12 34. Ascii pads
  // with the character '0', not with a zero byte.
  const Case cases[] = {
      {0x1234, 4, SerialFormat::Le, Bytes{0x34, 0x12, 0x00, 0x00}},
      {0x1234, 4, SerialFormat::Be, Bytes{0x00, 0x00, 0x12, 0x34}},
      {255, 1, SerialFormat::Le, Bytes{0xFF}},
      {256, 1, SerialFormat::Le, std::nullopt},
      {0x0102030405060708, 10, SerialFormat::Le, Bytes{8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},
      {0x0102030405060708, 10, SerialFormat::Be, Bytes{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {UINT64_MAX, 8, SerialFormat::Be, Bytes(8, 0xFF)},
      {1234, 3, SerialFormat::Bcd, Bytes{0x00, 0x12, 0x34}},
      {99, 1, SerialFormat::Bcd, Bytes{0x99}},
      {100, 1, SerialFormat::Bcd, std::nullopt},
      {42, 4, SerialFormat::Ascii, Bytes{'0', '0', '4', '2'}},
      {9999, 4, SerialFormat::Ascii, Bytes{'9', '9', '9', '9'}},
      {10000, 4, SerialFormat::Ascii, std::nullopt},
      {1234567890123456, 16, SerialFormat::Ascii, Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6'}},
      {UINT64_MAX, 16, SerialFormat::Ascii, std::nullopt},
      {UINT64_MAX, 10, SerialFormat::Bcd, Bytes{0x18, 0x44, 0x67, 0x44, 0x07, 0x37, 0x09, 0x55, 0x16, 0x15}},
      {7, 0, SerialFormat::Le, std::nullopt},
      {7, 17, SerialFormat::Le, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeSerial(c.value, c.width, c.format), c.bytes)
        << c.value << " in " << c.width << " bytes " << SerialFormatName(c.format);
    if (c.bytes) {
      EXPECT_EQ(DecodeSerial(*c.bytes, c.format), c.value) << "read back";
    }
  }
  // Bytes no serial number was written as.
  EXPECT_EQ(DecodeSerial(Bytes{'0', 'x'}, SerialFormat::Ascii), std::nullopt);
  // The low half of 0x1A is no decimal digit. The nine 0xFF bytes below need 72 bits, more than
  // the 64-bit value holds, though ten bytes with zero padding decode well above.
  EXPECT_EQ(DecodeSerial(Bytes{0x1A}, SerialFormat::Bcd), std::nullopt);
  EXPECT_EQ(DecodeSerial(Bytes(9, 0xFF), SerialFormat::Le), std::nullopt);
}

TEST(SerialNumbers, LargestAndHowManyFit) {
  EXPECT_EQ(LargestSerial(2, SerialFormat::Le), 65535u);
  // Nine bytes could hold more than 64 bits, so the limit is that of the value type. The same goes
  // for ten BCD bytes: their 20 digits reach past UINT64_MAX.
  EXPECT_EQ(LargestSerial(9, SerialFormat::Be), UINT64_MAX);
  EXPECT_EQ(LargestSerial(2, SerialFormat::Bcd), 9999u);
  EXPECT_EQ(LargestSerial(10, SerialFormat::Bcd), UINT64_MAX);
  EXPECT_EQ(LargestSerial(3, SerialFormat::Ascii), 999u);

  // 1 byte: 0..255.
  EXPECT_TRUE(SerialsFit(250, 1, 6, 1, SerialFormat::Le));    // 250..255
  EXPECT_FALSE(SerialsFit(250, 1, 7, 1, SerialFormat::Le));   // 256 does not
  // The last of six numbers is first + 5 * step: 5 * 51 = 255 still fits one byte, 5 * 52 = 260
  // does not.
  EXPECT_TRUE(SerialsFit(0, 51, 6, 1, SerialFormat::Le));     // 0..255 in steps of 51
  EXPECT_FALSE(SerialsFit(0, 52, 6, 1, SerialFormat::Le));
  EXPECT_FALSE(SerialsFit(256, 1, 0, 1, SerialFormat::Le));   // not even the first
  EXPECT_TRUE(SerialsFit(1, UINT64_MAX, 1, 8, SerialFormat::Le));
  // The second number would be 1 + UINT64_MAX, which wraps to 0 in 64 bits and would look like a
  // fit if the sum were simply compared with the limit.
  EXPECT_FALSE(SerialsFit(1, UINT64_MAX, 2, 8, SerialFormat::Le));  // no overflow into a fit
  EXPECT_TRUE(SerialsFit(90, 1, 10, 1, SerialFormat::Bcd));
  EXPECT_FALSE(SerialsFit(90, 1, 11, 1, SerialFormat::Bcd));
}

// Builds a flash of blank 0xFF bytes with `provided` bytes of `fill` at its start; `provided` must
// not exceed `flash`. The checksum is taken last and covers the whole flash, blank bytes included.
FirmwareImage Image(std::size_t flash, std::size_t provided, std::uint8_t fill) {
  FirmwareImage image;
  image.bytes.assign(flash, 0xFF);
  std::fill(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(provided), fill);
  image.ImageLength = provided;
  const BlockRounding r = RoundToBlocks(provided);
  image.DownloadLength = r.roundedLength;
  image.BlockCount = r.blockCount;
  image.ImageChecksum = SumChecksum(image.bytes);
  return image;
}

TEST(SerialNumbers, WhereASerialMayGo) {
  FirmwareImage image = Image(0x4000, 0x200, 0x5A);
  image.bytes[0x1F0] = 0xFF;  // a blank hole in the data
  image.bytes[0x1F1] = 0xFF;
  struct Case {
    std::uint32_t address;
    int width;
    bool overwrite;
    std::string problem;  // a part of it; empty: fine
  };
  // The flash ends at 0x4000, so 4 bytes at 0x3FFC just fit and at 0x3FFD run one byte over. The
  // data covers 0x000 to 0x1FF: a serial at 0x1FE hits its last two bytes, and three bytes at
  // 0x1F0 leave the two-byte hole at 0x1F2.
  const Case cases[] = {
      {0x3FFC, 4, false, ""},                       // the last bytes of the flash
      {0x3FFD, 4, false, "does not lie inside the model's flash of 16384 bytes"},
      {0x3FFD, 4, true, "does not lie inside the model's flash"},  // overwriting does not make room
      {0x200, 4, false, ""},                        // right after the file's data
      {0x1FE, 4, false, "(0x01FE is not blank); --serial-overwrite writes over it"},
      {0x1FE, 4, true, ""},
      {0x1F0, 2, false, ""},                        // blank bytes inside the data
      {0x1F0, 3, false, "(0x01F2 is not blank)"},
  };
  for (const Case& c : cases) {
    const std::string problem = SerialPlacementProblem(image, SerialLayout{c.address, c.width, SerialFormat::Le}, c.overwrite);
    // An empty text is found in every string, so a fine placement has to be compared for equality
    // or it would pass with any problem reported.
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << std::hex << c.address;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

TEST(SerialNumbers, TheCopyCarriesTheSerialAndItsOwnChecksum) {
  const FirmwareImage image = Image(0x4000, 0x100, 0x11);  // two blocks
  // Past the file's end: the download reaches the block that holds it.
  const SerialLayout far{0x1000, 4, SerialFormat::Be};
  ImagePtr copy = ImageWithSerial(image, far, *EncodeSerial(0xA1B2C3D4, 4, SerialFormat::Be));
  EXPECT_EQ(Bytes(copy->bytes.begin() + 0x1000, copy->bytes.begin() + 0x1004), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
  // The serial ends at 0x1004. Two blocks are 0x100 bytes, so a block is 0x80, and the end rounds
  // up to 0x1080, which is 0x21 blocks.
  EXPECT_EQ(copy->DownloadLength, 0x1080u);
  EXPECT_EQ(copy->BlockCount, 0x21u);
  EXPECT_EQ(copy->ImageChecksum, SumChecksum(copy->bytes));
  EXPECT_NE(copy->ImageChecksum, image.ImageChecksum);
  // The original is left as it was.
  EXPECT_EQ(image.bytes[0x1000], 0xFF);
  // Inside the download: its length stays.
  ImagePtr inside = ImageWithSerial(image, SerialLayout{0x10, 2, SerialFormat::Le}, Bytes{1, 2});
  EXPECT_EQ(inside->DownloadLength, 0x100u);
  EXPECT_EQ(inside->bytes[0x10], 1);
}

TEST(SerialCounterText, ReadsWhatItWroteAndNothingElse) {
  for (std::uint64_t next : {std::uint64_t{0}, std::uint64_t{1042}, UINT64_MAX}) {
    EXPECT_EQ(ParseSerialCounter(SerialCounterText(next)), next);
  }
  const std::string good = SerialCounterText(1042);
  std::string digitChanged = good;
  // 1042 becomes 2042, still a well-formed number, so the reader has to notice the change by more
  // than the shape of the text.
  digitChanged[digitChanged.find("1042")] = '2';
  std::string cut = good.substr(0, good.size() - 3);
  const std::string damaged[] = {"", "next=1042\n", digitChanged, cut, good + "x", std::string(good.size(), '\0')};
  for (const std::string& text : damaged) EXPECT_EQ(ParseSerialCounter(text), std::nullopt) << text;
}

}  // namespace
}  // namespace nrflash
