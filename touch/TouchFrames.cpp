// SPDX-License-Identifier: MIT
#include "touch/TouchFrames.h"

namespace nrflash {

// Parses board reports one byte at a time and builds the frames of both directions. The parser
// keeps its progress in TouchFrame between calls, so the caller must grow the buffer by one byte
// per call and empty it on a bad or complete result. A byte that fails its check leads to this
// reset, which leaves the old payload bytes in place.
void ResetTouchFrame(TouchFrame& frame) {
  frame.check = 0;
  frame.receivedCheck = 0;
  frame.state = 0;
  frame.type = 0;
  frame.length = 0;
  frame.index = 0;
}

int ParseTouchFrame(TouchFrame& f, std::span<const std::uint8_t> rx) {
  auto reset = [&f] {
    ResetTouchFrame(f);
    return kTouchFrameBad;
  };
  // Reads position k of the buffer; a caller that skipped a call would put
  // the position past what was received, and the frame is dropped then.
  auto at = [&rx](std::size_t k, std::uint8_t& out) {
    if (k >= rx.size()) return false;
    out = rx[k];
    return true;
  };

  std::uint8_t b = 0;
  if (!at(0, b) || b != kTouchReportHeader) return reset();
  switch (f.state) {
    case 0:
      f.state = 1;
      f.check = 0;
      return 1;
    case 1:
      if (!at(1, b) || b > kTouchMaxLength) return reset();
      f.check ^= b;
      f.length = b;
      f.state = 2;
      return 2;
    case 2:
      if (!at(2, b) || b < kTouchFirstType || b > kTouchLastType) return reset();
      f.check ^= b;
      f.type = b;
      f.state = 3;
      f.index = 1;
      return 3;
    case 3: {
      if (!at(2u + f.index, b) || f.index > kTouchMaxPayload) return reset();
      f.check ^= b;
      f.payload[f.index - 1u] = b;
      // With LEN 3, index 1 and 2 store two payload bytes, then index 3 ends the body and the
      // check byte is read at position 5. LEN 0 to 2 still takes one byte, because the test
      // follows the store.
      f.index = static_cast<std::uint8_t>(f.index + 1);
      if (f.index >= f.length) f.state = 4;
      return f.state - 1;
    }
    case 4:
      if (!at(2u + f.index, b)) return reset();
      f.receivedCheck = b;
      // On a match type, length and payload stay readable for the caller.
      f.state = 0;
      if (f.receivedCheck == f.check) return kTouchFrameComplete;
      return reset();
    default:
      return reset();
  }
}

Frame TouchCommandFrame(std::uint8_t command) {
  const std::uint8_t body[] = {command};
  return ShortFrame(body);
}

Frame TouchThresholdFrame(std::uint8_t slot, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  // 300 goes out as 01 2C; bits above the low 16 are dropped.
  const std::uint8_t body[] = {kTouchCmdSetThreshold, slot, static_cast<std::uint8_t>((v >> 8) & 0xFF),
                               static_cast<std::uint8_t>(v & 0xFF)};
  return ShortFrame(body);
}

Frame TouchReportFrame(std::uint8_t type, std::span<const std::uint8_t> payload) {
  Frame f;
  f.reserve(payload.size() + 4);
  f.push_back(kTouchReportHeader);
  f.push_back(static_cast<std::uint8_t>(payload.size() + 1));
  f.push_back(type);
  f.insert(f.end(), payload.begin(), payload.end());
  f.push_back(0);
  XorCheck(f);
  return f;
}

}  // namespace nrflash
