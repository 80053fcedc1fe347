// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ChipCatalog.h"
#include "core/WorkMode.h"

namespace nrflash {

// One loaded firmware image and the numbers a download uses. Built once by
// the loader and then shared read-only: an operation keeps its own pointer,
// so a later load never changes the bytes it is sending.
struct FirmwareImage {
  ChipCode chip = kDefaultChipCode;
  WorkMode mode = WorkMode::Isp;       // the mode that decided the lengths
  std::vector<std::uint8_t> bytes;     // exactly FlashCapacity() bytes
  std::uint64_t ImageLength = 0;       // bytes the file provided (FlashCapacity outside ISP mode)
  std::uint64_t DownloadLength = 0;    // bytes a download covers, whole blocks
  std::uint32_t BlockCount = 0;        // DownloadLength / 128
  std::uint32_t ImageChecksum = 0;     // SumChecksum over all FlashCapacity() bytes

  std::uint32_t FlashCapacity() const { return static_cast<std::uint32_t>(bytes.size()); }
};

using ImagePtr = std::shared_ptr<const FirmwareImage>;

}  // namespace nrflash
