// SPDX-License-Identifier: MIT
// The local time of a moment and the zone's offset from UTC then, on Linux
// (localtime_r, tm_gmtoff) and Windows (localtime_s, _mkgmtime).
#pragma once

#include <ctime>

namespace nrflash::cli {

struct LocalTime {
  std::tm tm{};
  long utcOffsetSeconds = 0;  // east of UTC positive
};

LocalTime LocalTimeOf(std::time_t when);

}  // namespace nrflash::cli
