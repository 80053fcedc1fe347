// SPDX-License-Identifier: MIT
// Serial numbers of a production run: each chip gets the image with its own
// number written at one address.
//
// A number is stored in `width` bytes (1 to 16) in one of four forms:
//   le     binary, least significant byte first (zeros above 64 bits)
//   be     binary, most significant byte first
//   bcd    two decimal digits a byte, most significant first
//   ascii  decimal digits, zero-padded to the width
// Numbers are 64-bit; a form that holds more digits than that pads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/FirmwareImage.h"

namespace nrflash {

enum class SerialFormat { Le, Be, Bcd, Ascii };

inline constexpr int kMaxSerialWidth = 16;

// "le", "be", "bcd", "ascii"; nullopt for any other word.
std::optional<SerialFormat> SerialFormatNamed(std::string_view name);
const char* SerialFormatName(SerialFormat format);

struct SerialLayout {
  std::uint32_t address = 0;
  int width = 4;
  SerialFormat format = SerialFormat::Le;
};

// The largest number `width` bytes hold in `format`.
std::uint64_t LargestSerial(int width, SerialFormat format);

// The bytes of `value`; nullopt when it does not fit.
std::optional<std::vector<std::uint8_t>> EncodeSerial(std::uint64_t value, int width, SerialFormat format);

// The number in `bytes`, read back; nullopt when they hold none in that
// form (a blank field, a digit that is not one, more than 64 bits).
std::optional<std::uint64_t> DecodeSerial(std::span<const std::uint8_t> bytes, SerialFormat format);

// Whether `count` numbers from `start` on, `step` apart, all fit (count 0:
// only the first is known to be needed).
bool SerialsFit(std::uint64_t start, std::uint64_t step, std::uint64_t count, int width, SerialFormat format);

// Why the layout cannot take a serial in this image, in English; empty when
// it can: the bytes must lie inside the model's flash and, unless
// `overwrite`, hold nothing the file provided but blank bytes (0xFF).
std::string SerialPlacementProblem(const FirmwareImage& image, const SerialLayout& layout, bool overwrite);

// A copy of `image` with `encoded` at the layout's address: the download
// reaches past it if need be, and the checksum is the copy's.
ImagePtr ImageWithSerial(const FirmwareImage& image, const SerialLayout& layout,
                         const std::vector<std::uint8_t>& encoded);

}  // namespace nrflash
