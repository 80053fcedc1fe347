// SPDX-License-Identifier: MIT
// The event loop a command runs on (serial links, timers, signals), made
// the same way for every command: an asio io_context run on the main
// thread until the command quits it.
#pragma once

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace nrflash::cli {

class CliEventLoop {
 public:
  CliEventLoop() = default;
  CliEventLoop(const CliEventLoop&) = delete;
  CliEventLoop& operator=(const CliEventLoop&) = delete;
  ~CliEventLoop() {
    for (auto& t : timers_) t.cancel();
  }

  asio::io_context& Io() { return io_; }

  // Runs until Quit(); returns at once if Quit() came first.
  void Run() {
    if (quit_) return;
    io_.restart();
    io_.run();
  }
  // Ends Run() once the handler that calls it returns.
  void Quit() {
    quit_ = true;
    io_.stop();
  }

  // Runs `call` on the next pass of the loop.
  void Post(std::function<void()> call) { asio::post(io_, std::move(call)); }

  // Runs `call` once, `ms` from now, unless the loop ended before.
  void After(int ms, std::function<void()> call) {
    timers_.emplace_back(io_);
    auto it = std::prev(timers_.end());
    it->expires_after(std::chrono::milliseconds(ms));
    it->async_wait([this, it, call = std::move(call)](const asio::error_code& ec) {
      timers_.erase(it);
      if (!ec) call();
    });
  }

 private:
  asio::io_context io_;
  std::list<asio::steady_timer> timers_;  // After()'s, each until it fired
  bool quit_ = false;
};

}  // namespace nrflash::cli
