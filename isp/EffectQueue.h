// SPDX-License-Identifier: MIT
// Keeps a protocol's effects in order across its pauses.
//
// A pause ("wait 10 ms, then reopen") must not block the thread, yet what
// comes after it must still happen after it, and nothing received in the
// meantime may be looked at before the pause is over. So: Do(f) runs f at
// once unless a pause is running, in which case f waits in line; Pause(ms)
// starts a one-shot timer through the owner; PauseOver() runs what waited,
// in order, up to the next pause. An effect that itself pauses or queues
// more effects has them placed before the rest of the line, exactly where a
// blocking version would have run them.
#pragma once

#include <deque>
#include <functional>
#include <utility>

namespace nrflash {

class EffectQueue {
 public:
  using StartPauseTimer = std::function<void(int ms)>;

  explicit EffectQueue(StartPauseTimer startTimer) : startTimer_(std::move(startTimer)) {}

  bool Paused() const { return paused_; }

  void Do(std::function<void()> effect) {
    if (paused_) {
      line_.push_back(Item{std::move(effect), 0});
    } else {
      effect();
    }
  }

  void Pause(int ms) {
    if (paused_) {
      line_.push_back(Item{nullptr, ms});
    } else {
      paused_ = true;
      startTimer_(ms);
    }
  }

  // The pause timer fired: run what waited, up to the next pause.
  void PauseOver() {
    paused_ = false;
    while (!paused_ && !line_.empty()) {
      Item item = std::move(line_.front());
      line_.pop_front();
      std::deque<Item> rest = std::move(line_);
      line_.clear();
      if (item.effect) {
        item.effect();
      } else {
        Pause(item.pauseMs);
      }
      for (Item& r : rest) line_.push_back(std::move(r));
    }
  }

 private:
  struct Item {
    std::function<void()> effect;  // null for a pause
    int pauseMs;
  };

  StartPauseTimer startTimer_;
  bool paused_ = false;
  std::deque<Item> line_;
};

}  // namespace nrflash
