// SPDX-License-Identifier: MIT
// Named timers on an io_context: a stop is final, a restart replaces the
// running period, a repeating timer keeps firing until stopped.
#include "serial/AsioTimerSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace nrflash {
namespace {

using namespace std::chrono_literals;

enum class T { A, B };

struct Fixture {
  asio::io_context io;
  std::vector<T> fired;
  AsioTimerSet<T> timers{io, [this](T t) { fired.push_back(t); }};
  void RunFor(std::chrono::milliseconds ms) {
    io.restart();
    io.run_for(ms);
  }
};

TEST(AsioTimerSet, AStopIsFinalEvenForATimerAlreadyDue) {
  Fixture f;
  f.timers.Start(T::A, 5, false);
  std::this_thread::sleep_for(30ms);  // due, but the loop has not run
  f.timers.Stop(T::A);
  EXPECT_FALSE(f.timers.Active(T::A));
  f.RunFor(50ms);
  EXPECT_TRUE(f.fired.empty());
}

TEST(AsioTimerSet, OneShotFiresOnceAndARestartReplacesThePeriod) {
  Fixture f;
  f.timers.Start(T::A, 5, false);
  f.timers.Start(T::A, 1000, false);  // the 5 ms one is gone
  f.RunFor(60ms);
  EXPECT_TRUE(f.fired.empty());
  EXPECT_TRUE(f.timers.Active(T::A));
  f.RunFor(2000ms);
  EXPECT_EQ(f.fired, std::vector<T>{T::A});
  EXPECT_FALSE(f.timers.Active(T::A));
}

TEST(AsioTimerSet, ARepeatingTimerFiresUntilStoppedFromItsOwnHandler) {
  asio::io_context io;
  int count = 0;
  AsioTimerSet<T>* self = nullptr;
  AsioTimerSet<T> timers(io, [&](T) {
    if (++count == 4) self->Stop(T::B);
  });
  self = &timers;
  timers.Start(T::B, 5, true);
  io.run_for(300ms);
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(timers.Active(T::B));
}

}  // namespace
}  // namespace nrflash
