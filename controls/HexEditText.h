// SPDX-License-Identifier: MIT
// The text the hex editor shows and copies: addresses, hex digits and
// characters of a row, and the text form of a copied selection.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nrflash {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Upper-case hex, at least `digits` digits with leading zeros ("%05X").
std::string HexEditAddressText(std::uint64_t offset, unsigned digits);

// Two upper-case digits per byte, one space between bytes: "FF 0A 12".
std::string HexEditHexText(std::span<const std::uint8_t> bytes);

// Printable ASCII as itself, every other byte as ".".
inline char HexEditCharOf(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.'; }
std::string HexEditAsciiText(std::span<const std::uint8_t> bytes);

// The text form of a copied selection whose first byte is at `firstIndex`:
// hex digits split into lines where the view's rows end, every line ending
// in "\n". A selection of more than bytesPerRow + 1 bytes keeps the view's
// columns (the first line indented three spaces per column before its first
// byte); a shorter one starts at column 0 and breaks after bytesPerRow bytes.
std::string HexEditCopyText(std::span<const std::uint8_t> selected, std::uint64_t firstIndex,
                            std::uint64_t bytesPerRow);

}  // namespace nrflash
