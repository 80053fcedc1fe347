// SPDX-License-Identifier: MIT
// One port of `nrflash-cli station`: its serial link, its ISP engine and
// the station's sequence for it (StationPort), all on the one event loop.
//
// The engine's log lines are watched for the chip's first red line, the
// engine's step for the handshake answer; operations are started on the
// next pass of the loop, never from inside the engine's own end.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "isp/IspEngine.h"
#include "cli/CliTimer.h"
#include "isp/AsioIspHost.h"
#include "isp/StationPort.h"
#include "serial/SerialLink.h"

namespace nrflash::cli {

// What a chip that answered gets: its own image (a copy with its serial
// number), or the station's when `image` is null; with an `error` it must not
// be written at all, and its operation is cancelled.
struct ChipImage {
  ImagePtr image;
  std::string error;
};

struct StationCallbacks {
  std::function<ChipImage(std::size_t port)> chipAnswered;
  std::function<void(std::size_t port, const ChipResult& result)> chipDone;
  std::function<void(std::size_t port, StationPortState state, std::string_view detail)> stateChanged;
  std::function<void(std::size_t port, int low, int high, int position)> progress;
  // What the progress counts while a phase runs: `done` of `total`.
  std::function<void(std::size_t port, IspPhase phase, int done, int total)> phaseProgress;
  // Every log line of the port's engine; may be empty.
  std::function<void(std::size_t port, const LogEntry& entry)> logLine;
};

class StationPortRunner : public StationPortHost {
 public:
  StationPortRunner(asio::io_context& io, std::size_t index, const std::string& path, IspJob job, IspSettings isp, StationPortSettings station,
                    StationCallbacks callbacks);
  ~StationPortRunner() override;

  StationPort& Port() { return port_; }
  const SerialLink& Link() const { return link_; }
  // The port is closed for its users, but its last frame (an end command)
  // is still leaving.
  bool LinkClosing() const;
  // The last message the link gave (an open that failed, a driver fault).
  const std::string& LastLinkMessage() const { return notifier_.last; }
  // "<path>: <reason>" of the last open that failed; empty after one that
  // succeeded.
  std::string OpenFailureText() const;

  // StationPortHost
  void StartProgram() override;
  void StartVerify() override;
  void CancelOperation() override;
  void StartRetryTimer(int ms) override;
  void StopRetryTimer() override;
  std::uint32_t NowMs() override;
  void ChipDone(const ChipResult& result) override;
  void StateChanged(StationPortState state, std::string_view detail) override;

 private:
  struct Sink : LogSink {
    StationPortRunner* runner = nullptr;
    void AppendLine(const LogEntry& entry) override;
  };
  struct QuietNotifier : Notifier {
    std::string last;
    void ShowMessage(const nrflash::Text& text, const nrflash::Text&) override { last = text.str(); }
  };

  void StartQueued(bool verify);

  const std::size_t index_;
  IspJob job_;  // with this port in it
  StationCallbacks callbacks_;
  QuietNotifier notifier_;
  Sink sink_;
  asio::io_context& io_;
  SerialLink link_;
  std::unique_ptr<AsioIspHost> host_;
  StationPort port_;
  CliTimer retry_;
  CliTimer starter_;     // the next operation, on the next pass of the loop
  CliTimer cancelled_;   // an operation cancelled before it started ends, on the next pass
  CliTimer refused_;     // a chip that must not be written: its operation is cancelled, on the next pass
  bool startVerify_ = false;
  ImagePtr chipImage_;   // the image of the chip under way, when it has its own
  int progressLow_ = 0, progressHigh_ = 100;
};

}  // namespace nrflash::cli
