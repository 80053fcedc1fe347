// SPDX-License-Identifier: MIT
// The thresholds as a C fragment ("Touchconfig.TXT") for the user's touch
// firmware: a KEY_SEQ macro with one {TS_CHn, threshold} entry per active
// channel, in the board's slot order, CR LF line ends.
//
//   "  #define KEY_SEQ       \"
//   "  {TS_CH3 ,  50 },      \"
//   "  {TS_CH12, 120 },      \"
//
// A threshold of 1000 or more is written with all its digits (the line grows
// by them); cutting it to three would put a wrong threshold into firmware.
#pragma once

#include <string>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr const char* kTouchConfigFileName = "Touchconfig.TXT";

std::string TouchConfigText(const TouchState& state);

}  // namespace nrflash
