// SPDX-License-Identifier: MIT
// Small pure helpers of the firmware image: hex digits, block rounding and
// the image checksum the chip, the downloader box and the programmer report.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Text.h"

namespace nrflash {

inline constexpr std::uint32_t kBlockSize = 128;

bool IsHexDigit(char c);

// Two characters to a byte. A character that is not a hex digit counts with
// its own character code; callers that need strict input check IsHexDigit.
std::uint8_t HexPairToByte(char high, char low);

struct BlockRounding {
  std::uint32_t blockCount;
  std::uint64_t roundedLength;
};
BlockRounding RoundToBlocks(std::uint64_t length);

// 2 x length + 1 plus the sum of all bytes, in 32-bit arithmetic.
std::uint32_t SumChecksum(std::span<const std::uint8_t> bytes);

// "%.8X" of the checksum, as copied to the clipboard.
std::string ChecksumDigits(std::uint32_t checksum);
// " 校验码：XXXXXXXX", the checksum label after a load.
Text ChecksumLabelText(std::uint32_t checksum);
// " 文件大小：5.000 KB", the size label after a load.
Text SizeLabelText(std::uint64_t downloadLength);

}  // namespace nrflash
