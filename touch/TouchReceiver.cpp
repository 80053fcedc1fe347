// SPDX-License-Identifier: MIT
#include "touch/TouchReceiver.h"

namespace nrflash {

// Collects bytes until the parser gives a verdict; Reset clears the buffer count and the parser's
// progress together, because the parser reads the buffer by position.
int TouchReceiver::Receive(std::uint8_t byte, TouchState& state) {
  if (rxCount_ >= rx_.size()) rxCount_ = 0;  // no frame is this long; start over
  rx_[rxCount_++] = byte;
  const int result = ParseTouchFrame(frame_, std::span<const std::uint8_t>(rx_.data(), rxCount_));
  if (result == kTouchFrameBad) {
    // The byte that broke the frame is dropped with it.
    rxCount_ = 0;
  } else if (result == kTouchFrameComplete) {
    ApplyTouchFrame(frame_, state);
    rxCount_ = 0;
  }
  return result;
}

void TouchReceiver::Reset() {
  rxCount_ = 0;
  ResetTouchFrame(frame_);
}

}  // namespace nrflash
