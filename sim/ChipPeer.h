// SPDX-License-Identifier: MIT
// The chip's ISP boot loader, as a peer driven byte by byte.
//
// States: waiting for the handshake at 1200 baud, then a session of short
// frames until 0x07 (no answer) or an idle line ends it. In a session the
// chip grants a baud rate (answered at the old rate, then switched), answers
// the baud test, checks the model word, takes the loader program into XDATA
// and, once the whole loader is there (and is the right program when the
// loader images are known), erases and writes FLASH.
//
// FLASH behaves like flash: a write can only clear bits (new = old AND data),
// so a block written twice without an erase is corrupted; FLASH erase and the
// 1 KB page erase set bytes back to FF. Every address is checked against the
// area before use: 128-byte aligned, inside the flash or inside the loader
// size of the chip's series (2048 bytes for series 2 and 3, 1024 for 4).
#pragma once

#include <bitset>
#include <span>

#include "sim/PeerLink.h"
#include "sim/SimPeer.h"

namespace nrflash::sim {

class ChipPeer final : public SimPeer {
 public:
  explicit ChipPeer(ChipSimOptions options);

  PeerActions Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) override;
  PeerActions Tick(SimMicros now) override;
  std::optional<SimMicros> NextWakeUp() const override;
  std::vector<std::uint8_t> Flash() const override { return flash_; }
  std::vector<std::uint8_t> StoredImage() const override { return {}; }
  SimCounters Counters() const override { return link_.Counters(); }

  std::span<const std::uint8_t> Xdata() const { return xdata_; }
  std::uint32_t Baud() const { return link_.Baud(); }
  bool InSession() const { return link_.InSession(); }
  // The whole loader is in XDATA, so FLASH may be erased and written.
  bool LoaderRuns() const;

  // Size of the loader program the chips of `series` run from XDATA.
  static std::size_t LoaderSize(int series);

 private:
  static constexpr std::size_t kMaxLoaderBlocks = 16;

  PeerActions OnFrame(const Frame& frame);
  PeerActions ModelCheck(const Frame& frame);
  PeerActions Erase(const Frame& frame);
  PeerActions WriteBlock(const Frame& frame);
  PeerActions WriteXdata(std::uint32_t address, std::span<const std::uint8_t> data, std::uint8_t command);
  PeerActions WriteFlash(std::uint32_t address, std::span<const std::uint8_t> data, std::uint8_t command);
  PeerActions PageErase(const Frame& frame);
  void EndSession();

  const ChipSimOptions options_;
  const int series_;
  PeerLink link_;
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> xdata_;
  std::bitset<kMaxLoaderBlocks> loaderBlocks_;
  bool blockRefused_ = false;
  bool hungUp_ = false;
};

}  // namespace nrflash::sim
