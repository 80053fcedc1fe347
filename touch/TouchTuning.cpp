// SPDX-License-Identifier: MIT
#include "touch/TouchTuning.h"

#include <algorithm>
#include <cmath>

namespace nrflash {

std::optional<double> TouchChannelTuning::Snr() const {
  if (!HasNoise() || !HasSignal()) return std::nullopt;
  // Noise of 0 counts as 1, which avoids a division by zero for a perfectly steady channel.
  return signal / static_cast<double>(std::max<std::int32_t>(noise, 1));
}

std::optional<std::int32_t> TouchChannelTuning::Suggested() const {
  if (!HasSignal()) return std::nullopt;
  return SuggestedThreshold(signal, HasNoise() ? noise : 0);
}

// Three quarters of the signal, but at least three times the noise: signal 100 with noise 30 gives
// 90, not 75. The clamp keeps the result above 0 and within the two bytes a threshold has in a
// frame.
std::int32_t SuggestedThreshold(double signal, std::int32_t noise) {
  double value = std::round(0.75 * signal);
  value = std::max(value, 3.0 * std::max<std::int32_t>(noise, 0));
  return static_cast<std::int32_t>(std::clamp(value, 1.0, 65535.0));
}

// At least two samples, since the spread of a single one would be 0 whatever the channel does.
TouchTuning::TouchTuning(std::size_t noiseWindow) : noiseWindow_(std::max<std::size_t>(noiseWindow, 2)) {
  for (Stats& s : stats_) s.window.assign(noiseWindow_, 0);
}

void TouchTuning::AddPoll(const TouchState& state) {
  for (int slot = 0; slot < state.ActiveSlots(); ++slot) {
    const int tp = state.TouchChannelMap[static_cast<std::size_t>(slot)];
    if (tp >= kTouchChannels) continue;
    const auto i = static_cast<std::size_t>(tp);
    Add(tp, TouchState::Difference(state.TouchBase[i], state.TouchCurrent[i]), state.TouchThreshold[i],
        state.Touched(slot));
  }
}

void TouchTuning::Add(int tp, std::int32_t difference, std::int32_t threshold, bool keyBit) {
  if (tp < 0 || tp >= kTouchChannels) return;
  Stats& s = stats_[static_cast<std::size_t>(tp)];
  s.seen = true;
  s.threshold = threshold;
  // With no threshold known (0) only the key bit decides. Touched samples go into the signal mean
  // and stay out of the window, so a touch does not inflate the noise.
  const bool touched = keyBit || (threshold > 0 && difference > threshold);
  if (touched) {
    ++s.touched;
    s.touchedSum += difference;
    return;
  }
  s.window[s.next] = difference;
  // The window is a ring: once full, the oldest sample is overwritten. Their order does not
  // matter, because only the minimum and maximum are used.
  s.next = (s.next + 1) % s.window.size();
  s.filled = std::min(s.filled + 1, s.window.size());
}

void TouchTuning::Reset() {
  for (Stats& s : stats_) {
    s = Stats{};
    // The window needs its full length again before Add indexes it and takes the remainder by its
    // size.
    s.window.assign(noiseWindow_, 0);
  }
}

TouchChannelTuning TouchTuning::Channel(int tp) const {
  TouchChannelTuning t;
  t.tp = tp;
  if (tp < 0 || tp >= kTouchChannels) return t;
  const Stats& s = stats_[static_cast<std::size_t>(tp)];
  t.seen = s.seen;
  t.threshold = s.threshold;
  t.noiseSamples = s.filled;
  if (s.filled > 0) {
    // Looks only at the filled part, as the zeros behind it are not samples: 40, 43, 41 give a
    // noise of 3, where a padding zero would make it 43.
    const auto [lo, hi] = std::minmax_element(s.window.begin(), s.window.begin() + static_cast<std::ptrdiff_t>(s.filled));
    t.noise = *hi - *lo;
  }
  t.touchedSamples = s.touched;
  if (s.touched > 0) t.signal = s.touchedSum / static_cast<double>(s.touched);
  return t;
}

std::vector<TouchChannelTuning> TouchTuning::Channels() const {
  std::vector<TouchChannelTuning> out;
  for (int tp = 0; tp < kTouchChannels; ++tp)
    if (stats_[static_cast<std::size_t>(tp)].seen) out.push_back(Channel(tp));
  return out;
}

}  // namespace nrflash
