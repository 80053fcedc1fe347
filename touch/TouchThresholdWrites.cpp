#include "touch/TouchThresholdWrites.h"

namespace nrflash {

void TouchThresholdWrites::Add(int tp, std::int32_t value) {
  for (TouchThresholdWrite& w : writes_) {
    if (w.tp == tp) {  // the newer value replaces one not confirmed yet
      w = TouchThresholdWrite{tp, value};
      return;
    }
  }
  writes_.push_back(TouchThresholdWrite{tp, value});
}

bool TouchThresholdWrites::OnPoll(const TouchState& state, const WriteFn& write) {
  const std::uint32_t reports = state.framesOfType[kTouchThresholds - kTouchFirstType];
  bool changed = false;
  bool sentOne = false;
  for (TouchThresholdWrite& w : writes_) {
    switch (w.status) {
      case TouchWriteStatus::Waiting:
        if (state.SlotOf(w.tp) < 0) {
          w.status = TouchWriteStatus::NotActive;
          changed = true;
        } else if (!sentOne) {
          write(w.tp, w.value);
          sentOne = true;
          ++w.attempts;
          w.status = TouchWriteStatus::Sent;
          w.reportsAtSend = reports;
          w.pollsSinceSend = 0;
          changed = true;
        }
        break;
      case TouchWriteStatus::Sent:
        ++w.pollsSinceSend;
        if (w.pollsSinceSend >= 2 && reports > w.reportsAtSend) {
          w.reported = state.TouchThreshold[static_cast<std::size_t>(w.tp)];
          if (w.reported == w.value) {
            w.status = TouchWriteStatus::Confirmed;
          } else {
            w.status = w.attempts < kTouchWriteAttempts ? TouchWriteStatus::Waiting : TouchWriteStatus::Mismatch;
          }
          changed = true;
        } else if (w.pollsSinceSend > kTouchPollsToConfirm) {
          w.status = TouchWriteStatus::Unanswered;
          changed = true;
        }
        break;
      default:
        break;
    }
  }
  return changed;
}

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
