// SPDX-License-Identifier: MIT
// Runs the ISP engine on an asio io_context: the serial link, steady timers,
// the log and the clock, without Qt (nrflash-cli). It makes itself the
// link's receiver when made. What the engine reports for a front end
// (progress, busy, the chip's answer, the end of an operation) goes to the
// callbacks in Events; any left empty is not wanted. A failed link reaches
// the engine on the next pass of the loop, never from inside one of the
// engine's own calls (a write can fail while the engine sends).
//
// Threads: everything on the thread running the io_context, as the link.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "isp/IspEngine.h"
#include "serial/AsioTimerSet.h"
#include "serial/SerialLink.h"

namespace nrflash {

class AsioIspHost final : public IspHost, public LinkReceiver {
 public:
  struct Events {
    std::function<void()> logCleared;
    std::function<void(int low, int high)> progressRange;
    std::function<void(int position)> progress;
    std::function<void(IspPhase phase, int done, int total)> phaseProgress;
    std::function<void(bool busy)> busyChanged;
    std::function<void(bool viaDownloader)> chipAnswered;
    std::function<void()> userCancelled;
    std::function<void(const IspResult& result)> operationEnded;
  };

  AsioIspHost(asio::io_context& io, SerialLink& link, LogSink& log, IspSettings settings = {});
  ~AsioIspHost() override;
  AsioIspHost(const AsioIspHost&) = delete;
  AsioIspHost& operator=(const AsioIspHost&) = delete;

  IspEngine& engine() { return engine_; }
  Events& events() { return events_; }

  // LinkReceiver
  void LinkBytes(std::span<const std::uint8_t> bytes) override;
  void LinkFailed() override;

  // IspHost
  bool OpenLink(const std::string& port, std::uint32_t baud) override;
  void CloseLink() override;
  bool LinkOpen() const override;
  bool TakeLinkFault() override;
  void Send(std::span<const std::uint8_t> bytes) override;
  void SendKeepingInput(std::span<const std::uint8_t> bytes) override;
  bool OutputPending() const override;
  void StartTimer(IspTimer timer, int periodMs, bool repeat) override;
  void StopTimer(IspTimer timer) override;
  std::uint32_t NowMs() override;
  void Log(LogColour colour, const Text& message) override;
  void ClearLog() override;
  void SetProgressRange(int low, int high) override;
  void SetProgress(int position) override;
  void PhaseProgress(IspPhase phase, int done, int total) override;
  void BusyChanged(bool busy) override;
  void ChipAnswered(bool viaDownloader) override;
  void UserCancelled() override;
  void OperationEnded(const IspResult& result) override;

 private:
  asio::io_context& io_;
  SerialLink& link_;
  Logger logger_;
  IspEngine engine_;
  Events events_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  AsioTimerSet<IspTimer> timers_;
  // Lets a posted link failure see that the host is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nrflash
