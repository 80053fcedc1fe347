// SPDX-License-Identifier: MIT
// The receive side of the touch link: every byte is appended to the receive
// buffer and handed to ParseTouchFrame; a bad frame empties the buffer, a
// complete one is applied and then emptied.
#pragma once

#include <array>
#include <cstdint>

#include "touch/TouchFrames.h"
#include "touch/TouchState.h"

namespace nrflash {

class TouchReceiver {
 public:
  TouchReceiver() { ResetTouchFrame(frame_); }

  // Returns what ParseTouchFrame said about this byte.
  int Receive(std::uint8_t byte, TouchState& state);
  // Back to waiting for a frame's first byte.
  void Reset();

  const TouchFrame& Frame() const { return frame_; }
  std::size_t RxCount() const { return rxCount_; }

 private:
  TouchFrame frame_;
  std::array<std::uint8_t, 1001> rx_{};
  std::size_t rxCount_ = 0;
};

}  // namespace nrflash
