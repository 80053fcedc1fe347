// SPDX-License-Identifier: MIT
// The touch command's own --json events: "poll" (one poll's channel values)
// and "tuning" (every channel's figures at the end of a run).
#pragma once

#include <vector>

#include "cli/JsonEvents.h"
#include "cli/TouchView.h"

namespace nrflash::cli {

// "seconds" since the target was connected, "channels" (tp, base, current,
// difference, threshold, touched) and "ref" (base, current, difference).
Json TouchPollFields(const TouchSnapshot& s);
// "channels": tp, threshold, signal, noise, snr, low_snr, suggested (null
// where there is none yet), touched_samples.
Json TouchTuningFields(const std::vector<TouchChannelTuning>& channels);

}  // namespace nrflash::cli
