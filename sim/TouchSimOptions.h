// SPDX-License-Identifier: MIT
// Settings of the simulated touch debug board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nrflash::sim {

// The moment the board closes the line instead of answering.
struct TouchHangUpPoint {
  enum class Step { Connect, Target, Poll };
  Step step = Step::Connect;
  std::uint32_t poll = 0;  // for Step::Poll: the poll (1 = the first) that hangs up

  friend bool operator==(const TouchHangUpPoint&, const TouchHangUpPoint&) = default;
};

// "connect", "target" or "poll:N" (N >= 1).
std::optional<TouchHangUpPoint> ParseTouchHangUpPoint(std::string_view text);
// "0,5,12": at most 24 distinct TP numbers below 24, in the board's order.
std::optional<std::vector<std::uint8_t>> ParseTouchChannels(std::string_view text, std::string* why = nullptr);

// TP0-5 and TP12-15: the channels a board has unless told otherwise.
std::vector<std::uint8_t> DefaultTouchChannels();

struct TouchSimOptions {
  // Every byte takes 10 bit times at its rate, both ways.
  bool emulateWireTime = false;
  // With wire time emulated, the board also reads the tool's bytes no faster
  // than the line carries them.
  bool linePace = true;
  // The TP numbers of the active channels, in slot order.
  std::vector<std::uint8_t> channels = DefaultTouchChannels();
  // Never answers anything.
  bool silent = false;
  // Acknowledges the connect but cannot reach the target chip.
  bool refuseTarget = false;
  // Reads threshold writes but keeps its own thresholds.
  bool ignoreThresholdWrites = false;
  // TP numbers whose thresholds the threshold report (0x85) leaves out.
  std::vector<std::uint8_t> unreportedThresholds;
  // Microseconds the board takes to gather its values before it answers a
  // poll; 0 with no wire time: the answer is there at once.
  std::uint32_t pollWorkUs = 1000;
  std::optional<TouchHangUpPoint> hangUp;
  // Bytes the board sends reach the tool only once 62 are waiting or this
  // many ms have passed since the first of them; 0: at once.
  std::uint32_t adapterLatencyMs = 0;
  // Time from the connect acknowledgement to the target report: the board
  // switches to 115200 baud and wakes the target meanwhile.
  std::uint32_t targetDelayMs = 150;
  // Back to waiting for a connect at 1200 baud after this long without a
  // frame it understood (the tool went away without disconnecting); 0: never.
  std::uint32_t idleResetMs = 3000;
};

}  // namespace nrflash::sim
