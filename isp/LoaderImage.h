// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace nrflash {

// The loader program the tool writes into a chip's XDATA before it erases
// and writes flash, by chip series: 2048 bytes for series 2 and 3 (two
// different programs), 1024 bytes for series 4; empty for any other series.
// Built from resources/loaders/ and embedded in the binaries.
std::span<const std::uint8_t> LoaderImage(int series);

}  // namespace nrflash
