// SPDX-License-Identifier: MIT
#include "isp/SerialCounterState.h"

#include <charconv>
#include <cstdio>

namespace nrflash {
namespace {

// Writes and reads the counter file as a fixed heading, a "next=" line and a check line. Both
// directions use the same heading and CheckDigits, so changing either makes files already written
// unreadable.
constexpr std::string_view kHeading = "# nrflash serial counter: the next serial number to give\n";

// CRC-32 (IEEE) of the "next=" line.
std::uint32_t Crc32(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : text) {
    // The cast keeps a negative char from sign-extending into the upper bits of the CRC.
    crc ^= static_cast<std::uint8_t>(c);
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string CheckDigits(std::string_view line) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", Crc32(line));
  return text;
}

}  // namespace

std::string SerialCounterText(std::uint64_t next) {
  const std::string line = "next=" + std::to_string(next);
  return std::string(kHeading) + line + "\ncheck=" + CheckDigits(line) + "\n";
}

std::optional<std::uint64_t> ParseSerialCounter(std::string_view text) {
  if (!text.starts_with(kHeading)) return std::nullopt;
  text.remove_prefix(kHeading.size());
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, lineEnd);
  if (!line.starts_with("next=")) return std::nullopt;
  const std::string_view digits = line.substr(5);
  std::uint64_t next = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), next);
  // from_chars stops at the first non-digit and reports overflow, so "12x" fails on end and a
  // number above 64 bits on error.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  if (text.substr(lineEnd + 1) != "check=" + CheckDigits(line) + "\n") return std::nullopt;
  return next;
}

}  // namespace nrflash
