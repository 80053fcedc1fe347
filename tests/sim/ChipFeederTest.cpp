// SPDX-License-Identifier: MIT
// Chips arriving in a station's socket one after another, driven byte by
// byte with a fake clock; and the sockets on real ptys, plugged in again
// after a hang-up.
#include "sim/ChipFeeder.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sim/SimSockets.h"
#include "tests/sim/ChipScript.h"

namespace nrflash::sim::test {
namespace {

const ChipModel& Model() { return *FindChipByName("NR7QKM1003"); }

Bytes Image() {
  Bytes b(1000);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

ChipSimOptions Base() {
  ChipSimOptions o;
  o.model = Model().code;
  return o;
}

constexpr SimMicros kMs = 1000;

ChipProfile PoweredAfter(std::uint32_t ms) {
  ChipProfile c;
  c.powerUpMs = ms;
  return c;
}
ChipProfile Bad() {
  ChipProfile c;
  c.refuseErase = true;
  return c;
}
ChipProfile HangsUpAt(HangUpPoint::Step step, std::uint32_t block = 0) {
  ChipProfile c;
  c.hangUp = HangUpPoint{step, block};
  return c;
}

// Runs the whole program script; true when every step got the good answer.
bool Program(ToolSide& tool) {
  const auto script = ProgramScript(Model(), Image());
  const auto replies = tool.Run(script);
  if (replies.size() != script.size()) return false;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (replies[i] != GoodAnswer(script[i])) return false;
  }
  return true;
}

Bytes Handshake(ToolSide& tool) {
  tool.lineBaud = 1200;
  return tool.Send(HandshakeBytes());
}

TEST(ChipFeeder, ChipsArriveAfterTheirPauseAndAnswerOnlyOnce) {
  auto pool = std::make_shared<ChipPool>(Base(), std::vector<ChipProfile>{PoweredAfter(100), PoweredAfter(300)});
  ChipFeeder socket(pool, 0);
  ToolSide tool(socket);

  socket.Tick(tool.now);  // the first chip goes in
  tool.now = 99 * kMs;
  EXPECT_TRUE(Handshake(tool).empty()) << "no power yet";
  tool.now = 100 * kMs;
  socket.Tick(tool.now);
  ASSERT_TRUE(Program(tool));
  // The end command ended its session: it is out, the next one unpowered.
  ASSERT_EQ(pool->Fates().size(), 1u);
  EXPECT_EQ(pool->Fates()[0].number, 1);
  const Bytes written = Blocks(Image());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), pool->Fates()[0].flash.begin()));
  EXPECT_TRUE(Handshake(tool).empty()) << "the written chip answers no second handshake";
  // The socket still shows the written chip until the next one answers.
  EXPECT_EQ(socket.Flash(), pool->Fates()[0].flash);

  tool.now += 300 * kMs;
  socket.Tick(tool.now);
  ASSERT_TRUE(Program(tool));
  EXPECT_EQ(pool->Fates().size(), 2u);
  EXPECT_EQ(pool->Outstanding(), 0u);
  // None left: the socket stays empty and plans nothing.
  socket.Tick(tool.now + 5000 * kMs);
  EXPECT_FALSE(socket.NextWakeUp().has_value());
  EXPECT_TRUE(Handshake(tool).empty());
  EXPECT_EQ(socket.Counters().handshakesAnswered, 2u);
}

TEST(ChipFeeder, BadChipIsTakenOutOnceItsLineFallsIdle) {
  auto pool = std::make_shared<ChipPool>(Base(), std::vector<ChipProfile>{Bad(), ChipProfile{}});
  ChipFeeder socket(pool, 3);
  ToolSide tool(socket);
  socket.Tick(0);
  const auto script = ProgramScript(Model(), Image());
  const std::size_t erase = StepIndex(script, "erase");
  const auto replies = tool.Run(std::vector<ScriptStep>(script.begin(), script.begin() + erase + 1));
  EXPECT_EQ(replies.back(), Ack(1, kCmdErase));
  EXPECT_TRUE(pool->Fates().empty()) << "still in the socket";
  // The tool gave up without an end command: the chip leaves when the
  // line has been idle for its reset time.
  tool.RunClock(10);
  ASSERT_EQ(pool->Fates().size(), 1u);
  EXPECT_EQ(pool->Fates()[0].socket, 3);
  EXPECT_TRUE(pool->Fates()[0].profile.refuseErase);
  EXPECT_EQ(pool->Fates()[0].counters.refusals, 1u);
  ASSERT_TRUE(Program(tool)) << "the next chip is a good one";
}

TEST(ChipFeeder, ChipThatHangsUpIsTakenOutWithTheLine) {
  auto pool = std::make_shared<ChipPool>(
      Base(), std::vector<ChipProfile>{HangsUpAt(HangUpPoint::Step::Block, 2), ChipProfile{}});
  ChipFeeder socket(pool, 0);
  ToolSide tool(socket);
  socket.Tick(0);
  EXPECT_FALSE(Program(tool));
  EXPECT_EQ(tool.hungUpAt, "block 2");
  ASSERT_EQ(pool->Fates().size(), 1u);
  EXPECT_TRUE(pool->Fates()[0].hungUp);
  // Bytes still read from the closing line take no chip into a dead socket.
  EXPECT_TRUE(Handshake(tool).empty());
  socket.Tick(tool.now);
  EXPECT_TRUE(pool->HasMore());
  EXPECT_EQ(pool->Outstanding(), 1u);
}

TEST(ChipFeeder, EndlessPoolNeverRunsOut) {
  auto pool = ChipPool::Endless(Base(), PoweredAfter(50));
  ChipFeeder socket(pool, 0);
  ToolSide tool(socket);
  for (int i = 0; i < 3; ++i) {
    socket.Tick(tool.now);  // the next chip goes in
    tool.now += 50 * kMs;
    socket.Tick(tool.now);
    ASSERT_TRUE(Program(tool)) << "chip " << i + 1;
  }
  EXPECT_EQ(pool->Fates().size(), 3u);
  EXPECT_EQ(pool->Fates()[2].number, 3);
}

TEST(RandomChips, SharesPausesAndSeed) {
  ChipMix mix;
  mix.refuseShare = 0.2;
  mix.failShare = 0.1;
  mix.minPauseMs = 200;
  mix.maxPauseMs = 900;
  const auto chips = RandomChips(2000, mix, 16, 7);
  int refusing = 0, failing = 0;
  for (const ChipProfile& c : chips) {
    EXPECT_GE(c.powerUpMs, 200u);
    EXPECT_LE(c.powerUpMs, 900u);
    if (c.refuseBlock) {
      ++refusing;
      EXPECT_LT(*c.refuseBlock, 16u);
    }
    if (c.refuseErase) ++failing;
  }
  EXPECT_NEAR(refusing, 400, 80);
  EXPECT_NEAR(failing, 200, 60);
  const auto again = RandomChips(2000, mix, 16, 7);
  EXPECT_TRUE(std::equal(chips.begin(), chips.end(), again.begin(), [](const ChipProfile& a, const ChipProfile& b) {
    return a.powerUpMs == b.powerUpMs && a.refuseBlock == b.refuseBlock && a.refuseErase == b.refuseErase;
  }));
  for (const ChipProfile& c : RandomChips(50, ChipMix{}, 0, 1)) {
    EXPECT_FALSE(c.refuseBlock.has_value());
    EXPECT_FALSE(c.refuseErase);
  }
}

// ----------------------------------------------------------- on ptys

using Clock = std::chrono::steady_clock;

// Opens `path` as the tool does, sends the handshake request at 1200 and
// returns what came back within `wait`; empty when nothing (or no port).
Bytes HandshakeOver(const std::string& path, std::chrono::milliseconds wait) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return {};
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  cfsetspeed(&tio, B1200);
  tcsetattr(fd, TCSANOW, &tio);
  Bytes got;
  const auto end = Clock::now() + wait;
  while (Clock::now() < end && got.size() < 3) {
    const Bytes hs = HandshakeBytes();
    if (write(fd, hs.data(), hs.size()) < 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    std::uint8_t buf[16];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  close(fd);
  return got;
}

TEST(SimSockets, HungUpSocketComesBackBehindTheSamePath) {
  auto pool = std::make_shared<ChipPool>(
      Base(), std::vector<ChipProfile>{HangsUpAt(HangUpPoint::Step::Handshake), ChipProfile{}});
  auto sockets = SimSockets::Start(pool, 1, 200);
  ASSERT_NE(sockets, nullptr);
  const std::string path = sockets->Ports().at(0);
  EXPECT_EQ(std::filesystem::path(path).filename(), "sim-1");

  EXPECT_TRUE(HandshakeOver(path, std::chrono::seconds(2)).empty()) << "the first chip hangs up";
  // A way out if it never comes back; not a speed bound.
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (sockets->Replugs() == 0 && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(sockets->Replugs(), 1);
  EXPECT_EQ(HandshakeOver(path, std::chrono::seconds(5)), (Bytes{0x4F, 0x4B, 0x00})) << "the second chip answers";
  const std::string dir = std::filesystem::path(path).parent_path();
  sockets->Stop();
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace nrflash::sim::test
