// SPDX-License-Identifier: MIT
// A set of thresholds written to the board and confirmed from its reports.
//
// One write is handed on per poll, in the order added (the board must have
// named the channel), through the caller's write function (the touch
// engine's WriteTouchThreshold, which sends it once the poll's answer is
// over). A write is judged only from a threshold report (0x85) that names
// its channel and arrived after a poll sent after the write went out (see
// TouchThresholdTrace): the written value there confirms it; another value,
// or reports that leave the channel out for kTouchPollsToConfirm polls, send
// it again, up to kTouchWriteAttempts times in all. After that it is not
// confirmed: Mismatch (the board reports another value) or Unanswered (no
// report named the channel, or the write never left).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr int kTouchPollsToConfirm = 5;
inline constexpr int kTouchWriteAttempts = 3;

enum class TouchWriteStatus { Waiting, Sent, Confirmed, Mismatch, Unanswered, NotActive };

// Why a write was sent again or is not confirmed.
enum class TouchWriteReason {
  None,
  OtherValue,  // the board reports another value (in `reported`)
  Unreported,  // the board's reports leave the channel out
  NotSent,     // the write did not leave the tool
};

struct TouchThresholdWrite {
  int tp = 0;
  std::int32_t value = 0;
  TouchWriteStatus status = TouchWriteStatus::Waiting;
  TouchWriteReason reason = TouchWriteReason::None;
  std::int32_t reported = 0;       // what the board reported (OtherValue)
  std::uint32_t writesBefore = 0;  // the channel's writes sent before this attempt
  int pollsWaited = 0;             // polls this attempt has waited to go out
  int attempts = 0;
};

// What became of a write at one poll: sent again (status Waiting, with the
// reason), or its outcome (Confirmed, Mismatch, Unanswered, NotActive).
using TouchWriteEvents = std::vector<TouchThresholdWrite>;

class TouchThresholdWrites {
 public:
  using WriteFn = std::function<void(int tp, std::int32_t value)>;

  // A newer value for a channel replaces the write of the older one.
  void Add(int tp, std::int32_t value);
  void Clear() { writes_.clear(); }
  // At every poll: hands on what waits, judges what was sent. Returns what
  // happened to the writes, each event once.
  TouchWriteEvents OnPoll(const TouchState& state, const WriteFn& write);

  bool Empty() const { return writes_.empty(); }
  // Every write has its outcome.
  bool Done() const;
  bool AllConfirmed() const;
  const std::vector<TouchThresholdWrite>& Writes() const { return writes_; }

 private:
  std::vector<TouchThresholdWrite> writes_;
};

}  // namespace nrflash
