// SPDX-License-Identifier: MIT
// What a simulated peer asks its adapter to do after an event: bytes to put
// on the line (each at the rate the peer sends at, not before a given time)
// and, at a chosen step, hanging up the line.
#pragma once

#include <cstdint>
#include <vector>

namespace nrflash::sim {

// Microseconds on the adapter's monotonic clock (a fake clock in tests).
using SimMicros = std::int64_t;

struct Transmission {
  std::vector<std::uint8_t> bytes;
  std::uint32_t baud = 0;  // the rate the peer's UART sends at
  SimMicros dueAt = 0;     // written to the line no earlier than this
  bool awaited = false;    // a reply: the tool waits for it before it goes on
};

struct PeerActions {
  std::vector<Transmission> transmissions;
  // Close the line once the transmissions before it are out.
  bool hangUp = false;

  static PeerActions HangUp() {
    PeerActions a;
    a.hangUp = true;
    return a;
  }

  void Append(PeerActions&& other) {
    for (Transmission& t : other.transmissions) transmissions.push_back(std::move(t));
    hangUp = hangUp || other.hangUp;
  }
};

}  // namespace nrflash::sim
