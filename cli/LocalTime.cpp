// SPDX-License-Identifier: MIT
#include "cli/LocalTime.h"

namespace nrflash::cli {

LocalTime LocalTimeOf(std::time_t when) {
  LocalTime t;
#ifdef _WIN32
  if (localtime_s(&t.tm, &when) != 0) return t;
  // The same fields read as UTC give the moment shifted by the offset.
  std::tm copy = t.tm;
  const std::time_t asUtc = _mkgmtime(&copy);
  if (asUtc != static_cast<std::time_t>(-1)) t.utcOffsetSeconds = static_cast<long>(asUtc - when);
#else
  if (localtime_r(&when, &t.tm) == nullptr) return t;
  t.utcOffsetSeconds = t.tm.tm_gmtoff;
#endif
  return t;
}

}  // namespace nrflash::cli
