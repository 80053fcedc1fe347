// SPDX-License-Identifier: MIT
// A simulated peer on a fresh pseudo-terminal, run by its own thread.
//
// The tool opens SlavePath() like any serial port. The thread reads what the
// tool writes from the master side, hands it to the peer byte by byte with
// the rate the tool set on the line, and writes the peer's answers when they
// are due, garbled when the line runs at another rate by then. The thread
// keeps the slave open itself, so the master never sees EIO while the tool
// closes and reopens its port for a new rate. A hang-up closes both sides.
// With line pace (wire time emulated, unless turned off) the thread reads
// the tool's bytes no faster than the line carries them (LinePacer.h). With
// adapter latency the peer's bytes reach the tool as through a USB-serial
// adapter, in packets held up to the latency (AdapterLatency.h).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimOptions.h"
#include "sim/SimPeer.h"
#include "sim/TouchSimOptions.h"

namespace nrflash::sim {

// How the pty carries the bytes, whatever the peer.
struct PtyLine {
  bool pace = false;      // read the tool's bytes at the line's rate
  bool wireTime = false;  // the peer's bytes take their wire time (for the adapter's timing)
  std::uint32_t adapterLatencyMs = 0;
};

class PtyPeer {
 public:
  // nullptr when no pty could be made; `error` then says why.
  static std::unique_ptr<PtyPeer> StartChip(ChipSimOptions options, std::string* error = nullptr);
  static std::unique_ptr<PtyPeer> StartDownloader(DownloaderSimOptions options, std::string* error = nullptr);
  static std::unique_ptr<PtyPeer> StartTouchBoard(TouchSimOptions options, std::string* error = nullptr);
  // The line is always spelled out: a `bool` here once took the error
  // pointer of `Start(peer, &error)` and dropped it.
  static std::unique_ptr<PtyPeer> Start(std::unique_ptr<SimPeer> peer, PtyLine line, std::string* error = nullptr);

  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  // The path the tool opens, e.g. /dev/pts/7.
  const std::string& SlavePath() const { return slavePath_; }
  // Ends the thread and waits for it; the pty closes with the object.
  void Stop();

  // Snapshots, safe while the peer runs.
  std::vector<std::uint8_t> Flash() const;
  std::vector<std::uint8_t> StoredImage() const;
  SimCounters Counters() const;
  bool HungUp() const { return hungUp_; }
  // When the peer closed the line; meaningful once HungUp().
  std::chrono::steady_clock::time_point HungUpAt() const { return hungUpAt_; }
  // Wire time plus flash time the peer accounted so far, in seconds.
  double ModelledSeconds() const;
  // Runs `look` on the peer under its lock, for what only one kind of peer
  // keeps (the touch board's thresholds).
  template <typename Look>
  auto Inspect(Look&& look) const {
    std::lock_guard lock(mutex_);
    return look(static_cast<const SimPeer&>(*peer_));
  }

 private:
  struct Fds;
  PtyPeer(std::unique_ptr<SimPeer> peer, std::unique_ptr<Fds> fds, std::string slavePath);
  void Run();

  mutable std::mutex mutex_;  // guards peer_ and garbledOut_
  std::unique_ptr<SimPeer> peer_;
  std::uint64_t garbledOut_ = 0;
  SimMicros adapterHoldUs_ = 0;
  SimMicros lateUs_ = 0;
  std::unique_ptr<Fds> fds_;
  const std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hungUp_{false};
  std::chrono::steady_clock::time_point hungUpAt_;  // written before hungUp_ is set
  PtyLine line_;
  std::thread thread_;
};

}  // namespace nrflash::sim
