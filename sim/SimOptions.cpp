// SPDX-License-Identifier: MIT
#include "sim/SimOptions.h"

#include <charconv>

namespace nrflash::sim {
namespace {

struct NamedStep {
  std::string_view name;
  HangUpPoint::Step step;
};

// Read in both directions, by ParseHangUpPoint and HangUpPointName. Step::Block is left out
// because its text carries a number, so both functions treat it apart.
constexpr NamedStep kSteps[] = {
    {"handshake", HangUpPoint::Step::Handshake}, {"grant", HangUpPoint::Step::Grant},
    {"baud-test", HangUpPoint::Step::BaudTest},  {"model", HangUpPoint::Step::Model},
    {"loader", HangUpPoint::Step::Loader},       {"erase", HangUpPoint::Step::Erase},
    {"reports", HangUpPoint::Step::Reports},
};

constexpr std::string_view kBlockPrefix = "block:";

}  // namespace

std::optional<HangUpPoint> ParseHangUpPoint(std::string_view text) {
  for (const NamedStep& s : kSteps) {
    if (text == s.name) return HangUpPoint{s.step, 0};
  }
  if (!text.starts_with(kBlockPrefix)) return std::nullopt;
  const std::string_view digits = text.substr(kBlockPrefix.size());
  std::uint32_t block = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), block);
  // The number must fill the whole rest of the text: "block:12" gives block 12, while "block:12x"
  // stops before the x, "block:-1" holds no unsigned number and "block:4294967296" overflows 32
  // bits, so these three are refused.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return HangUpPoint{HangUpPoint::Step::Block, block};
}

std::string HangUpPointName(const HangUpPoint& point) {
  if (point.step == HangUpPoint::Step::Block) return std::string(kBlockPrefix) + std::to_string(point.block);
  for (const NamedStep& s : kSteps) {
    if (s.step == point.step) return std::string(s.name);
  }
  return {};
}

}  // namespace nrflash::sim
