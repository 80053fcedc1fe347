// SPDX-License-Identifier: MIT
#include "touch/TouchThresholdWrites.h"

namespace nrflash {

void TouchThresholdWrites::Add(int tp, std::int32_t value) {
  for (TouchThresholdWrite& w : writes_) {
    if (w.tp == tp) {
      // Replaced in place: the channel keeps its turn in the order, but status and attempts start
      // afresh.
      w = TouchThresholdWrite{tp, value};
      return;
    }
  }
  writes_.push_back(TouchThresholdWrite{tp, value});
}

TouchWriteEvents TouchThresholdWrites::OnPoll(const TouchState& state, const WriteFn& write) {
  TouchWriteEvents events;
  bool sentOne = false;
  // Another try, or the end when the tries are used up.
  auto retry = [&events](TouchThresholdWrite& w, TouchWriteReason reason) {
    w.reason = reason;
    // `attempts` already includes the try that just failed, so the third failure is final. A write
    // set back to Waiting goes out at a later OnPoll at the earliest, as its turn in this pass is
    // over.
    if (w.attempts < kTouchWriteAttempts) {
      w.status = TouchWriteStatus::Waiting;
    } else {
      w.status = reason == TouchWriteReason::OtherValue ? TouchWriteStatus::Mismatch : TouchWriteStatus::Unanswered;
    }
    events.push_back(w);
  };
  for (TouchThresholdWrite& w : writes_) {
    const bool known = w.tp >= 0 && w.tp < kTouchChannels;
    switch (w.status) {
      case TouchWriteStatus::Waiting:
        if (!known || state.SlotOf(w.tp) < 0) {
          w.status = TouchWriteStatus::NotActive;
          events.push_back(w);
        } else if (!sentOne) {
          sentOne = true;
          // Noted before the write is handed on, so that a rise in the channel's count shows that
          // this attempt went out.
          w.writesBefore = state.thresholdTrace[static_cast<std::size_t>(w.tp)].writes;
          w.pollsWaited = 0;
          ++w.attempts;
          w.status = TouchWriteStatus::Sent;
          write(w.tp, w.value);
        }
        break;
      case TouchWriteStatus::Sent: {
        const TouchThresholdTrace& trace = state.thresholdTrace[static_cast<std::size_t>(w.tp)];
        // The count has not risen, so the write has not left yet. The sixth such poll ends the
        // attempt.
        if (trace.writes <= w.writesBefore) {
          // Still waiting in the engine; a link that carries nothing ends it.
          if (++w.pollsWaited > kTouchPollsToConfirm) retry(w, TouchWriteReason::NotSent);
        } else if (trace.reportedAtPoll > trace.writtenAtPoll) {
          w.reported = trace.reported;
          if (w.reported == w.value) {
            w.status = TouchWriteStatus::Confirmed;
            w.reason = TouchWriteReason::None;
            events.push_back(w);
          } else {
            retry(w, TouchWriteReason::OtherValue);
          }
        } else if (state.pollsSent - trace.writtenAtPoll > kTouchPollsToConfirm) {
          retry(w, TouchWriteReason::Unreported);
        }
        break;
      }
      default:
        break;
    }
  }
  return events;
}

// True for an empty set as well, and so is AllConfirmed; ask Empty() to tell that case apart.
bool TouchThresholdWrites::Done() const {
  for (const TouchThresholdWrite& w : writes_)
    if (w.status == TouchWriteStatus::Waiting || w.status == TouchWriteStatus::Sent) return false;
  return true;
}

bool TouchThresholdWrites::AllConfirmed() const {
  for (const TouchThresholdWrite& w : writes_)
    if (w.status != TouchWriteStatus::Confirmed) return false;
  return true;
}

}  // namespace nrflash
