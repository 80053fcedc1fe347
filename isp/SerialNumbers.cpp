// SPDX-License-Identifier: MIT
#include "isp/SerialNumbers.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "image/ImageMath.h"

namespace nrflash {
namespace {

// Turns serial numbers into field bytes and back, tests whether a whole run fits, and puts a
// number into a copy of the firmware image. LargestSerial is the common limit behind EncodeSerial
// and SerialsFit, and DecodeSerial confirms its result by encoding it again.
// SerialPlacementProblem comes before ImageWithSerial, which relies on the field lying inside the
// image's bytes. No state is kept between calls.
constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

// 10^digits - 1, or every 64-bit number when that many digits hold more.
std::uint64_t LargestDecimal(int digits) {
  // 10^19 still fits in 64 bits and 10^20 does not, so 19 digits is the most the loop can compute.
  // A 10-byte bcd field already holds 20.
  if (digits >= 20) return kAll;
  std::uint64_t p = 1;
  for (int i = 0; i < digits; ++i) p *= 10;
  return p - 1;
}

std::string HexAddress(std::uint64_t address) {
  char text[24];
  // The cast matches %llX on platforms where uint64_t is unsigned long. Four digits is a minimum,
  // so longer addresses print in full.
  std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace

// The match is exact and case-sensitive: "LE" gives nullopt.
std::optional<SerialFormat> SerialFormatNamed(std::string_view name) {
  if (name == "le") return SerialFormat::Le;
  if (name == "be") return SerialFormat::Be;
  if (name == "bcd") return SerialFormat::Bcd;
  if (name == "ascii") return SerialFormat::Ascii;
  return std::nullopt;
}

const char* SerialFormatName(SerialFormat format) {
  switch (format) {
    case SerialFormat::Le: return "le";
    case SerialFormat::Be: return "be";
    case SerialFormat::Bcd: return "bcd";
    case SerialFormat::Ascii: return "ascii";
  }
  return "le";
}

std::uint64_t LargestSerial(int width, SerialFormat format) {
  if (width < 1 || width > kMaxSerialWidth) return 0;
  switch (format) {
    case SerialFormat::Le:
    // Width 8 is split off because shifting a 64-bit value by 64 is undefined. Width 2 gives
    // 65535.
    case SerialFormat::Be: return width >= 8 ? kAll : (std::uint64_t{1} << (8 * width)) - 1;
    case SerialFormat::Bcd: return LargestDecimal(2 * width);
    case SerialFormat::Ascii: return LargestDecimal(width);
  }
  return 0;
}

std::optional<std::vector<std::uint8_t>> EncodeSerial(std::uint64_t value, int width, SerialFormat format) {
  // The width is tested separately because LargestSerial answers 0 for a bad width, which would
  // let the value 0 through.
  if (width < 1 || width > kMaxSerialWidth || value > LargestSerial(width, format)) return std::nullopt;
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> out(w, 0);
  switch (format) {
    case SerialFormat::Le:
      // Stops at 8 bytes, since a shift of 64 or more is undefined; wider fields keep their zeros.
      // 0x1234 in 4 bytes becomes 34 12 00 00.
      for (std::size_t i = 0; i < w && i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
      break;
    case SerialFormat::Be:
      for (std::size_t i = 0; i < w && i < 8; ++i) out[w - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
      break;
    case SerialFormat::Bcd:
      // Fills from the last byte backwards, taking the low digit first: 1042 in 3 bytes becomes 00
      // 10 42.
      for (std::size_t i = 0; i < w; ++i) {
        const auto low = static_cast<std::uint8_t>(value % 10);
        value /= 10;
        const auto high = static_cast<std::uint8_t>(value % 10);
        value /= 10;
        out[w - 1 - i] = static_cast<std::uint8_t>(high << 4 | low);
      }
      break;
    case SerialFormat::Ascii:
      for (std::size_t i = 0; i < w; ++i) {
        out[w - 1 - i] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
      }
      break;
  }
  return out;
}

std::optional<std::uint64_t> DecodeSerial(std::span<const std::uint8_t> bytes, SerialFormat format) {
  const int width = static_cast<int>(bytes.size());
  if (width < 1 || width > kMaxSerialWidth) return std::nullopt;
  std::uint64_t value = 0;
  switch (format) {
    case SerialFormat::Le:
    case SerialFormat::Be:
      for (int i = 0; i < width; ++i) {
        // Both binary forms are read from the most significant byte down; only the index differs.
        const std::uint8_t b = bytes[static_cast<std::size_t>(format == SerialFormat::Be ? i : width - 1 - i)];
        // The next shift would push out a non-zero top byte. Leading zero bytes pass, so a 16-byte
        // field can hold a 64-bit number.
        if (value > (kAll >> 8)) return std::nullopt;
        value = value << 8 | b;
      }
      break;
    case SerialFormat::Bcd:
    case SerialFormat::Ascii:
      for (const std::uint8_t b : bytes) {
        const int digits = format == SerialFormat::Bcd ? 2 : 1;
        for (int d = 0; d < digits; ++d) {
          // A bcd byte gives its high digit first. A character below '0' comes out negative,
          // because the subtraction is done in int, and is refused below.
          const int digit = format == SerialFormat::Ascii ? b - '0' : (d == 0 ? b >> 4 : b & 15);
          // Tests value * 10 + digit against the 64-bit limit before computing it, as the sum
          // itself would wrap.
          if (digit < 0 || digit > 9 || value > (kAll - static_cast<std::uint64_t>(digit)) / 10) return std::nullopt;
          value = value * 10 + static_cast<std::uint64_t>(digit);
        }
      }
      break;
  }
  // What EncodeSerial would not have written (a blank binary field is all ones).
  const auto again = EncodeSerial(value, width, format);
  if (!again || !std::equal(again->begin(), again->end(), bytes.begin())) return std::nullopt;
  return value;
}

bool SerialsFit(std::uint64_t start, std::uint64_t step, std::uint64_t count, int width, SerialFormat format) {
  const std::uint64_t largest = LargestSerial(width, format);
  // start must not exceed largest, or the subtraction at the end would wrap to a huge number.
  if (width < 1 || width > kMaxSerialWidth || start > largest) return false;
  if (count <= 1) return true;
  // start + step * (count - 1) <= largest, without overflowing.
  if (step == 0) return true;
  // One byte of le from 250 in steps of 2 leaves (255 - 250) / 2 = 2 further steps: three numbers
  // fit (250, 252, 254), a fourth does not.
  return (count - 1) <= (largest - start) / step;
}

std::string SerialPlacementProblem(const FirmwareImage& image, const SerialLayout& layout, bool overwrite) {
  // Added in 64 bits so an address near 2^32 cannot wrap. end is exclusive, so a field may finish
  // exactly at the capacity.
  const std::uint64_t end = std::uint64_t{layout.address} + static_cast<std::uint64_t>(layout.width);
  if (end > image.FlashCapacity()) {
    return "the serial number at " + HexAddress(layout.address) + " (" +
           std::to_string(layout.width) + " bytes) does not lie inside the model's flash of " +
           std::to_string(image.FlashCapacity()) + " bytes";
  }
  // overwrite waives only the blank check; the capacity test above holds either way.
  if (overwrite) return {};
  // Bytes past ImageLength did not come from the file, so they are not examined; a field wholly
  // beyond it skips the loop.
  const std::uint64_t provided = std::min<std::uint64_t>(end, image.ImageLength);
  for (std::uint64_t a = layout.address; a < provided; ++a) {
    if (image.bytes[a] != 0xFF) {
      return "the file holds data where the serial number goes (" + HexAddress(a) +
             " is not blank); --serial-overwrite writes over it";
    }
  }
  return {};
}

ImagePtr ImageWithSerial(const FirmwareImage& image, const SerialLayout& layout,
                         const std::vector<std::uint8_t>& encoded) {
  // The source image stays untouched, so the next serial starts from the same bytes.
  auto copy = std::make_shared<FirmwareImage>(image);
  std::copy(encoded.begin(), encoded.end(), copy->bytes.begin() + layout.address);
  const std::uint64_t end = std::uint64_t{layout.address} + encoded.size();
  // The download only ever grows. If the field ends within the present length, length and block
  // count stay as they were.
  if (end > copy->DownloadLength) {
    const BlockRounding r = RoundToBlocks(end);
    copy->DownloadLength = r.roundedLength;
    copy->BlockCount = r.blockCount;
  }
  // Summed after the number is in place; earlier, the checksum would describe the source image's
  // bytes.
  copy->ImageChecksum = SumChecksum(copy->bytes);
  return copy;
}

}  // namespace nrflash
