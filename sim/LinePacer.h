// How fast a peer may take the tool's bytes off the line: no faster than
// the line's rate, one byte per 10 bit times. What the tool sends faster
// than that stays queued in the pty, as it would in the tool's UART, and a
// rate change reaches bytes still queued, as it would there too.
//
// A byte is taken when its crossing starts; the peer's own wire time then
// accounts the rest. A reader that woke late may catch up on a few
// milliseconds of line time at once, never more, so the peer never runs
// ahead of the line by more than that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/PeerActions.h"

namespace nrflash::sim {

class LinePacer {
 public:
  static constexpr SimMicros kCatchUpUs = 2000;

  // Bytes that may be taken at `now` at `baud` (0: the rate is unknown and
  // nothing is held back).
  std::size_t Allowance(SimMicros now, std::uint32_t baud) const;
  // `count` bytes were taken at `now`; the time each starts crossing.
  SimMicros Take(std::size_t count, SimMicros now, std::uint32_t baud);
  // When the next byte may be taken.
  SimMicros NextAt() const { return freeAt_; }

  // The line time of one byte at `baud`, in microseconds (at least 1).
  static SimMicros ByteMicros(std::uint32_t baud);

 private:
  SimMicros StartOf(SimMicros now) const { return freeAt_ > now - kCatchUpUs ? freeAt_ : now - kCatchUpUs; }

  SimMicros freeAt_ = 0;  // the line carries the bytes taken so far until then
};

}  // namespace nrflash::sim
