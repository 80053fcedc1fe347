// SPDX-License-Identifier: MIT
#include "isp/IspFrames.h"

#include <cassert>

namespace nrflash {

// Skips the header and the last byte. Writing i + 1 < size instead of i < size - 1 keeps an empty
// frame from wrapping the unsigned size; frames under three bytes give 0. The end frame 55 01 07
// gets 01 ^ 07 = 06.
std::uint8_t ExpectedCheck(std::span<const std::uint8_t> frame) {
  std::uint8_t x = 0;
  for (std::size_t i = 1; i + 1 < frame.size(); ++i) x ^= frame[i];
  return x;
}

std::uint8_t XorCheck(std::span<std::uint8_t> frame) {
  assert(frame.size() >= 2);
  const std::uint8_t x = ExpectedCheck(frame);
  frame.back() = x;
  return x;
}

bool CheckByteValid(std::span<const std::uint8_t> frame) {
  // The size test must come first, since back() needs a byte to read.
  return frame.size() >= 2 && ExpectedCheck(frame) == frame.back();
}

// The length travels in one byte, so a body may hold at most 255 bytes. EraseFrame(kAreaFlash)
// becomes 55 02 05 28 2F.
Frame ShortFrame(std::span<const std::uint8_t> body) {
  Frame f;
  f.reserve(body.size() + 3);
  f.push_back(kShortHeader);
  f.push_back(static_cast<std::uint8_t>(body.size()));
  f.insert(f.end(), body.begin(), body.end());
  // Makes room for the check byte, which XorCheck writes over the last place; without it the last
  // body byte would be lost.
  f.push_back(0);
  XorCheck(f);
  return f;
}

std::span<const std::uint8_t, 3> HandshakeRequest() {
  // Static, because the returned span points into it.
  static constexpr std::uint8_t kRequest[3] = {0xC1, 0x83, 0x07};
  return std::span<const std::uint8_t, 3>(kRequest);
}

namespace {

Frame Command(std::initializer_list<std::uint8_t> body) {
  return ShortFrame(std::span<const std::uint8_t>(body.begin(), body.size()));
}

std::uint8_t Lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
std::uint8_t Hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }

}  // namespace

Frame SetBaudFrame(std::uint8_t baudIndex) { return Command({kCmdSetBaud, baudIndex}); }
Frame BaudTestFrame() { return Command({kCmdBaudTest}); }

Frame ModelCheckFrame(std::uint16_t modelWord, bool calibrateRc) {
  // The model word goes low byte first: 0x1234 is sent as 34 12.
  return Command({kCmdModelCheck, Lo(modelWord), Hi(modelWord), static_cast<std::uint8_t>(calibrateRc ? 1 : 0)});
}

Frame EraseFrame(std::uint8_t area) { return Command({kCmdErase, area}); }

Frame WriteBlockFrame(std::uint8_t command, std::uint8_t area, std::uint32_t blockIndex,
                      std::span<const std::uint8_t> source) {
  // Block 9 starts at 1152 = 0x480, sent as 00 04 80. With 128 data bytes the body is 134 long.
  const std::uint32_t a = blockIndex * kIspBlockSize;
  assert(source.size() >= a + kIspBlockSize);
  std::vector<std::uint8_t> body{command,
                                 area,
                                 static_cast<std::uint8_t>(a >> 16),
                                 static_cast<std::uint8_t>(a >> 8),
                                 static_cast<std::uint8_t>(a),
                                 static_cast<std::uint8_t>(kIspBlockSize)};
  body.insert(body.end(), source.begin() + a, source.begin() + a + kIspBlockSize);
  return ShortFrame(body);
}

Frame PageEraseFrame(std::uint8_t area, std::uint32_t blockIndex) {
  // The integer division rounds down to the first block of the page: block 13 gives 13 / 8 * 8 =
  // 8, address 1024, sent as 00 04 00.
  const std::uint32_t a = blockIndex / kBlocksPerPage * kBlocksPerPage * kIspBlockSize;
  return Command({kCmdPageErase, area, static_cast<std::uint8_t>(a >> 16), static_cast<std::uint8_t>(a >> 8),
                  static_cast<std::uint8_t>(a)});
}

Frame EndFrame() { return Command({kCmdEnd}); }

Frame TargetCheckFrame(std::uint16_t modelWord, std::uint32_t checksum) {
  // The two fields differ in byte order: the model word goes low byte first, the checksum high
  // byte first.
  return Command({kCmdTargetCheck, Lo(modelWord), Hi(modelWord), static_cast<std::uint8_t>(checksum >> 24),
                  static_cast<std::uint8_t>(checksum >> 16), static_cast<std::uint8_t>(checksum >> 8),
                  static_cast<std::uint8_t>(checksum)});
}

Frame CancelFrame() { return Command({kCmdCancel}); }

}  // namespace nrflash
