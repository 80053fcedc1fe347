// SPDX-License-Identifier: MIT
#include "sim/LinePacer.h"

#include <limits>

#include "sim/LineRate.h"

namespace nrflash::sim {

SimMicros LinePacer::ByteMicros(std::uint32_t baud) {
  const SimMicros us = WireMicros(1, baud);
  // Rate 0 gives a wire time of 0; the minimum of 1 keeps the division in Allowance valid.
  return us > 0 ? us : 1;
}

std::size_t LinePacer::Allowance(SimMicros now, std::uint32_t baud) const {
  if (baud == 0) return std::numeric_limits<std::size_t>::max();
  const SimMicros start = StartOf(now);
  if (start > now) return 0;
  // The extra one is the byte starting right now: at 115200 a byte takes 87 us, so 870 us of
  // backlog allows 11 bytes.
  return static_cast<std::size_t>((now - start) / ByteMicros(baud)) + 1;
}

SimMicros LinePacer::Take(std::size_t count, SimMicros now, std::uint32_t baud) {
  const SimMicros start = StartOf(now);
  if (baud == 0) {
    freeAt_ = now;
    return now;
  }
  freeAt_ = start + static_cast<SimMicros>(count) * ByteMicros(baud);
  return start;
}

}  // namespace nrflash::sim
