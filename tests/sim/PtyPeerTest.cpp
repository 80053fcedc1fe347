// SPDX-License-Identifier: MIT
#include "sim/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/sim/BotherRate.h"
#include "tests/sim/ToolSide.h"

namespace nrflash::sim::test {
namespace {

using Clock = std::chrono::steady_clock;
// A way out of every wait if the peer never answers; not a speed bound.
constexpr auto kGiveUp = std::chrono::seconds(10);

// The tool's port on the pty slave, opened and set as a serial port is.
class SlavePort {
 public:
  SlavePort(const std::string& path, speed_t speed) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, speed);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~SlavePort() {
    if (fd_ >= 0) close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  void Write(const Bytes& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes came or the line ended.
  Bytes Read(std::size_t count) {
    Bytes got;
    const auto end = Clock::now() + kGiveUp;
    while (got.size() < count && Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      std::uint8_t buf[512];
      const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  // Bytes already waiting, without waiting for more.
  Bytes Pending() {
    Bytes got;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      std::uint8_t buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  // True once a read says the line is gone (EIO or end of file).
  bool HungUp() {
    const auto end = Clock::now() + kGiveUp;
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      std::uint8_t b;
      if (read(fd_, &b, 1) <= 0) return true;
    }
    return false;
  }

 private:
  int fd_;
};

template <typename Pred>
bool WaitFor(Pred pred) {
  const auto end = Clock::now() + kGiveUp;
  while (!pred()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(SimPtyPeer, ChipAnswersOnThePtyAtTheRateTheToolSet) {
  std::string error;
  auto peer = PtyPeer::StartChip(ChipSimOptions{}, &error);
  ASSERT_TRUE(peer) << error;
  Bytes granted;
  {
    SlavePort port(peer->SlavePath(), B1200);
    ASSERT_TRUE(port.IsOpen());
    port.Write(HandshakeBytes());
    EXPECT_EQ(port.Read(3), (Bytes{0x4F, 0x4B, 0x00}));
    port.Write(SetBaudFrame(8));
    EXPECT_EQ(port.Read(6), Grant(0, 8));

    // The chip now listens at 115200; a baud test at 1200 is garbage to it.
    const std::uint64_t before = peer->Counters().bytesIn;
    port.Write(BaudTestFrame());
    ASSERT_TRUE(WaitFor([&] { return peer->Counters().bytesIn == before + 4; }));
    const SimCounters c = peer->Counters();
    EXPECT_EQ(c.garbledIn, 4u);
    EXPECT_EQ(c.bytesOut, 3u + 6u) << "nothing answered after the grant";
    EXPECT_TRUE(port.Pending().empty());
  }
  // As the tool does: close, and reopen at the granted rate.
  SlavePort port(peer->SlavePath(), B115200);
  ASSERT_TRUE(port.IsOpen());
  port.Write(BaudTestFrame());
  EXPECT_EQ(port.Read(255), CountingPattern());
  EXPECT_FALSE(peer->HungUp());
}

TEST(SimPtyPeer, ReadsARateSetWithBother) {
  ChipSimOptions options;
  options.autoBaudIndex = 9;  // 256000, which termios has no Bxxx for
  auto peer = PtyPeer::StartChip(options);
  ASSERT_TRUE(peer);
  SlavePort port(peer->SlavePath(), B1200);
  ASSERT_TRUE(port.IsOpen());
  port.Write(HandshakeBytes());
  EXPECT_EQ(port.Read(3), (Bytes{0x4F, 0x4B, 0x00}));
  port.Write(SetBaudFrame(0));
  EXPECT_EQ(port.Read(6), Grant(0, 9));
  // 230400, the nearest standard rate, is 10 % off: not understood.
  ASSERT_TRUE(SetBotherRate(port.Fd(), 230400));
  port.Write(BaudTestFrame());
  ASSERT_TRUE(WaitFor([&] { return peer->Counters().garbledIn == 4; }));
  ASSERT_TRUE(SetBotherRate(port.Fd(), 256000));
  port.Write(BaudTestFrame());
  EXPECT_EQ(port.Read(255), CountingPattern());
}

TEST(SimPtyPeer, HangUpClosesTheLine) {
  ChipSimOptions options;
  options.hangUp = ParseHangUpPoint("handshake");
  auto peer = PtyPeer::StartChip(options);
  ASSERT_TRUE(peer);
  SlavePort port(peer->SlavePath(), B1200);
  ASSERT_TRUE(port.IsOpen());
  port.Write(HandshakeBytes());
  EXPECT_TRUE(port.HungUp());
  EXPECT_TRUE(WaitFor([&] { return peer->HungUp(); }));
}

// With wire time the peer takes the tool's bytes at the line's pace: what
// the tool writes faster waits in the pty, as in a UART's queue.
TEST(SimPtyPeer, WithWireTimeThePeerTakesBytesAtTheLinesPace) {
  ChipSimOptions options;
  options.emulateWireTime = true;
  auto peer = PtyPeer::StartChip(options);
  ASSERT_TRUE(peer);
  SlavePort port(peer->SlavePath(), B1200);
  ASSERT_TRUE(port.IsOpen());
  const auto start = Clock::now();
  port.Write(Bytes(60, 0x00));  // half a second of line time at 1200 baud
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::uint64_t early = peer->Counters().bytesIn;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Never ahead of the line: one byte per 8.33 ms after the first.
  EXPECT_LE(early, static_cast<std::uint64_t>(seconds * 120) + 2);
  EXPECT_TRUE(WaitFor([&] { return peer->Counters().bytesIn == 60; }));
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 59 / 120.0);
}

TEST(SimPtyPeer, DownloaderStoresTheImageAndWritesItsTarget) {
  DownloaderSimOptions options;
  options.targetBlockUs = 0;
  auto peer = PtyPeer::StartDownloader(options);
  ASSERT_TRUE(peer);
  const ChipModel& model = *FindChipByCode(kDefaultChipCode);
  Bytes image = TestImage(1024);
  {
    SlavePort port(peer->SlavePath(), B1200);
    port.Write(HandshakeBytes());
    EXPECT_EQ(port.Read(3), (Bytes{0x4F, 0x4B, 0xFF}));
    port.Write(SetBaudFrame(kDownloaderBaudIndex));
    EXPECT_EQ(port.Read(6), Grant(0, 10));
  }
  SlavePort port(peer->SlavePath(), B460800);
  port.Write(ModelCheckFrame(model.IspModelWord, false));
  EXPECT_EQ(port.Read(6), Ack(0, kCmdModelCheck));
  port.Write(EraseFrame(kAreaFlash));
  EXPECT_EQ(port.Read(6), Ack(0, kCmdErase));
  for (std::uint32_t i = 0; i < 8; ++i) {
    port.Write(WriteBlockFrame(kCmdWriteBlock, kAreaFlash, i, image));
    EXPECT_EQ(port.Read(6), Ack(0, kCmdWriteBlock));
  }
  port.Write(EndFrame());
  // Phase 0, 2, 3, progress for 8 blocks (12, 25, 37, 50, 62, 75, 87, 100), phase 4.
  const Bytes reports = port.Read(12 * 7);
  ASSERT_EQ(reports.size(), 12u * 7);
  EXPECT_EQ(Bytes(reports.end() - 7, reports.end() - 1), (Bytes{0xAA, 0x04, 0x80, 0x00, 0x00, 0x04}));
  EXPECT_EQ(peer->StoredImage(), image);
  Bytes target = peer->Flash();
  ASSERT_EQ(target.size(), 0x2000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), target.begin()));
  EXPECT_TRUE(std::all_of(target.begin() + 1024, target.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

}  // namespace
}  // namespace nrflash::sim::test
