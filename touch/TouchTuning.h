// SPDX-License-Identifier: MIT
// Signal and noise of every touch channel, from the values the board reports
// at each poll, and the thresholds they suggest.
//
// How it works. Each poll adds one sample per active channel: its difference
// (base - current), its threshold and whether the board's key bit is set.
// A sample counts as touched when the key bit is set or the difference is
// above a threshold that the board has reported (above 0). Untouched samples
// go into a window of the last N (the noise window); noise is the
// peak-to-peak of that window. Touched samples add to a running mean, the
// signal. SNR = signal / noise, where a window without spread counts as one
// count of noise (the board's resolution), so a clean channel has a finite
// figure instead of a division by zero.
//
// A suggested threshold exists for every channel with at least one touched
// sample: 75 % of the signal, never below 3 x noise, at least 1 and at most
// 65535 (the frame carries 16 bits).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr std::size_t kTouchNoiseWindow = 50;  // 5 s of polls at 10 Hz
inline constexpr double kTouchLowSnr = 5.0;           // below this a channel is marked

struct TouchChannelTuning {
  int tp = 0;
  bool seen = false;                // sampled at least once
  std::size_t noiseSamples = 0;     // untouched samples in the window
  std::int32_t noise = 0;           // peak-to-peak of the window
  std::uint64_t touchedSamples = 0;
  double signal = 0;                // mean difference while touched
  std::int32_t threshold = 0;       // as last sampled

  bool HasNoise() const { return noiseSamples >= 2; }
  bool HasSignal() const { return touchedSamples > 0; }
  // Signal over noise; none until both are known.
  std::optional<double> Snr() const;
  bool LowSnr() const {
    const auto snr = Snr();
    return snr && *snr < kTouchLowSnr;
  }
  std::optional<std::int32_t> Suggested() const;
};

// The rule: 75 % of the signal, never below 3 x noise, within 1..65535.
std::int32_t SuggestedThreshold(double signal, std::int32_t noise);

class TouchTuning {
 public:
  explicit TouchTuning(std::size_t noiseWindow = kTouchNoiseWindow);

  // One sample of every active channel of `state`.
  void AddPoll(const TouchState& state);
  // One sample of one channel (TP 0..23; others are ignored).
  void Add(int tp, std::int32_t difference, std::int32_t threshold, bool keyBit);
  void Reset();

  TouchChannelTuning Channel(int tp) const;
  // Every channel sampled so far, by TP number.
  std::vector<TouchChannelTuning> Channels() const;

 private:
  struct Stats {
    bool seen = false;
    std::vector<std::int32_t> window;  // ring of untouched differences
    std::size_t next = 0;
    std::size_t filled = 0;
    std::uint64_t touched = 0;
    double touchedSum = 0;
    std::int32_t threshold = 0;
  };
  std::size_t noiseWindow_;
  std::array<Stats, kTouchChannels> stats_;
};

}  // namespace nrflash
