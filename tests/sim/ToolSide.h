// SPDX-License-Identifier: MIT
// The tool's end of the line for peer tests: sends bytes one at a time at
// the rate the tool set, with a fake clock, and reads back what the peer
// sends as a UART at that rate receives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isp/IspFrames.h"
#include "sim/LineRate.h"
#include "sim/SimPeer.h"

namespace nrflash::sim::test {

using Bytes = std::vector<std::uint8_t>;

// A step of a session script: what the tool sends and at which line rate.
struct ScriptStep {
  std::string name;
  Bytes bytes;
  std::uint32_t lineBaud;
};

class ToolSide {
 public:
  explicit ToolSide(SimPeer& peer) : peer_(peer) {}

  Bytes Send(std::span<const std::uint8_t> bytes) {
    Bytes got;
    for (std::uint8_t b : bytes) Take(peer_.Receive(b, lineBaud, now), got);
    return got;
  }

  // Runs the peer's clock until it plans nothing more (or `maxTicks` passed).
  std::vector<Transmission> RunClock(int maxTicks = 100000) {
    std::vector<Transmission> sent;
    for (int i = 0; i < maxTicks; ++i) {
      const auto wake = peer_.NextWakeUp();
      if (!wake) break;
      now = std::max(now, *wake);
      PeerActions a = peer_.Tick(now);
      for (Transmission& t : a.transmissions) sent.push_back(std::move(t));
    }
    return sent;
  }

  // Runs `script` until its end or a hang-up; the replies, step by step.
  std::vector<Bytes> Run(const std::vector<ScriptStep>& script) {
    std::vector<Bytes> replies;
    for (const ScriptStep& step : script) {
      if (hungUpAt) break;
      lineBaud = step.lineBaud;
      replies.push_back(Send(step.bytes));
      if (hungUp && !hungUpAt) hungUpAt = step.name;
    }
    return replies;
  }

  std::uint32_t lineBaud = 1200;
  SimMicros now = 0;
  bool hungUp = false;
  std::optional<std::string> hungUpAt;

 private:
  void Take(PeerActions&& a, Bytes& got) {
    for (const Transmission& t : a.transmissions) {
      const Bytes seen = AsReceived(t.bytes, t.baud, lineBaud);
      got.insert(got.end(), seen.begin(), seen.end());
    }
    hungUp = hungUp || a.hangUp;
  }

  SimPeer& peer_;
};

inline Bytes HandshakeBytes() { return Bytes(HandshakeRequest().begin(), HandshakeRequest().end()); }

inline Bytes Ack(std::uint8_t status, std::uint8_t command) {
  Bytes f{0xAA, 0x03, 0x80, status, command, 0};
  XorCheck(f);
  return f;
}

inline Bytes Grant(std::uint8_t status, std::uint8_t index) {
  Bytes f{0xAA, 0x03, 0x81, status, index, 0};
  XorCheck(f);
  return f;
}

// 00 01 ... FE, the baud-test answer.
inline Bytes CountingPattern() {
  Bytes b(255);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// A firmware image whose every block has set bits in both halves.
inline Bytes TestImage(std::size_t length) {
  Bytes image(length);
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return image;
}

// A block write to any address, aligned or not (WriteBlockFrame only makes
// aligned ones).
inline Frame BlockFrameAt(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t, 128> data) {
  Bytes body{kCmdWriteBlock, area, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
             static_cast<std::uint8_t>(address), 0x80};
  body.insert(body.end(), data.begin(), data.end());
  return ShortFrame(body);
}

}  // namespace nrflash::sim::test
