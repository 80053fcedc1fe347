// A set of thresholds written to the board and confirmed from its reports.
//
// Each write goes out at the first poll after it was added (the board must
// have named the channel), through the caller's write function (the touch
// engine's WriteTouchThreshold). It is confirmed once the board has sent a
// threshold report (0x85) at least two polls after the write: the first
// answer may have left the board before the write arrived. The report must
// carry the value written; after 10 polls without a report the write counts
// as unanswered.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr int kTouchPollsToConfirm = 10;

enum class TouchWriteStatus { Waiting, Sent, Confirmed, Mismatch, Unanswered, NotActive };

struct TouchThresholdWrite {
  int tp = 0;
  std::int32_t value = 0;
  TouchWriteStatus status = TouchWriteStatus::Waiting;
  std::int32_t reported = 0;  // what the board reported (Mismatch)
  std::uint32_t reportsAtSend = 0;
  int pollsSinceSend = 0;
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
