// SPDX-License-Identifier: MIT
#include "cli/TouchJson.h"

#include <cmath>

namespace nrflash::cli {

// Builds the JSON objects for a single poll and for the tuning figures. Both functions gather one
// object per channel, in the order given, and put the array under "channels". Figures with
// decimals are rounded here, so the output stays short.
Json TouchPollFields(const TouchSnapshot& s) {
  Json channels = Json::array();
  for (const TouchChannelValues& c : s.channels) {
    channels.push_back(Json{{"tp", c.tp},
                            {"base", c.base},
                            {"current", c.current},
                            {"difference", c.Difference()},
                            {"threshold", c.threshold},
                            {"touched", c.touched}});
  }
  // Rounds to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
  return Json{{"seconds", std::round(s.seconds * 1000) / 1000},
              {"channels", channels},
              {"ref", Json{{"base", s.refBase}, {"current", s.refCurrent}, {"difference", s.refBase - s.refCurrent}}}};
}

Json TouchTuningFields(const std::vector<TouchChannelTuning>& channels) {
  Json list = Json::array();
  for (const TouchChannelTuning& c : channels) {
    Json o{{"tp", c.tp}, {"threshold", c.threshold}};
    // The key is written even without a signal, as null, so a reader finds the same keys in every
    // channel. 123.46 is written as 123.5.
    o["signal"] = c.HasSignal() ? Json(std::round(c.signal * 10) / 10) : Json(nullptr);
    o["noise"] = c.HasNoise() ? Json(c.noise) : Json(nullptr);
    const auto snr = c.Snr();
    o["snr"] = snr ? Json(std::round(*snr * 100) / 100) : Json(nullptr);
    o["low_snr"] = c.LowSnr();
    const auto suggested = c.Suggested();
    o["suggested"] = suggested ? Json(*suggested) : Json(nullptr);
    o["touched_samples"] = c.touchedSamples;
    list.push_back(std::move(o));
  }
  return Json{{"channels", list}};
}

}  // namespace nrflash::cli
