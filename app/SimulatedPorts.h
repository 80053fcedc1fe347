// SPDX-License-Identifier: MIT
// `nrflash --simulate`: a simulated chip, a simulated downloader box and a
// simulated touch debug board on pseudo-terminals in this process, offered in
// the port lists as "sim-chip", "sim-downloader" and "sim-touch". The chip
// and the box follow the selected model, so every ISP path can be tried in
// the window without hardware; the touch board knows no model. Behind
// "sim-chip" chip after chip is put in: each answers one handshake, a moment
// after the one before it was done, as on a production line ("连续编程").
#pragma once

#include <memory>
#include <string>

#include "core/ChipCatalog.h"
#include "serial/PortList.h"
#include "sim/ChipFeeder.h"
#include "sim/PtyPeer.h"

namespace nrflash {

class SimulatedPorts {
 public:
  inline static const std::string kChipName = "sim-chip";
  inline static const std::string kDownloaderName = "sim-downloader";
  inline static const std::string kTouchName = "sim-touch";

  // Starts both peers for `model`; false (with `error`) when no pty could be made.
  bool Start(ChipCode model, std::string* error = nullptr);
  // Starts the chip and the box anew for another model (new ptys).
  bool Restart(ChipCode model, std::string* error = nullptr);

  std::vector<SSerInfo> Ports() const;
  // The pty path behind a simulated port's name; empty for other names.
  std::string Resolve(const std::string& name) const;

  sim::PtyPeer* Chip() const { return chip_.get(); }
  // The chips that went through "sim-chip".
  const sim::ChipPool* ChipSupply() const { return chips_.get(); }

  // The chips "sim-chip" gets from the next (re)start on, in order, and then
  // no more; none given: good chips without end.
  void SetChips(std::vector<sim::ChipProfile> chips) { profiles_ = std::move(chips); }

  // Pause between one chip's end and the next one's power.
  static constexpr std::uint32_t kChipChangeMs = 300;
  sim::PtyPeer* Downloader() const { return downloader_.get(); }
  sim::PtyPeer* TouchBoard() const { return touch_.get(); }

 private:
  std::vector<sim::ChipProfile> profiles_;
  std::shared_ptr<sim::ChipPool> chips_;
  std::unique_ptr<sim::PtyPeer> chip_;
  std::unique_ptr<sim::PtyPeer> downloader_;
  std::unique_ptr<sim::PtyPeer> touch_;
};

}  // namespace nrflash
