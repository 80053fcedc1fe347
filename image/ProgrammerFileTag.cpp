// SPDX-License-Identifier: MIT
#include "image/ProgrammerFileTag.h"

#include <algorithm>

namespace nrflash {

// Cuts the name at its last dot and copies up to eight low bytes into a zeroed tag: "a.b.hex"
// gives "a.b" and five zeros.
FileTag ProgrammerFileTag(std::u16string_view fileName) {
  const std::size_t dot = fileName.rfind(u'.');
  const std::u16string_view stem = dot == std::u16string_view::npos ? fileName : fileName.substr(0, dot);
  FileTag tag{};
  const std::size_t n = std::min(stem.size(), tag.size());
  for (std::size_t i = 0; i < n; ++i) tag[i] = static_cast<std::uint8_t>(stem[i] & 0xFF);
  return tag;
}

}  // namespace nrflash
