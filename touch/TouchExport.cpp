// SPDX-License-Identifier: MIT
#include "touch/TouchExport.h"

#include <cstdio>

namespace nrflash {

// Walks the active slots in slot order and maps each to its TP, so with no active slot the text is
// just the #define line.
std::string TouchConfigText(const TouchState& state) {
  std::string text = "  #define KEY_SEQ       \\\r\n";
  for (int i = 0; i < state.ActiveSlots(); ++i) {
    const unsigned tp = state.TouchChannelMap[static_cast<std::size_t>(i)];
    if (tp >= static_cast<unsigned>(kTouchChannels)) continue;  // not a channel of the table
    const auto threshold = static_cast<std::uint32_t>(state.TouchThreshold[tp]);
    // The longest line, with a ten-digit threshold, still fits.
    char line[64];
    std::snprintf(line, sizeof line, "  {TS_CH%-2u, %3u },      \\\r\n", tp, static_cast<unsigned>(threshold));
    text += line;
  }
  return text;
}

}  // namespace nrflash
