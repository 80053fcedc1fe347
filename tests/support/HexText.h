// SPDX-License-Identifier: MIT
// Builds Intel HEX records for tests, with their checksums computed here
// rather than by the reader under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nrflash::test {

// Formats one record as uppercase hex text, adding the length, both address bytes, type and data
// into a running sum whose negation ends the line; the other helpers supply type 0 records, sample
// data and the closing record.
inline std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
  std::uint32_t sum = static_cast<std::uint32_t>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string rec = buf;
  for (std::uint8_t b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    rec += buf;
    sum += b;
  }
  // Two's complement of the low byte: data 01 02 at address 0 sums to 5, giving FB. The outer mask
  // turns 0x100 into 00.
  std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return rec + buf;
}

inline std::string DataRecord(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  return HexRecord(0x00, address, data);
}

// Values wrap after 255, so 256 bytes from 1 end in 0.
inline std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first = 1) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
  return v;
}

inline const std::string kEndRecord = ":00000001FF\n";

}  // namespace nrflash::test
