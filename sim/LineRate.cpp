// SPDX-License-Identifier: MIT
#include "sim/LineRate.h"

namespace nrflash::sim {

SimMicros WireMicros(std::size_t byteCount, std::uint32_t baud) {
  if (baud == 0) return 0;
  const auto bits = static_cast<std::uint64_t>(byteCount) * kBitsPerByte;
  // Rounds up, so a byte is never reckoned faster than the line: at 1200 baud, 8333.3 us becomes
  // 8334.
  return static_cast<SimMicros>((bits * 1'000'000u + baud - 1) / baud);
}

double WireSeconds(std::size_t byteCount, std::uint32_t baud) {
  if (baud == 0) return 0;
  return static_cast<double>(byteCount) * kBitsPerByte / static_cast<double>(baud);
}

bool RatesMatch(std::uint32_t senderBaud, std::uint32_t receiverBaud) {
  if (senderBaud == 0 || receiverBaud == 0) return false;
  const std::uint64_t hi = senderBaud > receiverBaud ? senderBaud : receiverBaud;
  const std::uint64_t lo = senderBaud > receiverBaud ? receiverBaud : senderBaud;
  // Two percent of the slower rate, in whole numbers: 115200 against 117504 differs by 2304, and
  // 2304 * 50 equals 115200, so they just match.
  return (hi - lo) * 50 <= lo;
}

std::uint8_t GarbledByte(std::uint8_t sent, std::uint32_t senderBaud, std::uint32_t receiverBaud) {
  if (RatesMatch(senderBaud, receiverBaud)) return sent;
  // An unknown rate (0) never matches; as a sender against a known rate it counts as slower and
  // reads as 00.
  return senderBaud < receiverBaud ? 0x00 : 0xFF;
}

std::vector<std::uint8_t> AsReceived(std::span<const std::uint8_t> sent, std::uint32_t senderBaud,
                                     std::uint32_t receiverBaud) {
  std::vector<std::uint8_t> out;
  out.reserve(sent.size());
  // One byte out for each byte in, so lengths and byte counts hold at any rate.
  for (std::uint8_t b : sent) out.push_back(GarbledByte(b, senderBaud, receiverBaud));
  return out;
}

}  // namespace nrflash::sim
