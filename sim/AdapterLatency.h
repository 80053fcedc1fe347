// SPDX-License-Identifier: MIT
// What a USB-serial adapter does to the bytes the peer sends before the tool
// can read them. An FTDI chip keeps received bytes in its buffer and hands
// them to the host in one USB packet once 62 are waiting (a packet's payload)
// or its latency timer has run since the first of them came in (16 ms by
// default, 1 ms when tuned). A 6-byte acknowledgement therefore reaches the
// tool a latency after its first byte, not when its last byte has crossed.
//
// Bytes come in when they have crossed the line; each carries the time it
// did. The time the adapter keeps the last byte of a message the tool waits
// for (a reply) is accounted: it is the part of a run the line adds on top
// of its wire time and the tool cannot win back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "sim/PeerActions.h"

namespace nrflash::sim {

class AdapterLatency {
 public:
  static constexpr std::size_t kPacketBytes = 62;

  // 0: bytes pass at once.
  explicit AdapterLatency(SimMicros latencyUs) : latencyUs_(latencyUs) {}

  // `bytes` have crossed the line, the last one at `lastAt` and each one
  // `byteUs` before the next. `awaited`: the tool waits for the last of them.
  void Arrive(std::span<const std::uint8_t> bytes, SimMicros lastAt, SimMicros byteUs, bool awaited);
  // The bytes handed to the tool by `now`, in order.
  std::vector<std::uint8_t> Release(SimMicros now);
  // When the next bytes go to the tool; nothing held: nullopt.
  std::optional<SimMicros> NextReleaseAt() const;
  bool Empty() const { return held_.empty(); }
  // Time the adapter kept the last byte of awaited messages, in total.
  SimMicros AwaitedHoldUs() const { return awaitedHoldUs_; }
  // How much later than due the last bytes of awaited messages were
  // released, in total (a caller that looked late).
  SimMicros AwaitedLateUs() const { return awaitedLateUs_; }

 private:
  struct Held {
    std::uint8_t byte;
    SimMicros at;      // when it had crossed the line
    bool awaitedEnd;   // the last byte of a message the tool waits for
  };

  const SimMicros latencyUs_;
  std::deque<Held> held_;
  SimMicros lastArrival_ = std::numeric_limits<SimMicros>::min() / 2;
  SimMicros awaitedHoldUs_ = 0;
  SimMicros awaitedLateUs_ = 0;
};

}  // namespace nrflash::sim
