// SPDX-License-Identifier: MIT
// One port of a production station: chip after chip on one serial line.
//
// How it works. The port always keeps one ISP operation running. A program
// operation waits in its handshake until a chip is powered (Waiting); the
// chip's handshake answer starts the chip (Programming); with verify and a
// downloader box a verify operation follows the write (Verifying). The
// chip's result goes to the host and the next handshake starts at once, so
// the next chip is written as soon as it is powered.
//
// A chip spans its handshake answer to its result; a program operation that
// ends before any answer was no chip. A port that cannot be opened at the
// start (a mistyped name, no such node, no access rights) was never a
// station port: it stops at once and says so (Unusable). A port that went
// away later, or whose link fails with no chip on it, is reported and tried
// again after the retry time (Retrying); a link lost under a chip fails that
// chip, and the port starts again at once (and retries if it cannot open).
//
// Stop() (the user's Ctrl-C) cancels what runs; a chip under way is recorded
// as cancelled. Finish() (enough chips) cancels a handshake still waiting,
// lets a chip under way end, and starts no other. Either ends in Stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "isp/IspHost.h"
#include "isp/StationTally.h"

namespace nrflash {

enum class StationPortState {
  Idle,         // not started
  Waiting,      // handshake running, no chip answered yet
  Programming,  // a chip answered; its program operation runs
  Verifying,    // the downloader compares the target just written
  Retrying,     // the port could not be used; trying again after the retry time
  Stopping,     // a cancel was asked for; the operation is ending
  Stopped,
};

// "idle", "waiting", "programming", "verifying", "retrying", "stopping", "stopped"
const char* StationPortStateName(StationPortState state);

class StationPortHost {
 public:
  virtual ~StationPortHost() = default;
  // Start a program or verify operation on this port's ISP engine with the
  // station's image.
  virtual void StartProgram() = 0;
  virtual void StartVerify() = 0;
  // The engine's cancel; the operation's end comes back in OnOperationEnded.
  virtual void CancelOperation() = 0;
  virtual void StartRetryTimer(int ms) = 0;
  virtual void StopRetryTimer() = 0;
  virtual std::uint32_t NowMs() = 0;
  virtual void ChipDone(const ChipResult& result) = 0;
  // `detail` says why a port retries; empty otherwise.
  virtual void StateChanged(StationPortState state, std::string_view detail) = 0;
};

struct StationPortSettings {
  bool verify = false;  // verify each chip written through a downloader box
  int retryMs = 3000;
  // A production station keeps trying a port whose link failed. Without
  // that (the window's continuous programming) a port that would retry, or
  // whose link was lost under a chip, stops instead.
  bool keepTrying = true;
};

class StationPort {
 public:
  StationPort(StationPortHost& host, StationPortSettings settings);

  StationPort(const StationPort&) = delete;
  StationPort& operator=(const StationPort&) = delete;

  void Start();
  // A chip (or the downloader box) answered the engine's handshake.
  void OnHandshakeAnswered(bool viaDownloader);
  // The engine's operation ended; `failure` is its own word for what went
  // wrong (a log message such as "--> 擦除Flash失败!"), empty when it has none.
  void OnOperationEnded(IspOutcome outcome, std::string_view failure = {});
  void OnRetryTimer();
  void Stop();
  void Finish();

  StationPortState State() const { return state_; }
  bool ChipUnderWay() const { return chip_; }
  // Stopped because its first open failed: the port never worked.
  bool Unusable() const { return unusable_; }
  // The operation of the engine is still to end.
  bool OperationRunning() const { return operationRunning_; }

 private:
  void SetState(StationPortState state, std::string_view detail = {});
  void Next();
  void Retry(std::string_view why);
  void EndChip(ChipVerdict verdict, bool verified, std::string_view fallbackFailure);

  StationPortHost& host_;
  StationPortSettings settings_;
  StationPortState state_ = StationPortState::Idle;
  bool operationRunning_ = false;
  bool chip_ = false;
  bool opened_ = false;    // an operation got past opening the port once
  bool unusable_ = false;
  bool viaDownloader_ = false;
  bool stopping_ = false;   // Stop(): cancel everything
  bool finishing_ = false;  // Finish(): no new chip
  std::uint32_t chipStart_ = 0;
  std::string failure_;  // the chip's first failure: of its write, else of its verify
};

}  // namespace nrflash
