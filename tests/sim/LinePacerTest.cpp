// SPDX-License-Identifier: MIT
#include "sim/LinePacer.h"

#include <gtest/gtest.h>

#include <limits>

namespace nrflash::sim::test {
namespace {

constexpr SimMicros kByteAt1200 = 8334;  // 10 bits at 1200 baud, rounded up

TEST(SimLinePacer, TakesOneBytePerByteTime) {
  LinePacer pacer;
  const SimMicros t = 5'000;  // soon after the clock's start: the line was idle before
  EXPECT_EQ(pacer.Allowance(0, 1200), 1u);
  EXPECT_EQ(pacer.Allowance(t, 1200), 1u);
  EXPECT_EQ(pacer.Take(1, t, 1200), t);
  EXPECT_EQ(pacer.Allowance(t + kByteAt1200 - 1, 1200), 0u);
  EXPECT_EQ(pacer.NextAt(), t + kByteAt1200);
  EXPECT_EQ(pacer.Allowance(t + kByteAt1200, 1200), 1u);
  // Ten bytes take ten byte times, however they are asked for.
  SimMicros now = t + kByteAt1200;
  std::size_t taken = 0;
  while (now < t + 11 * kByteAt1200) {
    const std::size_t n = pacer.Allowance(now, 1200);
    if (n > 0) {
      pacer.Take(n, now, 1200);
      taken += n;
    }
    now += 1000;
  }
  EXPECT_EQ(taken, 10u);
}

// A reader that wakes late catches up on a little line time only; bytes
// written to an idle line are not taken as if they had been waiting.
TEST(SimLinePacer, CatchesUpOnlyALittle) {
  LinePacer pacer;
  const SimMicros byte = LinePacer::ByteMicros(460800);  // 22 us
  pacer.Take(1, 0, 460800);
  const SimMicros late = 15'000;
  const std::size_t n = pacer.Allowance(late, 460800);
  EXPECT_EQ(n, static_cast<std::size_t>((late - byte) / byte) + 1);
  EXPECT_EQ(pacer.Take(n, late, 460800), byte);
  EXPECT_EQ(pacer.Allowance(late, 460800), 0u);

  const SimMicros idle = 1'000'000;
  EXPECT_EQ(pacer.Allowance(idle, 460800), 1u);
  EXPECT_EQ(pacer.Take(1, idle, 460800), idle);
  EXPECT_EQ(pacer.Allowance(idle + byte - 1, 460800), 0u);
}

// A pause the reader saw the line idle in (a peer working on its answer)
// is not caught up on when the tool's next message comes.
TEST(SimLinePacer, AnIdleLineSeenByTheReaderIsNotCaughtUpOn) {
  LinePacer pacer;
  const SimMicros byte = LinePacer::ByteMicros(115200);
  pacer.Take(136, 0, 115200);
  const SimMicros idle = 136 * byte;
  pacer.IdleUntil(idle + 2'500);
  EXPECT_EQ(pacer.Allowance(idle + 2'500, 115200), 1u);
  EXPECT_EQ(pacer.Take(1, idle + 2'600, 115200), idle + 2'500);
  pacer.IdleUntil(0);  // an earlier idle moment changes nothing
  EXPECT_EQ(pacer.NextAt(), idle + 2'500 + byte);
}

TEST(SimLinePacer, AnUnknownRateHoldsNothingBack) {
  LinePacer pacer;
  EXPECT_EQ(pacer.Allowance(5, 0), std::numeric_limits<std::size_t>::max());
  pacer.Take(1000, 5, 0);
  EXPECT_EQ(pacer.Allowance(5, 0), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(pacer.Allowance(5, 1200), 1u);
}

}  // namespace
}  // namespace nrflash::sim::test
