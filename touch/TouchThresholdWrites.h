// A set of thresholds written to the board and confirmed from its reports.
//
// One write goes out per poll, in the order added (the board must have
// named the channel), through the caller's write function (the touch
// engine's WriteTouchThreshold): a command right behind another can be cut
// off by the purge before the next send when the line is slower than
// reckoned, so they are spread out. A write is judged once the board has
// sent a threshold report (0x85) at least two polls after it: the first
// answer may have left the board before the write arrived. A report with
// another value sends the write again, up to three times in all; after 10
// polls without a report the write counts as unanswered.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr int kTouchPollsToConfirm = 10;
inline constexpr int kTouchWriteAttempts = 3;

enum class TouchWriteStatus { Waiting, Sent, Confirmed, Mismatch, Unanswered, NotActive };

struct TouchThresholdWrite {
  int tp = 0;
  std::int32_t value = 0;
  TouchWriteStatus status = TouchWriteStatus::Waiting;
  std::int32_t reported = 0;  // what the board reported (Mismatch)
  std::uint32_t reportsAtSend = 0;
  int pollsSinceSend = 0;
  int attempts = 0;
};

class TouchThresholdWrites {
 public:
  using WriteFn = std::function<void(int tp, std::int32_t value)>;

  void Add(int tp, std::int32_t value);
  void Clear() { writes_.clear(); }
  // At every poll: sends what waits, checks what was sent. True when a
  // write's status changed.
  bool OnPoll(const TouchState& state, const WriteFn& write);

  bool Empty() const { return writes_.empty(); }
  // Every write has its outcome.
  bool Done() const;
  bool AllConfirmed() const;
  const std::vector<TouchThresholdWrite>& Writes() const { return writes_; }

 private:
  std::vector<TouchThresholdWrite> writes_;
};

}  // namespace nrflash
