// SPDX-License-Identifier: MIT
#include "sim/AdapterLatency.h"

#include <gtest/gtest.h>

#include <numeric>

namespace nrflash::sim::test {
namespace {

constexpr SimMicros kByteAt115200 = 87;
constexpr SimMicros kLatency = 16'000;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// A 6-byte acknowledgement waits a whole latency from its first byte; its
// hold is what is left of the latency after its own wire time.
TEST(SimAdapterLatency, AShortReplyWaitsTheLatencyFromItsFirstByte) {
  AdapterLatency adapter(kLatency);
  const SimMicros last = 100'000;
  const SimMicros first = last - 5 * kByteAt115200;
  adapter.Arrive(Bytes(6), last, kByteAt115200, true);
  ASSERT_EQ(adapter.NextReleaseAt(), first + kLatency);
  EXPECT_TRUE(adapter.Release(first + kLatency - 1).empty());
  EXPECT_EQ(adapter.Release(first + kLatency), Bytes(6));
  EXPECT_TRUE(adapter.Empty());
  EXPECT_EQ(adapter.NextReleaseAt(), std::nullopt);
  EXPECT_EQ(adapter.AwaitedHoldUs(), first + kLatency - last);
  EXPECT_EQ(adapter.AwaitedLateUs(), 0);
}

// 255 bytes (the baud-test pattern): full packets of 62 go as soon as their
// last byte is in, the 7 left over a latency after the first of them.
TEST(SimAdapterLatency, FullPacketsGoAtOnceTheRestAfterTheLatency) {
  AdapterLatency adapter(kLatency);
  const SimMicros last = 1'000'000;
  const SimMicros first = last - 254 * kByteAt115200;
  adapter.Arrive(Bytes(255), last, kByteAt115200, true);
  std::vector<std::uint8_t> got;
  std::vector<std::pair<SimMicros, std::size_t>> packets;
  while (const auto at = adapter.NextReleaseAt()) {
    const auto part = adapter.Release(*at);
    packets.emplace_back(*at, part.size());
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, Bytes(255));
  const std::vector<std::pair<SimMicros, std::size_t>> expected{
      {first + 61 * kByteAt115200, 62},  {first + 123 * kByteAt115200, 62}, {first + 185 * kByteAt115200, 62},
      {first + 247 * kByteAt115200, 62}, {first + 248 * kByteAt115200 + kLatency, 7}};
  EXPECT_EQ(packets, expected);
  EXPECT_EQ(adapter.AwaitedHoldUs(), first + 248 * kByteAt115200 + kLatency - last);
}

// Bytes that come in after a packet left start the next one and its timer;
// a reader that looks late gets every packet due by then, in order. Only
// the last byte of an awaited message counts as held.
TEST(SimAdapterLatency, LaterBytesStartTheNextPacket) {
  AdapterLatency adapter(1000);
  adapter.Arrive(Bytes(7, 0), 10'000, 10, false);  // a report nobody waits for
  adapter.Arrive(Bytes(7, 7), 10'500, 10, true);   // same packet: within the first one's latency
  adapter.Arrive(Bytes(6, 14), 12'000, 10, true);  // after it left
  EXPECT_EQ(adapter.NextReleaseAt(), 9'940 + 1000);
  EXPECT_EQ(adapter.Release(20'000), Bytes(20));
  EXPECT_EQ(adapter.AwaitedHoldUs(), (10'940 - 10'500) + (11'950 + 1000 - 12'000));
  EXPECT_EQ(adapter.AwaitedLateUs(), (20'000 - 10'940) + (20'000 - 12'950));
}

TEST(SimAdapterLatency, BytesWithoutWireTimeAllCrossAtOnce) {
  AdapterLatency adapter(1000);
  adapter.Arrive(Bytes(100), 5'000, 0, true);
  EXPECT_EQ(adapter.Release(5'000), Bytes(62));
  EXPECT_EQ(adapter.NextReleaseAt(), 6'000);
  EXPECT_EQ(adapter.Release(6'000), Bytes(38, 62));
}

}  // namespace
}  // namespace nrflash::sim::test
