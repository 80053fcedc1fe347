// SPDX-License-Identifier: MIT
// Named one-shot and repeating timers on an asio io_context, for the hosts
// that run an engine on Asio. Stopping or restarting a timer is final: a
// handler that was already due when it was stopped is dropped, as a
// stopped QTimer fires no more. A repeating timer keeps its period from
// its last due time (no drift), but does not fire in bursts to make up for
// a loop that was held up: it then counts its next period from now.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace nrflash {

template <typename Key>
class AsioTimerSet {
 public:
  AsioTimerSet(asio::io_context& io, std::function<void(Key)> fired) : io_(io), fired_(std::move(fired)) {}
  ~AsioTimerSet() {
    for (auto& [key, slot] : slots_) slot->timer.cancel();
  }
  AsioTimerSet(const AsioTimerSet&) = delete;
  AsioTimerSet& operator=(const AsioTimerSet&) = delete;

  // (Re)starts `key`; a repeating one fires every `periodMs`.
  void Start(Key key, int periodMs, bool repeat) {
    Slot& slot = SlotFor(key);
    ++slot.generation;
    slot.period = std::chrono::milliseconds(periodMs < 0 ? 0 : periodMs);
    slot.repeat = repeat;
    slot.active = true;
    slot.timer.expires_after(slot.period);
    Arm(key, slot);
  }

  void Stop(Key key) {
    auto it = slots_.find(key);
    if (it == slots_.end()) return;
    ++it->second->generation;
    it->second->active = false;
    it->second->timer.cancel();
  }

  bool Active(Key key) const {
    auto it = slots_.find(key);
    return it != slots_.end() && it->second->active;
  }

 private:
  struct Slot {
    explicit Slot(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    std::uint64_t generation = 0;
    std::chrono::milliseconds period{0};
    bool repeat = false;
    bool active = false;
  };

  Slot& SlotFor(Key key) {
    auto& slot = slots_[key];
    if (!slot) slot = std::make_unique<Slot>(io_);
    return *slot;
  }

  void Arm(Key key, Slot& slot) {
    slot.timer.async_wait([this, key, generation = slot.generation, alive = std::weak_ptr<char>(alive_)](
                              const asio::error_code& ec) {
      if (ec || alive.expired()) return;
      Slot& s = *slots_[key];
      if (s.generation != generation || !s.active) return;
      if (s.repeat) {
        const auto now = asio::steady_timer::clock_type::now();
        auto next = s.timer.expiry() + s.period;
        if (next <= now) next = now + s.period;
        s.timer.expires_at(next);
        Arm(key, s);
      } else {
        s.active = false;
      }
      fired_(key);  // last: the engine may restart or stop this timer, or end the set's owner
    });
  }

  asio::io_context& io_;
  std::function<void(Key)> fired_;
  std::map<Key, std::unique_ptr<Slot>> slots_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nrflash
