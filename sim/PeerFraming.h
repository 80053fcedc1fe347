// SPDX-License-Identifier: MIT
// Framing on the peer's side of the ISP line, as pure pieces: recognising
// what the tool sends (the raw handshake request C1 83 07 and short frames
// 55 L body... k) and building what the peer answers (handshake answer,
// AA 03 80|81 st x k acks, AA 04 kind st x code k reports, the baud-test
// pattern).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "isp/IspFrames.h"

namespace nrflash::sim {

// The longest body the tool sends: a block write, 06 area a2 a1 a0 80 + 128.
inline constexpr std::size_t kMaxShortBody = 6 + kIspBlockSize;

// Status byte of a refused command or a failed phase; 0 means done.
inline constexpr std::uint8_t kStatusOk = 0x00;
inline constexpr std::uint8_t kStatusFailed = 0x01;

// Spots C1 83 07 in a byte stream, however much comes before it.
class HandshakeDetector {
 public:
  bool Push(std::uint8_t byte);
  void Reset() { seen_ = 0; }

 private:
  std::size_t seen_ = 0;  // bytes of the request matched so far
};

// Assembles short frames byte by byte. A length of 0 or above kMaxShortBody
// is no frame (the reader looks for the next 55); a frame whose check byte
// is wrong is dropped whole and counted.
class ShortFrameReader {
 public:
  // The complete frame (55 L body k) once its check byte arrives and is right.
  std::optional<Frame> Push(std::uint8_t byte);
  void Reset();
  bool Idle() const { return state_ == State::Header; }
  std::uint64_t BadFrames() const { return badFrames_; }

 private:
  enum class State { Header, Length, Body, Check };
  State state_ = State::Header;
  Frame frame_;
  std::size_t bodyLength_ = 0;
  std::uint64_t badFrames_ = 0;
};

// "OK" + mark, or AA "OK" mark when framed.
Frame HandshakeAnswer(std::uint8_t mark, bool framed);
// AA 03 80 st x k: the answer to model check, erase, block write, page erase.
Frame AckFrame(std::uint8_t status, std::uint8_t extra);
// AA 03 81 st granted k.
Frame BaudGrantFrame(std::uint8_t status, std::uint8_t grantedIndex);
// AA 04 kind st x code k: a downloader report.
Frame ReportFrame(std::uint8_t kind, std::uint8_t status, std::uint8_t code);
// 00 01 02 ... FE, the answer to the baud test.
Frame BaudTestPattern();
// `count` bytes of power-up garbage, as a UART sees a line settling.
Frame NoiseBytes(std::size_t count);

// Big-endian address of a block write or page erase: body bytes 2..4.
std::uint32_t FrameAddress(const Frame& frame);

}  // namespace nrflash::sim
