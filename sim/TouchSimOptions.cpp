// SPDX-License-Identifier: MIT
#include "sim/TouchSimOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace nrflash::sim {
namespace {

std::optional<std::uint32_t> Number(std::string_view digits) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so comparing `end` turns down "12x".
  // A sign or a value beyond 32 bits fails too.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::uint8_t> DefaultTouchChannels() {
  // Built from an array, not an initializer list in the member's default:
  // g++ 12 -O3 warns the list's backing store may be used uninitialized.
  static constexpr std::uint8_t kChannels[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15};
  return {std::begin(kChannels), std::end(kChannels)};
}

std::optional<TouchHangUpPoint> ParseTouchHangUpPoint(std::string_view text) {
  if (text == "connect") return TouchHangUpPoint{TouchHangUpPoint::Step::Connect, 0};
  if (text == "target") return TouchHangUpPoint{TouchHangUpPoint::Step::Target, 0};
  constexpr std::string_view kPoll = "poll:";
  if (!text.starts_with(kPoll)) return std::nullopt;
  const auto n = Number(text.substr(kPoll.size()));
  // The board counts its first poll as 1, so a hang-up at poll 0 could never happen.
  if (!n || *n == 0) return std::nullopt;
  return TouchHangUpPoint{TouchHangUpPoint::Step::Poll, *n};
}

// Empty text is a valid list without channels, not an error.
std::optional<std::vector<std::uint8_t>> ParseTouchChannels(std::string_view text, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  std::vector<std::uint8_t> channels;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const auto tp = Number(item);
    if (!tp || *tp > 23) return fail("'" + std::string(item) + "' is not a TP number from 0 to 23");
    // Compares numbers, not text, so "5,05" counts as a repeat. Distinct values up to 23 also keep
    // the list within the board's 24 thresholds.
    if (std::find(channels.begin(), channels.end(), *tp) != channels.end())
      return fail("TP" + std::string(item) + " is named twice");
    channels.push_back(static_cast<std::uint8_t>(*tp));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // Without this check "0,5," would end the loop and pass as "0,5". A gap in the middle, as in
    // "0,,5", already fails in Number.
    if (text.empty()) return fail("a channel list may not end with a comma");
  }
  return channels;
}

}  // namespace nrflash::sim
