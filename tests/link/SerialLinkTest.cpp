// SPDX-License-Identifier: MIT
// The serial link on standalone Asio, without Qt: real pseudo-terminals
// (raw, or with a simulated chip on the far end), one io_context run by the
// test's own thread.
#include "serial/SerialLink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "serial/PortLockFile.h"
#include "sim/PtyLineRate.h"
#include "sim/PtyPeer.h"

namespace nrflash {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Messages : Notifier {
  std::vector<std::pair<std::string, std::string>> shown;
  void ShowMessage(const Text& text, const Text& caption) override { shown.emplace_back(text.str(), caption.str()); }
};

struct Receiver : LinkReceiver {
  Bytes bytes;
  int failures = 0;
  std::function<void()> onFailure;
  void LinkBytes(std::span<const std::uint8_t> received) override {
    bytes.insert(bytes.end(), received.begin(), received.end());
  }
  void LinkFailed() override {
    ++failures;
    if (onFailure) onFailure();
  }
};

// A pty whose far end the test reads and writes itself. A second handle on
// the slave keeps the line up while the link closes and reopens it.
struct RawLine {
  int master = -1, keep = -1;
  std::string path;
  RawLine() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
    keep = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  ~RawLine() {
    if (keep >= 0) close(keep);
    if (master >= 0) close(master);
  }
  Bytes ReadAll() const {
    Bytes got;
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    return got;
  }
  void Write(const Bytes& bytes) const { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void HangUp() {
    close(keep);
    keep = -1;
    close(master);
    master = -1;
  }
};

Bytes Counting(std::size_t n, std::uint8_t from = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(from + i);
  return b;
}

// Runs the loop until `done` or `limit`; true when done.
bool RunUntil(asio::io_context& io, const std::function<bool()>& done, Clock::duration limit = 5s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    io.restart();
    io.run_one_for(5ms);
  }
  return true;
}

void RunFor(asio::io_context& io, Clock::duration time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) {
    io.restart();
    io.run_one_for(end - Clock::now());
  }
}

struct LinkFixture : ::testing::Test {
  asio::io_context io;
  Messages messages;
  Receiver receiver;
  SerialLink link{io, messages};
  int closedCalls = 0;
  void SetUp() override {
    link.SetReceiver(&receiver);
    link.SetClosedHandler([this] { ++closedCalls; });
  }
};

// ---- opening ----------------------------------------------------------------

struct OpenFailureCase {
  const char* name;
  std::function<std::string(const std::string& dir)> port;  // made in a fresh folder
  std::function<std::string(const std::string& port)> detail;
  PortOpenFailure::Kind kind;
};

class OpenFailures : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailures, NameThePortAndTheReason) {
  const OpenFailureCase& c = GetParam();
  char dirTemplate[] = "/tmp/nrflash-link-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  const std::string port = c.port(dir);
  asio::io_context io;
  Messages messages;
  SerialLink link(io, messages);
  EXPECT_FALSE(link.Open(port, 1200));
  EXPECT_FALSE(link.IsOpen());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first, "串口打开失败\n" + c.detail(port));
  ASSERT_TRUE(link.LastOpenFailure());
  EXPECT_EQ(link.LastOpenFailure()->kind, c.kind);
  EXPECT_FALSE(link.OutputPending());
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailures,
    ::testing::Values(
        OpenFailureCase{"MissingBareName", [](const std::string&) { return std::string("ttyNRFLASH9"); },
                        [](const std::string&) { return std::string("/dev/ttyNRFLASH9: No such file or directory"); },
                        PortOpenFailure::Kind::Missing},
        OpenFailureCase{"DanglingPath", [](const std::string& d) { return d + "/gone/ttyUSB0"; },
                        [](const std::string& p) { return p + ": No such file or directory"; },
                        PortOpenFailure::Kind::Missing},
        OpenFailureCase{"Directory", [](const std::string& d) { return d; },
                        [](const std::string& p) { return p + ": Is a directory"; }, PortOpenFailure::Kind::NotSerial},
        OpenFailureCase{"PlainFile",
                        [](const std::string& d) {
                          std::ofstream(d + "/chip.bin") << "not a tty";
                          return d + "/chip.bin";
                        },
                        [](const std::string& p) { return p + ": 不是串口"; }, PortOpenFailure::Kind::NotSerial},
        OpenFailureCase{"DeviceButNoTty", [](const std::string&) { return std::string("/dev/null"); },
                        [](const std::string&) { return std::string("/dev/null: 不是串口（Inappropriate ioctl for device）"); },
                        PortOpenFailure::Kind::NotSerial}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkFixture, OpensEightNoneOneRawAtTheRateAskedAndNamesItsPaths) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 256000));  // a rate termios has no constant for
  EXPECT_TRUE(link.IsOpen());
  EXPECT_TRUE(link.Open(line.path, 1200));  // already open: true at once, nothing changes
  EXPECT_EQ(link.BaudRate(), 256000u);
  EXPECT_EQ(sim::PtyLineBaud(line.master), 256000u);
  termios t{};
  ASSERT_EQ(tcgetattr(line.keep, &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(0));
  EXPECT_EQ(link.PortPaths(), std::vector<std::string>{line.path});
  EXPECT_FALSE(link.LastOpenFailure());
  EXPECT_FALSE(link.LowLatency().note.empty());  // a pty has neither
  EXPECT_TRUE(messages.shown.empty());
}

// A symbolic link is remembered as named and as resolved.
TEST_F(LinkFixture, ASymbolicLinkIsRememberedWithItsDevice) {
  RawLine line;
  const std::string alias = "/tmp/nrflash-link-alias-" + std::to_string(getpid());
  ASSERT_EQ(symlink(line.path.c_str(), alias.c_str()), 0);
  ASSERT_TRUE(link.Open(alias, 9600));
  EXPECT_EQ(link.PortPaths(), (std::vector<std::string>{alias, line.path}));
  link.Close();
  ASSERT_TRUE(RunUntil(io, [&] { return closedCalls == 1; }));
  unlink(alias.c_str());
}

// ---- the lock ---------------------------------------------------------------

std::string LockFileOf(const std::string& path) { return PortLockFilePath(path); }

TEST_F(LinkFixture, TheLockKeepsASecondOpenOffUntilThePortIsClosed) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 1200));
  const std::string lock = LockFileOf(line.path);
  ASSERT_FALSE(lock.empty());
  std::ifstream in(lock);
  long pid = 0;
  in >> pid;
  EXPECT_EQ(pid, long(getpid()));

  Messages otherMessages;
  SerialLink other(io, otherMessages);
  EXPECT_FALSE(other.Open(line.path, 1200));
  ASSERT_EQ(otherMessages.shown.size(), 1u);
  EXPECT_EQ(otherMessages.shown[0].first, "串口打开失败\n" + line.path + ": 串口正被其他程序使用");
  EXPECT_EQ(other.LastOpenFailure()->kind, PortOpenFailure::Kind::InUse);

  link.Close();
  ASSERT_TRUE(RunUntil(io, [&] { return closedCalls == 1; }));
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_TRUE(other.Open(line.path, 1200));
  EXPECT_FALSE(other.LastOpenFailure());
}

// Lock files another program left: a live owner keeps the port, a dead
// one's file is taken over.
TEST_F(LinkFixture, AnotherProgramsLockFileCountsWhileItsOwnerLives) {
  RawLine line;
  const std::string lock = LockFileOf(line.path);
  ASSERT_FALSE(lock.empty());
  // A failing check must not leave a live-looking lock on a pty others get next.
  struct Remove {
    std::string file;
    ~Remove() { std::filesystem::remove(file); }
  } remove{lock};

  // minicom's layout: the pid alone, right-aligned. pid 1 always runs.
  std::ofstream(lock) << "         1\n";
  EXPECT_FALSE(link.Open(line.path, 1200));
  EXPECT_EQ(link.LastOpenFailure()->kind, PortOpenFailure::Kind::InUse);

  // A pid that has ended.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  std::ofstream(lock) << child << "\nnrflash\nhost\n";
  EXPECT_TRUE(link.Open(line.path, 1200));
  std::ifstream in(lock);
  long pid = 0;
  in >> pid;
  EXPECT_EQ(pid, long(getpid()));
  link.Close();
  ASSERT_TRUE(RunUntil(io, [&] { return closedCalls == 1; }));
  EXPECT_FALSE(std::filesystem::exists(lock));
}

// ---- sending and receiving --------------------------------------------------

TEST_F(LinkFixture, ReceivedBytesArriveInOrder) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 115200));
  Bytes sent;
  for (int chunk = 0; chunk < 40; ++chunk) {
    const Bytes part = Counting(97 + chunk * 13, static_cast<std::uint8_t>(chunk * 7));
    line.Write(part);
    sent.insert(sent.end(), part.begin(), part.end());
    RunFor(io, 1ms);
  }
  ASSERT_TRUE(RunUntil(io, [&] { return receiver.bytes.size() >= sent.size(); }));
  EXPECT_EQ(receiver.bytes, sent);
}

// A send first drops what came in unread (replies to an earlier request)
// and what the link had not written yet.
TEST_F(LinkFixture, SendingPurgesUnreadInputAndUnsentOutput) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 115200));
  line.Write({0xEE, 0xEE, 0xEE});  // arrives while the loop does not turn: unread
  link.Send(Counting(16, 0x10));   // not written yet when the next send comes
  link.Send(Counting(4, 0x40));
  line.Write({0x01, 0x02});  // the answer to the second request
  ASSERT_TRUE(RunUntil(io, [&] { return receiver.bytes.size() >= 2; }));
  RunFor(io, 20ms);
  EXPECT_EQ(receiver.bytes, (Bytes{0x01, 0x02}));
  EXPECT_EQ(line.ReadAll(), Counting(4, 0x40));
}

// A request repeated until answered keeps unread input: the answer to the
// one before may have arrived just as it goes out.
TEST_F(LinkFixture, SendingKeepingInputLeavesUnreadInput) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 115200));
  line.Write({0x4F, 0x4B});  // arrives while the loop does not turn: unread
  link.SendKeepingInput(Counting(3, 0xC1));
  line.Write({0x00});
  ASSERT_TRUE(RunUntil(io, [&] { return receiver.bytes.size() >= 3; }));
  EXPECT_EQ(receiver.bytes, (Bytes{0x4F, 0x4B, 0x00}));
  EXPECT_EQ(line.ReadAll(), Counting(3, 0xC1));
}

TEST_F(LinkFixture, OutputIsPendingForItsWireTime) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 1200));
  EXPECT_FALSE(link.OutputPending());
  const auto sentAt = Clock::now();
  link.Send(Counting(24));  // 200 ms at 1200 baud
  EXPECT_TRUE(link.OutputPending());
  // The pty hands everything over at once; the line would not.
  Bytes got;
  ASSERT_TRUE(RunUntil(io, [&] {
    const Bytes more = line.ReadAll();
    got.insert(got.end(), more.begin(), more.end());
    return got.size() == 24;
  }));
  if (Clock::now() - sentAt < 150ms) {
    EXPECT_TRUE(link.OutputPending());
  }
  ASSERT_TRUE(RunUntil(io, [&] { return !link.OutputPending(); }));
  EXPECT_GE(Clock::now() - sentAt, 200ms);
}

TEST_F(LinkFixture, SendingOnAClosedLinkTellsTheUserAndSetsTheFault) {
  link.Send(Counting(3));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first, kPortSendFailedMessage);
  EXPECT_TRUE(link.PortFault());
  EXPECT_TRUE(link.TakePortFault());
  EXPECT_FALSE(link.PortFault());
  // An open clears it too.
  link.Send(Counting(3));
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 1200));
  EXPECT_FALSE(link.PortFault());
}

// ---- closing ----------------------------------------------------------------

// A frame still leaving when the link closes: the link ends at once for its
// users and the loop keeps turning, but the port (whose close puts the tty's
// old rate back) stays until the frame's wire time has passed.
TEST_F(LinkFixture, ClosingLetsTheLastFrameLeaveWithoutBlocking) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 1200));
  const Bytes frame = Counting(30, 0x40);  // 250 ms at 1200 baud
  const auto sentAt = Clock::now();
  link.Send(frame);
  link.Close();
  EXPECT_LT(Clock::now() - sentAt, 100ms);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(link.Closing());
  line.Write({0x55});  // an answer after the close reaches nobody
  int ticks = 0;
  asio::steady_timer ticker(io);
  std::function<void()> tick = [&] {
    ticker.expires_after(10ms);
    ticker.async_wait([&](const asio::error_code& ec) {
      if (ec) return;
      ++ticks;
      tick();
    });
  };
  tick();
  ASSERT_TRUE(RunUntil(io, [&] { return closedCalls > 0; }));
  ticker.cancel();
  EXPECT_GE(Clock::now() - sentAt, 250ms) << "closed before the frame could have left";
  EXPECT_GT(ticks, 5);
  EXPECT_EQ(closedCalls, 1);
  EXPECT_FALSE(link.Closing());
  EXPECT_FALSE(link.OutputPending());
  EXPECT_EQ(line.ReadAll(), frame);
  EXPECT_TRUE(receiver.bytes.empty());
  EXPECT_EQ(receiver.failures, 0);
  EXPECT_TRUE(messages.shown.empty());
}

// Output the line does not take in time is given up: the port closes at
// the frame's wire time plus the margin at the latest.
TEST_F(LinkFixture, ClosingGivesUpOutputThatDoesNotLeaveInTime) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 921600));
  const Bytes block = Counting(200'000);  // about 2.2 s on the wire; the pty takes far less unread
  const auto sentAt = Clock::now();
  link.Send(block);
  RunFor(io, 20ms);
  link.Close();
  ASSERT_TRUE(RunUntil(io, [&] { return closedCalls > 0; }, 10s));
  const auto took = Clock::now() - sentAt;
  EXPECT_GE(took, 2100ms);
  EXPECT_LT(took, 2170ms + std::chrono::milliseconds(SerialLink::kCloseMarginMs) + 1s);
  EXPECT_LT(line.ReadAll().size(), block.size());
}

// Opening again while the last frame is leaving (a reopen at another rate)
// gives that frame up and closes the old port first.
TEST_F(LinkFixture, OpeningAgainWhileClosingClosesTheOldPortFirst) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 1200));
  link.Send(Counting(30));
  link.Close();
  ASSERT_TRUE(link.Closing());
  ASSERT_TRUE(link.Open(line.path, 9600));
  EXPECT_EQ(sim::PtyLineBaud(line.master), 9600u);
  EXPECT_EQ(closedCalls, 1);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_FALSE(link.Closing());
  EXPECT_EQ(link.BaudRate(), 9600u);
  line.Write({0x7E});
  ASSERT_TRUE(RunUntil(io, [&] { return !receiver.bytes.empty(); }));
  EXPECT_EQ(receiver.bytes, Bytes{0x7E});
}

// ---- failures ---------------------------------------------------------------

// The far side hangs up: reported once, with the driver message, and the
// port is closed at once.
TEST_F(LinkFixture, AHangUpEndsTheLinkPromptly) {
  sim::ChipSimOptions o;
  o.hangUp = sim::ParseHangUpPoint("handshake");
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(link.Open(peer->SlavePath(), 1200));
  Clock::time_point failedAt{};
  receiver.onFailure = [&] {
    failedAt = Clock::now();
    EXPECT_FALSE(link.IsOpen());  // closed before anyone hears of it
  };
  link.Send(Bytes{0xC1, 0x83, 0x07});
  ASSERT_TRUE(RunUntil(io, [&] { return receiver.failures > 0; }));
  // The peer marks its hang-up just after closing the line.
  ASSERT_TRUE(RunUntil(io, [&] { return peer->HungUp(); }, 1s));
  EXPECT_LT(failedAt - peer->HungUpAt(), 500ms);
  RunFor(io, 100ms);
  EXPECT_EQ(receiver.failures, 1);
  EXPECT_EQ(closedCalls, 1);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.Closing());
  EXPECT_FALSE(link.OutputPending());
  EXPECT_TRUE(link.PortFault());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first, kPortDriverFailedMessage);
  EXPECT_EQ(messages.shown[0].second, kPortDriverFailedCaption);
  // The line is gone: a send now is a send on a closed link.
  link.Send(Bytes{0x01});
  EXPECT_EQ(messages.shown.back().first, kPortSendFailedMessage);
}

// A hang-up while the last frame leaves only closes the port: the link had
// ended for its users already.
TEST_F(LinkFixture, AHangUpWhileClosingOnlyClosesThePort) {
  RawLine line;
  ASSERT_TRUE(link.Open(line.path, 1200));
  link.Send(Counting(60));  // 500 ms
  link.Close();
  RunFor(io, 20ms);
  line.HangUp();
  ASSERT_TRUE(RunUntil(io, [&] { return closedCalls > 0; }, 400ms));
  EXPECT_EQ(receiver.failures, 0);
  EXPECT_FALSE(link.PortFault());
  EXPECT_TRUE(messages.shown.empty());
}

// The link gone while its timer is due and its read is in flight: nothing
// is called afterwards.
TEST(SerialLinkLifetime, DestroyingTheLinkMidCloseCallsNothing) {
  asio::io_context io;
  Messages messages;
  Receiver receiver;
  RawLine line;
  int closed = 0;
  {
    SerialLink link(io, messages);
    link.SetReceiver(&receiver);
    link.SetClosedHandler([&] { ++closed; });
    ASSERT_TRUE(link.Open(line.path, 1200));
    link.Send(Counting(30));
    link.Close();
    line.Write({0x01});
    RunFor(io, 7ms);
  }
  RunFor(io, 50ms);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(receiver.bytes.empty());
  EXPECT_EQ(receiver.failures, 0);
  EXPECT_FALSE(std::filesystem::exists(LockFileOf(line.path)));
}

}  // namespace
}  // namespace nrflash
