// SPDX-License-Identifier: MIT
// Plays a touch session file back on an asio io_context, without Qt: a
// steady timer moves the replay on at `speed` times real time (0: as fast
// as it goes, in slices that leave the loop free), from the file's first
// event on.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "touch/TouchReplay.h"

namespace nrflash {

struct TouchSessionFileLoad {
  std::vector<TouchSessionEvent> events;
  std::string error;      // empty: loaded (English reason from the reader, or the system's)
  std::size_t line = 0;   // the file's line that was refused; 0: the file itself
  bool Ok() const { return error.empty(); }
};

// Reads and checks a session file (at most kTouchSessionMaxFileBytes); `path` is UTF-8.
TouchSessionFileLoad LoadTouchSessionFile(const std::string& path);

class AsioTouchReplay final : public TouchReplayListener {
 public:
  AsioTouchReplay(asio::io_context& io, std::vector<TouchSessionEvent> events, double speed);
  ~AsioTouchReplay() override;
  AsioTouchReplay(const AsioTouchReplay&) = delete;
  AsioTouchReplay& operator=(const AsioTouchReplay&) = delete;

  // A recorded poll was replayed (the answers to the one before are in), at
  // the session's `ms`.
  void OnPolled(std::function<void(std::uint64_t ms)> polled) { polled_ = std::move(polled); }
  void OnFinished(std::function<void()> finished) { finished_ = std::move(finished); }

  void Start();
  void Stop();
  bool Running() const { return running_; }
  const TouchReplay& Replay() const { return replay_; }
  void Polled(std::uint64_t ms) override {
    if (polled_) polled_(ms);
  }

 private:
  void Schedule();
  void Advance();

  asio::io_context& io_;
  TouchReplay replay_;
  double speed_;
  asio::steady_timer timer_;
  std::chrono::steady_clock::time_point clock_{};
  std::uint64_t start_ = 0;
  bool running_ = false;
  std::uint64_t generation_ = 0;
  std::function<void(std::uint64_t)> polled_;
  std::function<void()> finished_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nrflash
