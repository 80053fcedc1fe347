// SPDX-License-Identifier: MIT
// Counts a simulated peer keeps, for tests and benchmarks.
#pragma once

#include <cstdint>

namespace nrflash::sim {

struct SimCounters {
  std::uint64_t handshakesAnswered = 0;
  std::uint64_t framesReceived = 0;   // frames with a valid check byte
  std::uint64_t badFrames = 0;        // wrong check byte
  std::uint64_t blocksWritten = 0;    // FLASH blocks accepted (chip) or image blocks stored (box)
  std::uint64_t loaderBlocksWritten = 0;
  std::uint64_t erases = 0;
  std::uint64_t pageErases = 0;
  std::uint64_t refusals = 0;         // acks sent with st != 0
  std::uint64_t reportsSent = 0;      // downloader reports
  std::uint64_t sessionsEnded = 0;    // by 0x07, cancel, the end of the reports or an idle line
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::uint64_t garbledIn = 0;        // received while the line ran at another rate
  std::uint64_t garbledOut = 0;       // sent while the line ran at another rate (counted by the adapter)
  std::uint64_t bytesUnpowered = 0;   // crossed the line before the peer had power
  // Bytes a session received between the handshake answer and its first
  // frame: requests the tool had queued before it heard the answer.
  std::uint64_t bytesBeforeFirstFrame = 0;
  // Time the line and the flash would have taken: every byte is 10 bit
  // times at the rate it crossed the line, every block write the set
  // write time. Accounted whether or not the peer waits for it.
  double wireSeconds = 0;
  double flashSeconds = 0;
  // Time a USB-serial adapter kept the last byte of each reply before the
  // tool could read it (counted by the pty adapter, with adapter latency).
  double adapterHoldSeconds = 0;
  // How much later than due the pty adapter put those replies on the line,
  // in total: its thread woke late (a busy machine). The simulator's delay,
  // not the line's or the tool's.
  double lateSeconds = 0;
};

}  // namespace nrflash::sim
