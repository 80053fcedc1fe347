// SPDX-License-Identifier: MIT
// The recent past of every channel, one sample per poll, in a ring buffer of
// fixed capacity: the live graph's data and its CSV export.
//
// A sample holds the poll's time (seconds since the session began), which
// channels were active and touched, and each channel's base, current,
// difference and threshold. It is 408 bytes; the default capacity, 10
// minutes of polls at 10 Hz (6000 samples), takes 2.45 MB and is allocated
// once. When the ring is
// full the oldest sample makes room for the newest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr std::size_t kTouchHistoryCapacity = 10 * 60 * 10;  // 10 minutes at 10 Hz

struct TouchHistorySample {
  double seconds = 0;
  std::uint32_t activeMask = 0;   // bit tp: TP tp was active
  std::uint32_t touchedMask = 0;  // bit tp: TP tp was touched (key bit, or difference above threshold)
  std::uint32_t keyMask = 0;      // bit tp: the board's key bit for TP tp was set
  std::array<std::int32_t, kTouchChannels> difference{};
  std::array<std::int32_t, kTouchChannels> threshold{};
  std::array<std::int32_t, kTouchChannels> base{};
  std::array<std::int32_t, kTouchChannels> current{};

  bool Active(int tp) const { return tp >= 0 && tp < kTouchChannels && ((activeMask >> tp) & 1u) != 0; }
  bool Touched(int tp) const { return tp >= 0 && tp < kTouchChannels && ((touchedMask >> tp) & 1u) != 0; }
};

// The sample of `state` at `seconds`.
TouchHistorySample SampleOf(const TouchState& state, double seconds);

class TouchHistory {
 public:
  explicit TouchHistory(std::size_t capacity = kTouchHistoryCapacity);

  void Add(const TouchHistorySample& sample);
  void Clear();

  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return ring_.size(); }
  bool Empty() const { return size_ == 0; }
  // Sample `i`, 0 the oldest kept.
  const TouchHistorySample& At(std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
  const TouchHistorySample& Latest() const { return At(size_ - 1); }
  // Index of the first sample at or after `seconds` (Size() if none).
  std::size_t LowerBound(double seconds) const;
  std::size_t MemoryBytes() const { return ring_.capacity() * sizeof(TouchHistorySample); }

 private:
  std::vector<TouchHistorySample> ring_;
  std::size_t head_ = 0;  // index of the oldest sample
  std::size_t size_ = 0;
};

// The kept history as touch CSV (TouchCsv.h): one row per sample and
// active channel.
std::string TouchHistoryCsv(const TouchHistory& history);

}  // namespace nrflash
