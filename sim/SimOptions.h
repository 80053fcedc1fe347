// SPDX-License-Identifier: MIT
// Settings of the simulated chip boot loader and downloader box.
//
// Both peers share the line settings (PeerLinkOptions); each adds what its
// side of the protocol can be told to do differently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChipCatalog.h"

namespace nrflash::sim {

// The step at which the peer closes the line instead of answering, so the
// tool is left waiting for that answer; `Reports`: the downloader box closes
// it after its first report, while the tool follows the box's work.
struct HangUpPoint {
  enum class Step { Handshake, Grant, BaudTest, Model, Loader, Erase, Block, Reports };
  Step step = Step::Handshake;
  std::uint32_t block = 0;  // for Step::Block: the image block whose write hangs up

  friend bool operator==(const HangUpPoint&, const HangUpPoint&) = default;
};

// "handshake", "grant", "baud-test", "model", "loader", "erase", "block:N"
// or "reports".
std::optional<HangUpPoint> ParseHangUpPoint(std::string_view text);
std::string HangUpPointName(const HangUpPoint& point);

struct PeerLinkOptions {
  // Every byte takes 10 bit times at its rate in each direction, so a reply
  // starts no earlier than the request's last bit and arrives no earlier than
  // its own last bit.
  bool emulateWireTime = false;
  // With wire time emulated, the peer also reads the tool's bytes no faster
  // than the line carries them, so what the tool sends too fast queues up in
  // the pty as it would in a UART.
  bool linePace = true;
  // The peer gets power this many ms after the tool's first byte; until then
  // it hears nothing (the bytes still cross the line).
  std::uint32_t powerLateMs = 0;
  // Garbage bytes sent just before the handshake answer.
  std::uint32_t noiseBytes = 0;
  // Answer the handshake as AA 4F 4B x instead of 4F 4B x.
  bool framedHandshake = false;
  std::optional<HangUpPoint> hangUp;
  // Bytes the peer sends reach the tool only once 62 are waiting or this
  // many ms have passed since the first of them, as through an FTDI
  // adapter; 0: at once.
  std::uint32_t adapterLatencyMs = 0;
  // A session without a frame the peer understood for this long ends, as
  // when the chip is powered again; 0 keeps a session open for ever.
  std::uint32_t idleResetMs = 2000;
};

struct ChipSimOptions : PeerLinkOptions {
  ChipCode model = kDefaultChipCode;
  // Flash content at start; shorter than the flash: the rest is erased (FF),
  // longer: the excess is ignored.
  std::vector<std::uint8_t> initialFlash;
  // The index the chip grants when the tool asks for 0 ("AUTO").
  int autoBaudIndex = 8;
  // Time one FLASH block write takes in the chip, in microseconds.
  std::uint32_t flashWriteUs = 0;
  // Refuse the first write of this FLASH block and leave it half cleared.
  std::optional<std::uint32_t> refuseBlock;
  // Answer every model check as a different model.
  bool wrongModel = false;
  bool refuseErase = false;
};

struct DownloaderSimOptions : PeerLinkOptions {
  // The chip on the box's target socket.
  ChipCode targetModel = kDefaultChipCode;
  // Its flash at start (same rules as ChipSimOptions::initialFlash).
  std::vector<std::uint8_t> targetFlash;
  bool noTarget = false;
  // The target answers the box as a model other than the image's.
  bool wrongTargetModel = false;
  // The box finds target power on where it must switch it itself.
  bool targetPowerOn = false;
  // Target power is missing at first and comes after this many ms.
  std::optional<std::uint32_t> powerMissingMs;
  // Time the box takes per 128-byte block on its target, erase to verify.
  std::uint32_t targetBlockUs = 1000;
};

}  // namespace nrflash::sim
