// SPDX-License-Identifier: MIT
// The simulated programmer back to back with the programmer engine (fake
// clock, reports delivered when the programmer's pacing makes them due):
// what it stores, how it answers, its burn cycles, and the trouble it can
// be told to make.
#include <gtest/gtest.h>

#include "core/ChipCatalog.h"
#include "sim/ProgrammerPeer.h"
#include "tests/support/FakeProgrammerHost.h"

namespace nrflash {
namespace {

using test::Bytes;
using test::FakeProgrammerHost;

// Makes a test image of exactly the given size. The checksum is taken last, because it has to
// cover the finished bytes.
ImagePtr Image(std::uint32_t capacity) {
  auto image = std::make_shared<FirmwareImage>();
  image->bytes.resize(capacity);
  // 13 is odd, so the values repeat only after 256 bytes (5, 18, 31, and at i = 20 the sum 265
  // wraps to 9). A shifted or swapped block therefore shows up when images are compared.
  for (std::size_t i = 0; i < capacity; ++i) image->bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  image->ImageChecksum = SumChecksum(image->bytes);
  return image;
}

// Builds a complete job whose image fills the chip's whole flash. The name must be one the
// catalogue knows, because the lookup result is dereferenced at once.
ProgrammerJob Job(const char* name, bool limitOn = false, std::uint32_t limit = 0) {
  const ChipModel& m = *FindChipByName(name);
  ProgrammerJob job;
  job.image = Image(FlashCapacityOf(m.code));
  job.modelWord = m.ProgrammerModelWord;
  job.modelName = std::string(m.DisplayName);
  job.BurnLimitEnabled = limitOn;
  job.BurnLimit = limit;
  job.fileTag = FileTag{'f', 'w', 0, 0, 0, 0, 0, 0};
  return job;
}

// The engine and the simulated programmer on one fake clock.
struct BackToBack {
  // The host is declared before the engine because the engine's initializer takes a reference to
  // it. The constructor also stores pointers into this object, so a copy would still drive the
  // original.
  sim::ProgrammerPeer peer;
  FakeProgrammerHost host;
  ProgrammerEngine engine{host, ProgrammerSettings{.replyTimeoutMs = 2000}};
  bool unplugged = false;
  // Kept in the peer's own microseconds, so a test can check the pacing itself.
  std::vector<sim::SimMicros> dueTimes;

  // The host callback always returns nothing. Replies go through Take instead, which gives each
  // one the due time the peer chose.
  explicit BackToBack(sim::ProgrammerSimOptions options = {}) : peer(std::move(options)) {
    host.engine = &engine;
    host.peer = [this](const OutReport& r) {
      if (unplugged) return Bytes{};
      // The clock is widened before the multiplication, so the product is formed in SimMicros.
      Take(peer.Receive(r, sim::SimMicros{host.now} * 1000));
      return Bytes{};
    };
  }
  void Take(sim::ProgrammerPeer::Actions a) {
    // Unplugging wins: reports in the same action are dropped, and later sends get no reply.
    if (a.unplug) {
      unplugged = true;
      host.DeliverLinkFailure(host.now);
      return;
    }
    for (auto& t : a.reports) {
      // Recorded before rounding. A report due at 1,000,001 us is delivered at millisecond 1001,
      // one due at 1,000,000 us at 1000.
      dueTimes.push_back(t.dueAt);
      // Whole milliseconds on the fake clock, never before now.
      host.Deliver(t.bytes, static_cast<std::uint32_t>((t.dueAt + 999) / 1000));
    }
  }
};

TEST(ProgrammerPeer, StoresWhatTheEngineSends) {
  BackToBack b;
  const ProgrammerJob job = Job("NR7QKM1014", true, 500);
  b.engine.StartProgrammerDownload(job);
  b.host.RunUntilEnded();
  ASSERT_EQ(b.host.outcomes, std::vector{ProgrammerOutcome::Stored});
  const sim::ProgrammerPeerState& s = b.peer.State();
  EXPECT_TRUE(s.stored);
  EXPECT_EQ(s.image, job.image->bytes);
  EXPECT_EQ(s.modelWord, 0xC220);
  EXPECT_EQ(s.modelName, "NR7QKM1014");
  EXPECT_TRUE(s.limitOn);
  EXPECT_EQ(s.limit, 500u);
  EXPECT_EQ(s.fileTag, job.fileTag);
  // At 60 data bytes a block, 546 blocks hold 32,760 bytes and 547 hold 32,820, so the last block
  // is only partly needed for a 32,768-byte image.
  EXPECT_EQ(s.dataBlocks, 547u);
  EXPECT_EQ(s.badReports, 0u);
  // One report per millisecond at most.
  for (std::size_t i = 1; i < b.dueTimes.size(); ++i) EXPECT_GE(b.dueTimes[i] - b.dueTimes[i - 1], 1000);
}

TEST(ProgrammerPeer, DropsMalformedReports) {
  sim::ProgrammerPeer peer({});
  OutReport start = ReportStart();
  // The same report without this flipped bit is answered further down, so the single bit is what
  // gets it dropped.
  start[64] ^= 1;
  EXPECT_TRUE(peer.Receive(start, 0).reports.empty());
  EXPECT_TRUE(peer.Receive(Bytes(64, 0), 0).reports.empty());
  OutReport wrongId = ReportStart();
  wrongId[0] = 1;
  EXPECT_TRUE(peer.Receive(wrongId, 0).reports.empty());
  EXPECT_EQ(peer.State().badReports, 3u);
  // A block beyond the length it was told is not taken.
  EXPECT_EQ(peer.Receive(ReportStart(), 0).reports.size(), 1u);
  // Blocks count from 0: with a length of 120, block 1 covers bytes 60 to 119 and block 2 would
  // start at 120, past the end. Block 1 is taken although block 0 never came.
  EXPECT_EQ(peer.Receive(ReportLength(120), 0).reports.size(), 1u);
  const Bytes block(60, 0x5A);
  EXPECT_EQ(peer.Receive(ReportData(1, block), 0).reports.size(), 1u);
  EXPECT_TRUE(peer.Receive(ReportData(2, block), 0).reports.empty());
  EXPECT_EQ(peer.State().badReports, 4u);
}

// Each case sets one fault on fresh options and checks how the engine ends, the last line it logs
// and that nothing counts as stored.
TEST(ProgrammerPeer, TroubleItCanMake) {
  struct Case {
    const char* what;
    std::function<void(sim::ProgrammerSimOptions&)> set;
    ProgrammerOutcome outcome;
    const char* lastLine;
  };
  const Case cases[] = {
      {"wrong checksum", [](auto& o) { o.wrongChecksum = true; }, ProgrammerOutcome::Failed, "--> 校验码错误，下载失败!"},
      {"model refused", [](auto& o) { o.refuseModel = true; }, ProgrammerOutcome::Failed, "--> 烧录器不支持该芯片型号!"},
      {"silent from block 7", [](auto& o) { o.silentAt = sim::ParseProgrammerStep("block:7"); },
       ProgrammerOutcome::Failed, "--> 烧录器无应答!"},
      {"unplugged at the checksum query", [](auto& o) { o.unplugAt = sim::ParseProgrammerStep("checksum"); },
       ProgrammerOutcome::LinkLost, "--> 烧录器断开连接，下载失败!"},
  };
  for (const Case& c : cases) {
    sim::ProgrammerSimOptions o;
    c.set(o);
    // A new pair for each case, so an unplugged link or a half-finished download can't leak into
    // the next one.
    BackToBack b(o);
    b.engine.StartProgrammerDownload(Job("NR7QKM1003"));
    b.host.RunUntilEnded();
    EXPECT_EQ(b.host.outcomes, std::vector{c.outcome}) << c.what;
    EXPECT_EQ(b.host.LogTexts().back(), c.lastLine) << c.what;
    // This holds for faults at the checksum too: blocks that arrived are not yet a stored image.
    EXPECT_FALSE(b.peer.State().stored) << c.what;
  }
  // A step that needs a number is refused without one, and so is an unknown word.
  EXPECT_FALSE(sim::ParseProgrammerStep("block:"));
  EXPECT_FALSE(sim::ParseProgrammerStep("blocks"));
  EXPECT_EQ(sim::ParseProgrammerStep("file-tag")->kind, sim::ProgrammerStep::Kind::FileTag);
}

// Burn cycles as the engine logs them, with failures, up to the limit.
TEST(ProgrammerPeer, BurnCyclesUpToTheLimit) {
  sim::ProgrammerSimOptions o;
  o.burnStepMs = 10;
  // Makes socket 2 fail in the second cycle, while the limit still has room for two chips.
  o.chip2FailsEvery = 2;
  BackToBack b(o);
  // Starts a cycle by hand, then runs the clock long enough for its reports, spaced by 10 ms
  // steps, to reach the engine.
  auto cycle = [&b] {
    b.Take(b.peer.BurnCycle(sim::SimMicros{b.host.now} * 1000));
    b.host.Run(1000);
  };
  // No image, no burning.
  cycle();
  EXPECT_TRUE(b.host.log.empty());

  b.engine.StartProgrammerDownload(Job("NR7QKM1003", true, 4));
  b.host.RunUntilEnded();
  ASSERT_EQ(b.host.outcomes, std::vector{ProgrammerOutcome::Stored});

  cycle();
  // The engine clears the log once for each burn cycle, so the texts compared below belong to the
  // latest cycle alone.
  EXPECT_EQ(b.host.logClears, 1);
  EXPECT_EQ(b.host.LogTexts(),
            (std::vector<std::string>{"--> 芯片1：开始同步", "--> 芯片2：开始同步", "--> 芯片1：擦除flash",
                                      "--> 芯片2：擦除flash", "--> 芯片1：写flash", "--> 芯片2：写flash",
                                      "--> 芯片1：校验内部晶振", "--> 芯片2：校验内部晶振", "--> 芯片1：烧录完成",
                                      "--> 芯片2：烧录完成"}));
  EXPECT_EQ(b.peer.State().chipsBurned, 2u);

  // Cycle 2: chip 2 fails and does not count.
  cycle();
  EXPECT_EQ(b.host.RedLines(), std::vector<std::string>{"--> 芯片2：出错"});
  // 2 + 1 = 3: only the good chip uses up the limit of 4, which leaves one for the next cycle.
  EXPECT_EQ(b.peer.State().chipsBurned, 3u);
  EXPECT_EQ(b.peer.State().chipsFailed, 1u);

  // Cycle 3: one chip is left to the limit, socket 1 burns it.
  cycle();
  EXPECT_EQ(b.host.LogTexts(),
            (std::vector<std::string>{"--> 芯片1：开始同步", "--> 芯片2：开始同步", "--> 芯片1：擦除flash",
                                      "--> 芯片1：写flash", "--> 芯片1：校验内部晶振", "--> 芯片1：烧录完成"}));
  EXPECT_EQ(b.peer.State().chipsBurned, 4u);

  // The limit is reached: no more cycles.
  cycle();
  // The refused cycle leaves no trace: no log clear, and the cycle count stays at 3.
  EXPECT_EQ(b.host.logClears, 3);
  EXPECT_EQ(b.peer.State().burnCycles, 3u);
}

TEST(ProgrammerPeer, BurnsOnItsOwnOnceStored) {
  sim::ProgrammerSimOptions o;
  o.burnEveryMs = 500;
  o.burnStepMs = 5;
  BackToBack b(o);
  b.engine.StartProgrammerDownload(Job("NR7QKM1003", true, 4));
  b.host.RunUntilEnded();
  // 3000 ms has room for several 500 ms periods, so it is the limit that ends the burning: two
  // good chips a cycle reach 4 after two cycles.
  for (int ms = 0; ms < 3000; ms += 10) {
    b.host.Run(10);
    b.Take(b.peer.Tick(sim::SimMicros{b.host.now} * 1000));
  }
  EXPECT_EQ(b.peer.State().burnCycles, 2u);
  EXPECT_EQ(b.peer.State().chipsBurned, 4u);
  // With the limit reached the peer plans nothing more, so a caller that sleeps until the next
  // wake-up has none to wait for.
  EXPECT_FALSE(b.peer.NextWakeUp());
}

}  // namespace
}  // namespace nrflash
