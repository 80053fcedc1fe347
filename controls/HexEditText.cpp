// SPDX-License-Identifier: MIT
#include "controls/HexEditText.h"

#include <algorithm>

namespace nrflash {

std::string HexEditAddressText(std::uint64_t offset, unsigned digits) {
  std::string text;
  // Runs at least once so that offset 0 still gives a digit. Digits come out lowest first and the
  // padding goes on the end, so 0x1A3 with 5 digits builds "3A100" and reverses to "001A3". Longer
  // offsets are not cut.
  do {
    text.push_back(kHexDigits[offset & 0xF]);
    offset >>= 4;
  } while (offset != 0);
  if (text.size() < digits) text.append(digits - text.size(), '0');
  std::reverse(text.begin(), text.end());
  return text;
}

std::string HexEditHexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kHexDigits[b >> 4]);
    text.push_back(kHexDigits[b & 0xF]);
  }
  return text;
}

std::string HexEditAsciiText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::uint8_t b : bytes) text.push_back(HexEditCharOf(b));
  return text;
}

std::string HexEditCopyText(std::span<const std::uint8_t> selected, std::uint64_t firstIndex,
                            std::uint64_t bytesPerRow) {
  // Guards the modulo below against a zero row length.
  const std::uint64_t perRow = std::max<std::uint64_t>(1, bytesPerRow);
  const bool aligned = selected.size() > perRow + 1;
  // With 16 per row, 18 bytes from index 37 start at column 5: 15 spaces, then 11 bytes on the
  // first line.
  std::uint64_t column = aligned ? firstIndex % perRow : 0;

  std::string text;
  text.reserve(selected.size() * 3 + column * 3);
  text.append(column * 3, ' ');
  for (std::size_t i = 0; i < selected.size(); ++i) {
    text.push_back(kHexDigits[selected[i] >> 4]);
    text.push_back(kHexDigits[selected[i] & 0xF]);
    const bool last = i + 1 == selected.size();
    // One test covers both cases, so a selection that ends exactly at a row end gets a single
    // newline. An empty selection returns an empty string.
    if (++column == perRow || last) {
      text.push_back('\n');
      column = 0;
    } else {
      text.push_back(' ');
    }
  }
  return text;
}

}  // namespace nrflash
