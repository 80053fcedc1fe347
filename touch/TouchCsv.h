// SPDX-License-Identifier: MIT
// The touch values as CSV, one shape for the window's "导出CSV" and
// nrflash-cli touch --csv: a header line, then one row per poll and reported
// channel, oldest first:
//
//   time,tp,base,current,difference,threshold,touched
//   1.250,5,500,380,120,100,1
//
// time: seconds since the target was connected (or since the first poll of
// a replay), three decimals; tp: the channel's TP number; base, current and
// threshold as the board last reported them, difference = base - current;
// touched: 1 while the board's key bit for the channel is set, else 0.
#pragma once

#include <cstdint>
#include <string>

namespace nrflash {

inline constexpr const char* kTouchCsvHeader = "time,tp,base,current,difference,threshold,touched";

// One row, without the line end.
std::string TouchCsvRow(double seconds, int tp, std::int32_t base, std::int32_t current, std::int32_t threshold,
                        bool touched);

}  // namespace nrflash
