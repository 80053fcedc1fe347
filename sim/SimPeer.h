// SPDX-License-Identifier: MIT
// A simulated peer of the ISP line as the pty adapter drives it: bytes in
// (with the rate the tool set on the line and the adapter's clock), a clock
// tick for what the peer does on its own, and snapshots of its memory.
// Implementations never sleep, read a clock or touch a descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/PeerActions.h"
#include "sim/SimCounters.h"

namespace nrflash::sim {

class SimPeer {
 public:
  virtual ~SimPeer() = default;

  virtual PeerActions Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) = 0;
  virtual PeerActions Tick(SimMicros now) = 0;
  // The next time Tick has something to do, if any.
  virtual std::optional<SimMicros> NextWakeUp() const = 0;
  // The rate the tool has set on the line now; the adapter tells it before
  // every Tick. A peer that speaks only once the tool listens at its rate
  // watches it.
  virtual void LineRate(std::uint32_t /*lineBaud*/, SimMicros /*now*/) {}

  // Chip: its flash. Box: its target's flash.
  virtual std::vector<std::uint8_t> Flash() const = 0;
  // Box: the image it received (blocks 0 .. last written). Chip: empty.
  virtual std::vector<std::uint8_t> StoredImage() const = 0;
  virtual SimCounters Counters() const = 0;
};

}  // namespace nrflash::sim
