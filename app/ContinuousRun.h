// SPDX-License-Identifier: MIT
// The window's continuous programming ("连续编程") as a one-port station:
// the ISP panel's port keeps one program operation running, chip after chip,
// as the command-line station does, but stops where a station would try
// the port again. The window supplies the operations and hears of each
// chip and of the run's end.
#pragma once

#include <cstdint>
#include <functional>

#include "isp/StationPort.h"

namespace nrflash {

struct ContinuousRunHost {
  std::function<void()> startProgram;  // the next chip's program operation
  std::function<void()> cancel;        // the engine's cancel
  std::function<std::uint32_t()> now;
  std::function<void(const ChipResult&)> chipDone;
  std::function<void()> stopped;       // the run is over; the window may drop it (not from inside this call)
};

class ContinuousRun : public StationPortHost {
 public:
  explicit ContinuousRun(ContinuousRunHost host)
      : host_(std::move(host)), port_(*this, StationPortSettings{.verify = false, .retryMs = 0, .keepTrying = false}) {}

  StationPort& Port() { return port_; }

  // StationPortHost
  void StartProgram() override { host_.startProgram(); }
  void StartVerify() override {}
  void CancelOperation() override { host_.cancel(); }
  void StartRetryTimer(int) override {}
  void StopRetryTimer() override {}
  std::uint32_t NowMs() override { return host_.now(); }
  void ChipDone(const ChipResult& result) override { host_.chipDone(result); }
  void StateChanged(StationPortState state, std::string_view) override {
    if (state == StationPortState::Stopped) host_.stopped();
  }

 private:
  ContinuousRunHost host_;
  StationPort port_;
};

}  // namespace nrflash
