// SPDX-License-Identifier: MIT
// The touch channels as the board last reported them, what the user has
// been shown of them, and what each report frame does to both.
//
// Value frames (0x83-0x8A) count only while TouchRunning is set. Everything
// from the board is checked before use: slots beyond the 24-entry channel
// map, TP numbers of 24 or more and entries past the frame's payload are
// skipped, never stored or read.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "touch/TouchFrames.h"

namespace nrflash {

inline constexpr int kTouchChannels = 24;  // TP0 .. TP23, plus the reference channel TP_REF

// TouchPending: the link step that awaits the board's answer.
enum class TouchWait : std::uint8_t { None = 0, Board = 1, Target = 2, Disconnect = 3 };
// TouchReply: the answer frame 0x80 recorded.
enum class TouchAnswer : std::uint8_t { None = 0, Acknowledged = 1, Refused = 2 };

// What is known of one channel's threshold beyond its value: the board's
// last report that named it and the tool's last write, each with the number
// of polls sent by then. A report names a write's result only when a poll
// went out after the write: the answer to an earlier poll may have left the
// board before the write arrived.
struct TouchThresholdTrace {
  std::uint32_t reportedAtPoll = 0;  // 0: no report has named the channel
  std::int32_t reported = 0;         // the value that report carried
  std::uint32_t writes = 0;          // threshold writes sent for the channel
  std::uint32_t writtenAtPoll = 0;   // polls sent when the last write went out
};

// How a channel's name is marked: not reported by the board, reported in a
// channel list (active), or its key touched.
enum class TouchMark : std::uint8_t { Inactive, Active, Touched };

// What the user is shown of one channel, in the channel's own terms (which
// row, column and colour show it is the view's business): the values as the
// board last reported them since the shown channels were last cleared (a
// clear shows 0 again), how the name is marked, whether the value cells are
// lit as those of a reported channel, and whether its threshold may be
// edited (once reported, for good). `thresholdShows` counts every report of
// the threshold, same value or not: a view shows the report again over a
// value the user typed.
struct TouchShownChannel {
  std::int32_t current = 0;
  std::int32_t base = 0;
  std::int32_t difference = 0;  // base - current, as shown
  std::int32_t threshold = 0;
  TouchMark name = TouchMark::Inactive;
  bool valuesActive = false;
  bool editable = false;
  std::uint32_t thresholdShows = 0;

  friend bool operator==(const TouchShownChannel&, const TouchShownChannel&) = default;
};

struct TouchShown {
  std::array<TouchShownChannel, kTouchChannels> channels{};  // by TP number
  // TP_REF: current, base and difference; `valuesActive` once a channel
  // list has come since the last clear.
  TouchShownChannel ref{};
  // Clears so far: each shows every value as 0 again.
  std::uint32_t clears = 0;

  // Every value 0 and every channel unmarked; editable thresholds stay.
  void Clear();

  friend bool operator==(const TouchShown&, const TouchShown&) = default;
};

struct TouchState {
  bool TouchActive = false;   // the touch procedure owns the serial link
  bool TouchRunning = false;  // value frames are applied
  TouchWait TouchPending = TouchWait::None;
  TouchAnswer TouchReply = TouchAnswer::None;

  std::uint8_t TouchChannelCount = 0;
  std::array<std::uint8_t, kTouchChannels> TouchChannelMap{};  // slot -> TP number, in the board's order
  std::array<std::int32_t, kTouchChannels> TouchBase{};        // by TP number
  std::array<std::int32_t, kTouchChannels> TouchCurrent{};
  std::array<std::int32_t, kTouchChannels> TouchThreshold{};
  std::int32_t TouchRefBase = 0;
  std::int32_t TouchRefCurrent = 0;
  std::uint32_t TouchKeyBits = 0;  // bit i: slot i touched
  std::uint8_t TouchExtra89 = 0;   // recorded, not shown
  std::uint8_t TouchExtra8A = 0;

  // Frames applied so far, for views that refresh once per poll, in all and
  // by type (index: type - 0x80).
  std::uint32_t framesApplied = 0;
  std::array<std::uint32_t, kTouchLastType - kTouchFirstType + 1> framesOfType{};
  // Polls sent so far, and per TP number what the board and the tool last
  // said of its threshold.
  std::uint32_t pollsSent = 0;
  std::array<TouchThresholdTrace, kTouchChannels> thresholdTrace{};

  // What the user is shown of the channels.
  TouchShown shown;

  // Slots of the channel map in use: TouchChannelCount, at most 24.
  int ActiveSlots() const { return TouchChannelCount < kTouchChannels ? TouchChannelCount : kTouchChannels; }
  // The first slot below TouchChannelCount that maps to `tp`; -1 if none.
  int SlotOf(int tp) const;
  bool Touched(int slot) const { return slot >= 0 && slot < 32 && ((TouchKeyBits >> slot) & 1u) != 0; }
  static std::int32_t Difference(std::int32_t base, std::int32_t current) { return base - current; }
};

// Applies the complete frame in `frame` (ParseTouchFrame returned 4).
void ApplyTouchFrame(const TouchFrame& frame, TouchState& state);

// What a command frame does to the state as it goes out, live and in a
// replay alike: a poll is counted; run and stop let values count or freeze
// them; a threshold write is recorded for the channel in its slot (whether
// or not the link could carry it, so the export has it).
void ApplySentFrame(std::span<const std::uint8_t> frame, TouchState& state);

}  // namespace nrflash
