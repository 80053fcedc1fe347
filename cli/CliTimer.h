// SPDX-License-Identifier: MIT
// A one-shot or repeating timer on the command's loop. Stop() is final: a
// due handler that had not run yet is dropped, and nothing runs once the
// timer is gone.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace nrflash::cli {

class CliTimer {
 public:
  CliTimer(asio::io_context& io, std::function<void()> fired) : timer_(io), fired_(std::move(fired)) {}
  ~CliTimer() { Stop(); }
  CliTimer(const CliTimer&) = delete;
  CliTimer& operator=(const CliTimer&) = delete;

  // (Re)starts it: once `ms` from now, or every `ms` when `repeat`.
  void Start(int ms, bool repeat = false) {
    ++generation_;
    period_ = std::chrono::milliseconds(ms < 0 ? 0 : ms);
    repeat_ = repeat;
    active_ = true;
    timer_.expires_after(period_);
    Arm();
  }
  void Stop() {
    ++generation_;
    active_ = false;
    timer_.cancel();
  }
  bool Active() const { return active_; }

 private:
  void Arm() {
    timer_.async_wait([this, generation = generation_, alive = std::weak_ptr<char>(alive_)](const asio::error_code& ec) {
      if (ec || alive.expired() || generation != generation_ || !active_) return;
      if (repeat_) {
        const auto now = asio::steady_timer::clock_type::now();
        auto next = timer_.expiry() + period_;
        if (next <= now) next = now + period_;
        timer_.expires_at(next);
        Arm();
      } else {
        active_ = false;
      }
      fired_();  // last: it may stop, restart or end this timer
    });
  }

  asio::steady_timer timer_;
  std::function<void()> fired_;
  std::chrono::milliseconds period_{0};
  std::uint64_t generation_ = 0;
  bool repeat_ = false;
  bool active_ = false;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nrflash::cli
