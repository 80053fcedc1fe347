// SPDX-License-Identifier: MIT
// Plays a recorded touch session back: the received bytes go through the
// same receiver (ParseTouchFrame, ApplyTouchFrame) into a touch state, and the commands the tool sent move that state as they
// moved the live link's:
//   connect   the touch procedure owns the link, values count, the board's
//             answer is awaited
//   open      the receiver starts afresh; after the board's acknowledgement
//             the target's answer is awaited
//   run/stop  values count or are ignored
//   set threshold  recorded for its channel, as the live write does
//   poll      the answers to the last poll are complete: the listener's
//             Polled() runs, where live views sample the state
// The target's acknowledgement clears the shown values, as it does live. The
// player has no clock: AdvanceTo(ms) applies everything up to that session
// time, so the adapter sets the pace (real time, N times faster, or at once).
#pragma once

#include <optional>

#include <cstdint>
#include <vector>

#include "touch/TouchReceiver.h"
#include "touch/TouchSessionFile.h"
#include "touch/TouchState.h"

namespace nrflash {

class TouchReplayListener {
 public:
  virtual ~TouchReplayListener() = default;
  // A poll was sent at session time `ms`.
  virtual void Polled(std::uint64_t ms) = 0;
};

class TouchReplay {
 public:
  TouchReplay(std::vector<TouchSessionEvent> events, TouchReplayListener& listener);

  // Applies every event up to and including session time `ms`.
  void AdvanceTo(std::uint64_t ms);
  // Applies the next event; false when none is left.
  bool Step();
  bool Done() const { return next_ >= events_.size(); }
  // Session time of the next event (of the last one once done).
  std::uint64_t NextTime() const;
  std::uint64_t Duration() const { return events_.empty() ? 0 : events_.back().ms; }
  std::uint64_t Polls() const { return polls_; }
  const TouchState& State() const { return state_; }
  // Session time at which the target last acknowledged the connect (when a
  // live run's clock starts); nothing before.
  std::optional<std::uint64_t> ConnectedAt() const { return connectedAt_; }

 private:
  void Apply(const TouchSessionEvent& ev);
  void Sent(const std::vector<std::uint8_t>& frame, std::uint64_t ms);
  void SettleLinkStep(std::uint64_t ms);

  std::vector<TouchSessionEvent> events_;
  std::size_t next_ = 0;
  TouchReplayListener& listener_;
  TouchState state_;
  TouchReceiver receiver_;
  std::uint64_t polls_ = 0;
  std::optional<std::uint64_t> connectedAt_;
};

}  // namespace nrflash
