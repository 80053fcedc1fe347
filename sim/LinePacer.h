// SPDX-License-Identifier: MIT
// How fast a peer may take the tool's bytes off the line: no faster than
// the line's rate, one byte per 10 bit times. What the tool sends faster
// than that stays queued in the pty, as it would in the tool's UART, and a
// rate change reaches bytes still queued, as it would there too.
//
// A byte is taken when its crossing starts; the peer's own wire time then
// accounts the rest. A reader that woke late catches up on at most
// kCatchUpUs of line time at once (a busy machine does not slow the line
// down); bytes that come to an idle line start crossing when they are seen,
// and the reader says when it saw the line idle (IdleUntil), so a pause
// between two messages is not caught up on as if bytes had waited in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "sim/PeerActions.h"

namespace nrflash::sim {

class LinePacer {
 public:
  static constexpr SimMicros kCatchUpUs = 20'000;

  // Bytes that may be taken at `now` at `baud` (0: the rate is unknown and
  // nothing is held back).
  std::size_t Allowance(SimMicros now, std::uint32_t baud) const;
  // `count` bytes were taken at `now`; the time each starts crossing.
  SimMicros Take(std::size_t count, SimMicros now, std::uint32_t baud);
  // When the next byte may be taken.
  SimMicros NextAt() const { return freeAt_; }
  // Nothing was waiting to be taken until `at`: the line stood idle, and no
  // byte seen later started crossing before then (no catching up on it).
  void IdleUntil(SimMicros at) {
    if (at > freeAt_) freeAt_ = at;
  }

  // The line time of one byte at `baud`, in microseconds (at least 1).
  static SimMicros ByteMicros(std::uint32_t baud);

 private:
  SimMicros StartOf(SimMicros now) const { return freeAt_ >= now - kCatchUpUs ? freeAt_ : now; }

  // The line carries the bytes taken so far until then; it starts long idle.
  SimMicros freeAt_ = std::numeric_limits<SimMicros>::min() / 2;
};

}  // namespace nrflash::sim
