// SPDX-License-Identifier: MIT
#include "isp/IspFrames.h"

#include <gtest/gtest.h>

#include <numeric>

namespace nrflash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins the exact bytes the frame builders produce and the check byte that closes them. Apart from
// the handshake, the expected frames run 0x55, a length, the command with its operands, then the
// XOR of all bytes after 0x55. XorCheck fills that last byte and CheckByteValid compares it, so
// the two must cover the same range.
TEST(IspFrames, CommandFramesAsTheyGoOnTheWire) {
  struct Case {
    const char* what;
    Frame frame;
    Bytes bytes;
  };
  // 0xE808 goes low byte first, but the 32-bit target value and the page address go high byte
  // first. A page holds eight 128-byte blocks, so block 13 is in page 13 / 8 = 1, at 0x000400.
  const Case cases[] = {
      {"baud test", BaudTestFrame(), {0x55, 0x01, 0x02, 0x03}},
      {"end", EndFrame(), {0x55, 0x01, 0x07, 0x06}},
      {"downloader cancel", CancelFrame(), {0x55, 0x01, 0x10, 0x11}},
      {"erase FLASH", EraseFrame(kAreaFlash), {0x55, 0x02, 0x05, 0x28, 0x2F}},
      {"erase XDATA", EraseFrame(kAreaXdata), {0x55, 0x02, 0x05, 0x04, 0x03}},
      {"set baud 10", SetBaudFrame(10), {0x55, 0x02, 0x01, 0x0A, 0x09}},
      {"model check NR7QKM1003 with RC calibration", ModelCheckFrame(0xE808, true),
       {0x55, 0x04, 0x04, 0x08, 0xE8, 0x01, 0x04 ^ 0x04 ^ 0x08 ^ 0xE8 ^ 0x01}},
      {"downloader target check", TargetCheckFrame(0xE808, 0x0012ABCD),
       {0x55, 0x07, 0x0F, 0x08, 0xE8, 0x00, 0x12, 0xAB, 0xCD, 0x9C}},
      {"page erase for block 13 (page 1)", PageEraseFrame(kAreaFlash, 13),
       {0x55, 0x05, 0x0A, 0x28, 0x00, 0x04, 0x00, 0x05 ^ 0x0A ^ 0x28 ^ 0x04}},
      {"page erase for block 255 (page 31)", PageEraseFrame(kAreaFlash, 255),
       {0x55, 0x05, 0x0A, 0x28, 0x00, 0x7C, 0x00, 0x05 ^ 0x0A ^ 0x28 ^ 0x7C}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.frame, c.bytes) << c.what;
  EXPECT_EQ(Bytes(HandshakeRequest().begin(), HandshakeRequest().end()), (Bytes{0xC1, 0x83, 0x07}));
}

TEST(IspFrames, BlockWriteCarriesAddressCountAndTheBlocksBytes) {
  Bytes image(0x8000);
  std::iota(image.begin(), image.end(), std::uint8_t{0});
  // Block 5 starts at 5 * 128 = 640, or 0x000280. Length 0x86 is 134: command, area, three address
  // bytes, count and 128 data bytes. With 0x55, the length and the check byte that makes 137.
  const Frame f = WriteBlockFrame(kCmdWriteBlock, kAreaFlash, 5, image);
  ASSERT_EQ(f.size(), 137u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{0x55, 0x86, 0x06, 0x28, 0x00, 0x02, 0x80, 0x80}));
  EXPECT_TRUE(std::equal(f.begin() + 8, f.end() - 1, image.begin() + 640));
  EXPECT_TRUE(CheckByteValid(f));

  const Frame high = WriteBlockFrame(kCmdWriteBlock, kAreaFlash, 255, image);
  EXPECT_EQ(Bytes(high.begin() + 4, high.begin() + 7), (Bytes{0x00, 0x7F, 0x80}));
}

TEST(IspFrames, XorCheckWritesAndReturnsTheCheckByte) {
  // The leading 0xAA stays out of the XOR, and the final zero is only room for the result, 0xD9.
  Bytes reply{0xAA, 0x03, 0x80, 0x00, 0x5A, 0x00};
  EXPECT_EQ(XorCheck(reply), 0x03 ^ 0x80 ^ 0x5A);
  EXPECT_EQ(reply.back(), 0x03 ^ 0x80 ^ 0x5A);
  EXPECT_TRUE(CheckByteValid(reply));
  reply[4] ^= 1;
  EXPECT_FALSE(CheckByteValid(reply));
}

}  // namespace
}  // namespace nrflash
