// SPDX-License-Identifier: MIT
#include "sim/PeerFraming.h"

#include <algorithm>

namespace nrflash::sim {

bool HandshakeDetector::Push(std::uint8_t byte) {
  const auto request = HandshakeRequest();
  if (byte == request[seen_]) {
    ++seen_;
  } else {
    // C1 is not inside the rest of the request, so a mismatch restarts at
    // this byte alone.
    seen_ = byte == request[0] ? 1 : 0;
  }
  if (seen_ < request.size()) return false;
  // Clearing the count on a match keeps the index inside the request for the next byte.
  seen_ = 0;
  return true;
}

std::optional<Frame> ShortFrameReader::Push(std::uint8_t byte) {
  switch (state_) {
    case State::Header:
      if (byte == kShortHeader) {
        frame_.assign(1, byte);
        state_ = State::Length;
      }
      return std::nullopt;
    case State::Length:
      if (byte == 0 || byte > kMaxShortBody) {
        // Not a frame after all; this byte may itself start one.
        state_ = State::Header;
        // Goes only one level deep, because the Header state never calls Push again.
        return Push(byte);
      }
      bodyLength_ = byte;
      frame_.push_back(byte);
      state_ = State::Body;
      return std::nullopt;
    case State::Body:
      frame_.push_back(byte);
      // The 2 stands for the header and length bytes; the byte after the body is the check byte.
      if (frame_.size() == 2 + bodyLength_) state_ = State::Check;
      return std::nullopt;
    case State::Check:
      frame_.push_back(byte);
      // Set before the check, so the reader looks for a new header whether the frame is good or
      // bad.
      state_ = State::Header;
      if (!CheckByteValid(frame_)) {
        ++badFrames_;
        return std::nullopt;
      }
      // Hands the buffer over; the next header refills frame_ from scratch.
      return std::move(frame_);
  }
  return std::nullopt;
}

void ShortFrameReader::Reset() {
  state_ = State::Header;
  frame_.clear();
  bodyLength_ = 0;
}

Frame HandshakeAnswer(std::uint8_t mark, bool framed) {
  if (framed) return Frame{kReplyHeader, 0x4F, 0x4B, mark};
  return Frame{0x4F, 0x4B, mark};
}

namespace {

Frame Reply(std::initializer_list<std::uint8_t> fields) {
  // Three bytes beyond the fields: header, length and the check byte, which stays 0 until XorCheck
  // runs over the finished frame.
  Frame f(fields.size() + 3, 0);
  f[0] = kReplyHeader;
  f[1] = static_cast<std::uint8_t>(fields.size());
  std::copy(fields.begin(), fields.end(), f.begin() + 2);
  XorCheck(f);
  return f;
}

}  // namespace

Frame AckFrame(std::uint8_t status, std::uint8_t extra) { return Reply({kReplyAck, status, extra}); }

Frame BaudGrantFrame(std::uint8_t status, std::uint8_t grantedIndex) {
  return Reply({kReplyBaudGrant, status, grantedIndex});
}

Frame ReportFrame(std::uint8_t kind, std::uint8_t status, std::uint8_t code) {
  // Four fields make a frame of 7 bytes, with the third field fixed at 0.
  return Reply({kind, status, 0x00, code});
}

Frame BaudTestPattern() {
  Frame f(kBaudTestLength);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i);
  return f;
}

Frame NoiseBytes(std::size_t count) {
  static constexpr std::uint8_t kSettling[] = {0x00, 0xFF, 0xF0, 0xE0, 0xFE, 0x80};
  Frame f(count);
  // Repeats the six values as often as needed: a count of 8 ends with 00 FF again.
  for (std::size_t i = 0; i < count; ++i) f[i] = kSettling[i % std::size(kSettling)];
  return f;
}

std::uint32_t FrameAddress(const Frame& frame) {
  // Too short to hold an address: gives 0 instead of reading past the end. Otherwise 01 02 80
  // becomes 0x010280.
  if (frame.size() < 7) return 0;
  return static_cast<std::uint32_t>(frame[4]) << 16 | static_cast<std::uint32_t>(frame[5]) << 8 | frame[6];
}

}  // namespace nrflash::sim
