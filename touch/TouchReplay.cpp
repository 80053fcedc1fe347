// SPDX-License-Identifier: MIT
#include "touch/TouchReplay.h"

#include "touch/TouchFrames.h"

namespace nrflash {
namespace {

// Rebuilds the touch state by moving one cursor through recorded link events, which must be in
// ascending time because AdvanceTo stops at the first later one. Received bytes act through the
// receiver, sent frames through the command they equal byte for byte. TouchPending and TouchReply
// carry the connect from event to event: connect sent, board's acknowledgement, reopen, target's
// answer.
bool Is(const std::vector<std::uint8_t>& frame, std::uint8_t command) { return frame == TouchCommandFrame(command); }

}  // namespace

TouchReplay::TouchReplay(std::vector<TouchSessionEvent> events, TouchReplayListener& listener)
    : events_(std::move(events)), listener_(listener) {}

std::uint64_t TouchReplay::NextTime() const {
  if (events_.empty()) return 0;
  return Done() ? events_.back().ms : events_[next_].ms;
}

void TouchReplay::AdvanceTo(std::uint64_t ms) {
  while (!Done() && events_[next_].ms <= ms) Step();
}

bool TouchReplay::Step() {
  if (Done()) return false;
  Apply(events_[next_++]);
  return true;
}

void TouchReplay::Apply(const TouchSessionEvent& ev) {
  switch (ev.kind) {
    case TouchSessionEventKind::Open:
      receiver_.Reset();
      // The board acknowledged the connect; the link reopens for the target.
      if (state_.TouchPending == TouchWait::Board && state_.TouchReply == TouchAnswer::Acknowledged) {
        // Cleared so that SettleLinkStep cannot take the board's acknowledgement for the target's.
        state_.TouchReply = TouchAnswer::None;
        state_.TouchPending = TouchWait::Target;
      }
      break;
    case TouchSessionEventKind::Close:
      // A close between the board's acknowledgement and the reopen keeps the Board wait, which the
      // Open case needs to move on to Target.
      if (state_.TouchPending == TouchWait::Disconnect) state_.TouchPending = TouchWait::None;
      break;
    case TouchSessionEventKind::Rx:
      for (std::uint8_t b : ev.bytes) {
        if (!state_.TouchActive) break;
        receiver_.Receive(b, state_);
        // Settled after each byte, so the shown values are cleared before later frames in the same
        // event are applied.
        SettleLinkStep(ev.ms);
      }
      break;
    case TouchSessionEventKind::Tx:
      Sent(ev.bytes, ev.ms);
      break;
  }
}

// What the live link timer does with the target's answer.
void TouchReplay::SettleLinkStep(std::uint64_t ms) {
  if (state_.TouchPending != TouchWait::Target) return;
  if (state_.TouchReply == TouchAnswer::Acknowledged) {
    state_.TouchReply = TouchAnswer::None;
    state_.TouchPending = TouchWait::None;
    state_.shown.Clear();
    connectedAt_ = ms;
  } else if (state_.TouchReply == TouchAnswer::Refused) {
    // A refusal ends the wait but leaves connectedAt_ and the shown values as they were.
    state_.TouchReply = TouchAnswer::None;
    state_.TouchPending = TouchWait::None;
  }
}

void TouchReplay::Sent(const std::vector<std::uint8_t>& frame, std::uint64_t ms) {
  if (Is(frame, kTouchCmdConnect)) {
    state_.TouchActive = true;
    state_.TouchRunning = true;
    state_.TouchPending = TouchWait::Board;
    state_.TouchReply = TouchAnswer::None;
    // Drops a half-received frame, so the board's answer is parsed from position 0.
    receiver_.Reset();
  } else if (Is(frame, kTouchCmdDisconnect)) {
    state_.TouchPending = TouchWait::Disconnect;
    state_.TouchReply = TouchAnswer::None;
  } else if (Is(frame, kTouchCmdPoll)) {
    ApplySentFrame(frame, state_);
    ++polls_;
    listener_.Polled(ms);
  } else {
    ApplySentFrame(frame, state_);  // run, stop, a threshold write
  }
}

}  // namespace nrflash
