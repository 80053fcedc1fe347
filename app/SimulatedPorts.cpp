// SPDX-License-Identifier: MIT
#include "app/SimulatedPorts.h"

#include <algorithm>

namespace nrflash {

// Runs a chip, a downloader box and a touch board as pseudo-terminal peers in this process and
// maps fixed names to their slave paths. Start makes the touch board and then calls Restart, which
// replaces only the other two, so a model change leaves the touch board's path as it was. A peer
// that failed to start is a null pointer, which Ports and Resolve skip.
bool SimulatedPorts::Start(ChipCode model, std::string* error) {
  touch_.reset();
  sim::TouchSimOptions board;
  board.emulateWireTime = true;
  touch_ = sim::PtyPeer::StartTouchBoard(board, error);
  return Restart(model, error) && touch_;
}

bool SimulatedPorts::Restart(ChipCode model, std::string* error) {
  chip_.reset();
  downloader_.reset();
  sim::ChipSimOptions chip;
  chip.model = model;
  chip.emulateWireTime = true;
  sim::ChipProfile each;
  each.powerUpMs = kChipChangeMs;
  if (profiles_.empty()) {
    chips_ = sim::ChipPool::Endless(chip, each);
  } else {
    std::vector<sim::ChipProfile> profiles = profiles_;
    // The change pause is a lower bound: a profile asking for 0 ms gets 300, one asking for 500
    // keeps it. Working on a copy leaves profiles_ as given for the next restart.
    for (auto& p : profiles) p.powerUpMs = std::max(p.powerUpMs, each.powerUpMs);
    chips_ = std::make_shared<sim::ChipPool>(chip, std::move(profiles));
  }
  const bool paced = chip.emulateWireTime && chip.linePace;
  chip_ = sim::PtyPeer::Start(std::make_unique<sim::ChipFeeder>(chips_, 0), sim::PtyLine{paced, paced, 0}, error);
  sim::DownloaderSimOptions box;
  box.targetModel = model;
  box.emulateWireTime = true;
  downloader_ = sim::PtyPeer::StartDownloader(box, error);
  return chip_ && downloader_;
}

std::vector<SSerInfo> SimulatedPorts::Ports() const {
  std::vector<SSerInfo> ports;
  if (chip_) ports.push_back({chip_->SlavePath(), kChipName, "模拟芯片 (" + kChipName + ")", false, "模拟芯片"});
  if (downloader_)
    ports.push_back({downloader_->SlavePath(), kDownloaderName, "模拟下载器 (" + kDownloaderName + ")", false, "模拟下载器"});
  if (touch_) ports.push_back({touch_->SlavePath(), kTouchName, "模拟触摸调试板 (" + kTouchName + ")", false, "模拟触摸调试板"});
  return ports;
}

std::string SimulatedPorts::Resolve(const std::string& name) const {
  if (name == kChipName && chip_) return chip_->SlavePath();
  if (name == kDownloaderName && downloader_) return downloader_->SlavePath();
  if (name == kTouchName && touch_) return touch_->SlavePath();
  return {};
}

}  // namespace nrflash
