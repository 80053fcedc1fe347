// SPDX-License-Identifier: MIT
// Frames of the touch debug board's protocol, as pure pieces.
//
// Tool to board: 55 LEN CMD data... k, k = XOR of LEN through the last data
// byte (the ISP ShortFrame). Board to tool: AA LEN TYPE p[0] p[1] ... k,
// LEN <= 100 counting TYPE and the payload, TYPE 0x80..0xA0, k = XOR of
// LEN, TYPE and the payload; multi-byte values are big-endian. A report
// always carries at least one payload byte: with LEN 0, 1 or 2 the frame is
// AA LEN TYPE p[0] k, so the check byte sits at 2 + max(LEN, 2).
//
// ParseTouchFrame is called once for every byte appended to the receive
// buffer, starting with the frame's AA at position 0, and reads the buffer
// by position. It keeps no timeout: a frame cut off half-way is dropped when
// a later byte breaks it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "isp/IspFrames.h"

namespace nrflash {

inline constexpr std::uint8_t kTouchReportHeader = 0xAA;
inline constexpr std::uint8_t kTouchMaxLength = 100;
inline constexpr std::uint8_t kTouchFirstType = 0x80;
inline constexpr std::uint8_t kTouchLastType = 0xA0;
inline constexpr std::size_t kTouchMaxPayload = 99;

// Report types.
inline constexpr std::uint8_t kTouchLinkAnswer = 0x80;   // p[0] 0 = success
inline constexpr std::uint8_t kTouchChannelCount = 0x81; // p[0]
inline constexpr std::uint8_t kTouchChannelList = 0x82;  // n, TP numbers
inline constexpr std::uint8_t kTouchBaseValues = 0x83;   // n, (slot hi lo) x n
inline constexpr std::uint8_t kTouchCurrentValues = 0x84;
inline constexpr std::uint8_t kTouchThresholds = 0x85;
inline constexpr std::uint8_t kTouchRefBase = 0x86;      // hi lo
inline constexpr std::uint8_t kTouchRefCurrent = 0x87;   // hi lo
inline constexpr std::uint8_t kTouchKeyBitmap = 0x88;    // 32-bit, bit i = slot i
inline constexpr std::uint8_t kTouchExtra1 = 0x89;       // p[0], recorded only
inline constexpr std::uint8_t kTouchExtra2 = 0x8A;

// Commands.
inline constexpr std::uint8_t kTouchCmdConnect = 0x11;
inline constexpr std::uint8_t kTouchCmdDisconnect = 0x22;
inline constexpr std::uint8_t kTouchCmdRun = 0x04;
inline constexpr std::uint8_t kTouchCmdStop = 0x05;
inline constexpr std::uint8_t kTouchCmdPoll = 0x0A;
inline constexpr std::uint8_t kTouchCmdSetThreshold = 0x03;

// The receive parser's state.
struct TouchFrame {
  // 0 wait for start, 1 expect length, 2 expect type, 3 body, 4 expect check byte
  std::uint8_t state = 0;
  std::uint8_t type = 0;
  std::uint8_t length = 0;
  std::uint8_t index = 0;  // body position, from 1
  std::uint8_t check = 0;  // running XOR of length, type and body
  std::array<std::uint8_t, kTouchMaxPayload> payload{};
  std::uint8_t receivedCheck = 0;

  // Payload bytes the last complete frame carried: max(length, 2) - 1.
  std::size_t PayloadSize() const { return (length < 2 ? 2u : length) - 1u; }
};

// Results of ParseTouchFrame.
inline constexpr int kTouchFrameBad = 0;       // discard the buffer
inline constexpr int kTouchFrameComplete = 4;  // a frame with a correct check is in TouchFrame

void ResetTouchFrame(TouchFrame& frame);

// `rx` is the receive buffer up to and including the byte just appended.
// Returns 0 (bad: discard the buffer), 1..3 (frame in progress) or 4
// (complete and correct).
int ParseTouchFrame(TouchFrame& frame, std::span<const std::uint8_t> rx);

// 55 01 cmd k: connect, disconnect, run, stop, poll.
Frame TouchCommandFrame(std::uint8_t command);
// 55 04 03 slot hi lo k.
Frame TouchThresholdFrame(std::uint8_t slot, std::int32_t value);
// AA LEN TYPE payload k as the board sends it (LEN = 1 + payload size; a
// payload must hold 1 to 99 bytes).
Frame TouchReportFrame(std::uint8_t type, std::span<const std::uint8_t> payload);

}  // namespace nrflash
