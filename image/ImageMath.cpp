// SPDX-License-Identifier: MIT
#include "image/ImageMath.h"

#include "core/LogLine.h"

namespace nrflash {
namespace {

// Turns hex character pairs into bytes, rounds lengths up to whole blocks, sums image bytes and
// formats the results as label text. The functions keep no state between calls, and the checksum
// label takes its digits from ChecksumDigits.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return static_cast<unsigned char>(c);
}

}  // namespace

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint8_t HexPairToByte(char high, char low) {
  return static_cast<std::uint8_t>(DigitValue(high) * 16 + DigitValue(low));
}

BlockRounding RoundToBlocks(std::uint64_t length) {
  // Adding 127 before the division rounds up: 129 gives 256 / 128 = 2 blocks and 256 bytes, while
  // 0 stays 0.
  const std::uint64_t blocks = (length + kBlockSize - 1) / kBlockSize;
  return {static_cast<std::uint32_t>(blocks), blocks * kBlockSize};
}

std::uint32_t SumChecksum(std::span<const std::uint8_t> bytes) {
  // Seeding with the length gives images that differ only by a few trailing zero bytes different
  // sums.
  std::uint32_t sum = static_cast<std::uint32_t>(bytes.size()) * 2u + 1u;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

std::string ChecksumDigits(std::uint32_t checksum) { return FormatText("%.8X", checksum); }

Text ChecksumLabelText(std::uint32_t checksum) {
  return Text::Format(NR_TRANSLATE_NOOP("nrflash", " 校验码：%1"), {Text::Value(ChecksumDigits(checksum))});
}

Text SizeLabelText(std::uint64_t downloadLength) {
  return Text::Format(NR_TRANSLATE_NOOP("nrflash", " 文件大小：%1 KB"),
                      {Text::Value(FormatText("%.3f", static_cast<double>(downloadLength) / 1024.0))});
}

}  // namespace nrflash
