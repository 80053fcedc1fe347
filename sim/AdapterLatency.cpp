// SPDX-License-Identifier: MIT
#include "sim/AdapterLatency.h"

#include <algorithm>

namespace nrflash::sim {

void AdapterLatency::Arrive(std::span<const std::uint8_t> bytes, SimMicros lastAt, SimMicros byteUs, bool awaited) {
  const auto n = static_cast<SimMicros>(bytes.size());
  for (SimMicros i = 0; i < n; ++i) {
    // Bytes cross one after another: never earlier than the byte before.
    const SimMicros at = std::max(lastAt - (n - 1 - i) * byteUs, lastArrival_);
    lastArrival_ = at;
    held_.push_back(Held{bytes[static_cast<std::size_t>(i)], at, awaited && i == n - 1});
  }
}

std::optional<SimMicros> AdapterLatency::NextReleaseAt() const {
  if (held_.empty()) return std::nullopt;
  SimMicros at = held_.front().at + latencyUs_;
  if (held_.size() >= kPacketBytes) at = std::min(at, held_[kPacketBytes - 1].at);
  return at;
}

std::vector<std::uint8_t> AdapterLatency::Release(SimMicros now) {
  std::vector<std::uint8_t> out;
  while (const auto sendAt = NextReleaseAt()) {
    if (*sendAt > now) break;
    // One packet: what had come in by then, at most a packet's payload.
    std::size_t count = 0;
    while (count < held_.size() && count < kPacketBytes && held_[count].at <= *sendAt) ++count;
    for (std::size_t i = 0; i < count; ++i) {
      const Held& h = held_.front();
      if (h.awaitedEnd) {
        awaitedHoldUs_ += *sendAt - h.at;
        awaitedLateUs_ += now - *sendAt;
      }
      out.push_back(h.byte);
      held_.pop_front();
    }
  }
  return out;
}

}  // namespace nrflash::sim
