// SPDX-License-Identifier: MIT
#include "touch/TouchCsv.h"

#include <cstdio>

namespace nrflash {

std::string TouchCsvRow(double seconds, int tp, std::int32_t base, std::int32_t current, std::int32_t threshold,
                        bool touched) {
  char row[128];
  // The difference as the tool shows it: a 32-bit base - current.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(base) - static_cast<std::uint32_t>(current));
  std::snprintf(row, sizeof row, "%.3f,%d,%d,%d,%d,%d,%d", seconds, tp, base, current, difference, threshold,
                touched ? 1 : 0);
  return row;
}

}  // namespace nrflash
