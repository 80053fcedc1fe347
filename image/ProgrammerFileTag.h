// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nrflash {

using FileTag = std::array<std::uint8_t, 8>;

// The eight-byte tag the offline programmer stores with an image: the first
// eight characters of the file name without its extension, one byte each
// (the low byte of the UTF-16 unit), 0x00 after a shorter name. A name
// without a '.' has no extension and is taken whole.
FileTag ProgrammerFileTag(std::u16string_view fileName);

}  // namespace nrflash
