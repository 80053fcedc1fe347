// SPDX-License-Identifier: MIT
#include "touch/TouchHistory.h"

#include <algorithm>
#include <cstdio>

#include "touch/TouchCsv.h"

namespace nrflash {

// Samples the touch state, keeps the latest samples in a ring and writes them as CSV. The state
// lists channels by slot, so sampling translates each active slot to its TP first, and masks and
// arrays are then indexed by TP. Lookup by time is a binary search and needs samples added in
// ascending time.
TouchHistorySample SampleOf(const TouchState& state, double seconds) {
  TouchHistorySample s;
  s.seconds = seconds;
  for (int slot = 0; slot < state.ActiveSlots(); ++slot) {
    const int tp = state.TouchChannelMap[static_cast<std::size_t>(slot)];
    if (tp >= kTouchChannels) continue;
    const auto i = static_cast<std::size_t>(tp);
    const std::int32_t d = TouchState::Difference(state.TouchBase[i], state.TouchCurrent[i]);
    const std::int32_t t = state.TouchThreshold[i];
    s.activeMask |= 1u << tp;
    if (state.Touched(slot)) s.keyMask |= 1u << tp;
    // The key bit alone is enough; otherwise a positive threshold must be exceeded: at 50, a
    // difference of 51 counts and 50 does not.
    if (state.Touched(slot) || (t > 0 && d > t)) s.touchedMask |= 1u << tp;
    s.difference[i] = d;
    s.threshold[i] = t;
    s.base[i] = state.TouchBase[i];
    s.current[i] = state.TouchCurrent[i];
  }
  return s;
}

// At least one entry, since indices are taken modulo the ring size.
TouchHistory::TouchHistory(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

void TouchHistory::Add(const TouchHistorySample& sample) {
  if (size_ < ring_.size()) {
    ring_[(head_ + size_) % ring_.size()] = sample;
    ++size_;
  } else {
    // Once full, the next write position is the oldest sample, so head_ moves on to the second
    // oldest.
    ring_[head_] = sample;
    head_ = (head_ + 1) % ring_.size();
  }
}

void TouchHistory::Clear() {
  head_ = 0;
  size_ = 0;
}

std::size_t TouchHistory::LowerBound(double seconds) const {
  std::size_t lo = 0, hi = size_;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (At(mid).seconds < seconds) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::string TouchHistoryCsv(const TouchHistory& history) {
  std::string out = kTouchCsvHeader;
  out += '\n';
  for (std::size_t i = 0; i < history.Size(); ++i) {
    const TouchHistorySample& s = history.At(i);
    for (int tp = 0; tp < kTouchChannels; ++tp) {
      if (!s.Active(tp)) continue;
      const auto k = static_cast<std::size_t>(tp);
      // The last argument is the board's own key bit, not touchedMask.
      out += TouchCsvRow(s.seconds, tp, s.base[k], s.current[k], s.threshold[k], ((s.keyMask >> tp) & 1u) != 0);
      out += '\n';
    }
  }
  return out;
}

}  // namespace nrflash
