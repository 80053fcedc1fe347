// SPDX-License-Identifier: MIT
// The programmer's links and reader thread for real: socket datagrams, the
// reader posting to a plain event loop on the test thread, whole downloads
// against the simulated programmer on a socket and in process, and what
// happens when the programmer goes away. No Qt, so ThreadSanitizer sees
// every thread involved.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/ChipCatalog.h"
#include "image/ImageMath.h"
#include "programmer/FdHidLink.h"
#include "programmer/HidapiBackend.h"
#include "programmer/ProgrammerEngine.h"
#include "programmer/ProgrammerReader.h"
#include "programmer/SocketBackend.h"
#include "sim/ProgrammerServer.h"
#include "sim/SimulatedProgrammer.h"

namespace nrflash {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

std::string SocketPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("nrflash-test-") + std::to_string(getpid()) + "-" + name))
      .string();
}

// What a reader posted, in order.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Bytes> reports;
  int failures = 0;
  int writeFailures = 0;

  ProgrammerReader::Callbacks Callbacks() {
    return {[this](Bytes r) {
              std::lock_guard lock(mutex);
              reports.push_back(std::move(r));
              cv.notify_all();
            },
            [this] {
              std::lock_guard lock(mutex);
              ++failures;
              cv.notify_all();
            },
            [this] {
              std::lock_guard lock(mutex);
              ++writeFailures;
              cv.notify_all();
            }};
  }
  // Waits (at most 5 s) until `done` holds under the lock.
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return done(); });
  }
};

TEST(ProgrammerLink, SocketDatagramsBothWays) {
  const std::string path = SocketPath("datagrams");
  EXPECT_FALSE(SocketBackend(path).FindProgrammer().search.found);  // nobody listens yet

  auto server = sim::ProgrammerServer::Listen({}, path);
  ASSERT_NE(server, nullptr);
  OpenedProgrammer opened = SocketBackend(path).FindProgrammer();
  ASSERT_TRUE(opened.search.found);
  ASSERT_TRUE(opened.link->Write(ReportStart()));
  Bytes reply;
  HidReadStatus status = HidReadStatus::Timeout;
  for (int i = 0; i < 100 && status == HidReadStatus::Timeout; ++i) status = opened.link->Read(reply, 50);
  ASSERT_EQ(status, HidReadStatus::Report);
  ASSERT_EQ(reply.size(), 65u);
  EXPECT_EQ(reply[0], 0x00);
  EXPECT_EQ(reply[1], kReplyStart);

  // The programmer closing its end is a failed read.
  server->Unplug();
  status = HidReadStatus::Timeout;
  for (int i = 0; i < 100 && status == HidReadStatus::Timeout; ++i) status = opened.link->Read(reply, 50);
  EXPECT_EQ(status, HidReadStatus::Failed);
  server->Stop();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProgrammerLink, ReportsAreCutOrReadShort) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  FdHidLink link(fds[0], FdHidLink::Framing::Datagram);
  const Bytes big(400, 0x42), small{0x00, 0x85, 0x01};
  ASSERT_EQ(send(fds[1], big.data(), big.size(), 0), 400);
  ASSERT_EQ(send(fds[1], small.data(), small.size(), 0), 3);
  Bytes r;
  ASSERT_EQ(link.Read(r, 1000), HidReadStatus::Report);
  EXPECT_EQ(r.size(), kInReportSize);
  ASSERT_EQ(link.Read(r, 1000), HidReadStatus::Report);
  EXPECT_EQ(r, small);
  EXPECT_EQ(link.Read(r, 10), HidReadStatus::Timeout);
  close(fds[1]);
  EXPECT_EQ(link.Read(r, 1000), HidReadStatus::Failed);
  EXPECT_FALSE(link.Write(ReportStart()));
}

TEST(ProgrammerLink, ReaderPostsInOrderAndStops) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  auto link = std::make_shared<FdHidLink>(fds[0], FdHidLink::Framing::Datagram);
  Mailbox box;
  auto reader = std::make_unique<ProgrammerReader>(link, box.Callbacks(), 20);
  for (std::uint8_t i = 0; i < 50; ++i) {
    const Bytes r{0x00, 0x00, i};
    ASSERT_EQ(send(fds[1], r.data(), r.size(), 0), 3);
  }
  ASSERT_TRUE(box.WaitFor([&] { return box.reports.size() == 50; }));
  for (std::uint8_t i = 0; i < 50; ++i) EXPECT_EQ(box.reports[i][2], i);

  // Stopped, it ends within its read timeout and posts nothing more.
  reader->RequestStop();
  for (int i = 0; i < 500 && reader->Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(reader->Running());
  const Bytes late{0x00, 0x00, 0x99};
  send(fds[1], late.data(), late.size(), 0);
  reader.reset();
  EXPECT_EQ(box.reports.size(), 50u);
  EXPECT_EQ(box.failures, 0);
  close(fds[1]);
}

TEST(ProgrammerLink, ReaderEndsOnAFailedRead) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  auto link = std::make_shared<FdHidLink>(fds[0], FdHidLink::Framing::Datagram);
  Mailbox box;
  ProgrammerReader reader(link, box.Callbacks(), 20);
  close(fds[1]);  // unplugged
  ASSERT_TRUE(box.WaitFor([&] { return box.failures == 1; }));
  EXPECT_FALSE(reader.Running());
}

TEST(ProgrammerLink, NoUsbProgrammerHere) {
  HidapiBackend usb;
  const OpenedProgrammer opened = usb.FindProgrammer();
  if (opened.search.found) GTEST_SKIP() << "a programmer is plugged in";
  EXPECT_EQ(opened.link, nullptr);
}

// A plain event loop on the test thread runs the engine; the reader thread
// posts to it. This is the window's arrangement without Qt.
class LoopHost : public ProgrammerHost {
 public:
  explicit LoopHost(ProgrammerBackend& backend) : backend_(backend), engine(*this, {.replyTimeoutMs = 3000}) {}
  ~LoopHost() override { reader_.reset(); }

  ProgrammerSearch FindProgrammer() override {
    if (link_ && reader_ && reader_->Running()) return {true, 0};
    reader_.reset();
    OpenedProgrammer o = backend_.FindProgrammer();
    link_ = o.link;
    return o.search;
  }
  // As the window's host: the link's thread writes, this only hands over.
  bool SendOutReport(const OutReport& r) override {
    if (!link_) return false;
    StartReader();
    if (!reader_->Running()) return false;
    reader_->Send(r);
    ++sendsHandedOver;
    std::lock_guard lock(box_.mutex);
    if (box_.writeFailures > 0) ++sendsAfterAFailure;
    return true;
  }
  void StartReader() override {
    if (reader_ && reader_->Running()) return;
    reader_ = std::make_unique<ProgrammerReader>(link_, box_.Callbacks(), 20);
    ++readerStarts;
  }
  void StartTimer(ProgrammerTimer t, int ms) override { timers_[t] = Clock::now() + std::chrono::milliseconds(ms); }
  void StopTimer(ProgrammerTimer t) override { timers_.erase(t); }
  void Log(LogColour colour, const Text& m) override {
    lines.emplace_back(m.str());
    if (colour == LogColour::Red) red.emplace_back(m.str());
  }
  void ClearLog() override { lines.clear(); }
  void ShowMessage(const Text&) override {}
  void SetProgressRange(int, int) override {}
  void SetProgress(int) override {}
  void ShowDownloading(bool) override {}
  void OperationEnded(const ProgrammerResult& r) override { outcomes.push_back(r.outcome); }

  // Runs until `done` or 20 s passed.
  template <typename Pred>
  void RunUntil(Pred done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < end) {
      Bytes report;
      bool failed = false, got = false, writeFailed = false;
      {
        std::unique_lock lock(box_.mutex);
        auto until = Clock::now() + std::chrono::milliseconds(5);
        for (auto& [id, due] : timers_) until = std::min(until, due);
        box_.cv.wait_until(lock, until, [&] {
          return !box_.reports.empty() || box_.failures > 0 || box_.writeFailures > writeFailuresSeen_;
        });
        if (!box_.reports.empty()) {
          report = std::move(box_.reports.front());
          box_.reports.pop_front();
          got = true;
        } else if (box_.failures > 0) {
          box_.failures = 0;
          failed = true;
        } else if (box_.writeFailures > writeFailuresSeen_) {
          writeFailuresSeen_ = box_.writeFailures;
          writeFailed = true;
        }
        // A turn of the loop while a handed-over report is still on its way.
        if (sendsHandedOver > 0 && box_.writeFailures == 0 && !got) ++turnsWhileWriting;
      }
      if (got) engine.OnInputReport(report);
      if (failed) engine.OnLinkFailed();
      if (writeFailed) {
        reader_.reset();  // it ended; the link is dead
        link_.reset();
        engine.OnWriteFailed();
      }
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second > Clock::now()) continue;
        const ProgrammerTimer id = it->first;
        timers_.erase(it);
        engine.OnTimer(id);
        break;
      }
    }
  }

  std::vector<std::string> lines, red;
  std::vector<ProgrammerOutcome> outcomes;
  int readerStarts = 0;
  int sendsHandedOver = 0;
  int sendsAfterAFailure = 0;
  int turnsWhileWriting = 0;

 private:
  int writeFailuresSeen_ = 0;
  ProgrammerBackend& backend_;
  std::shared_ptr<HidLink> link_;
  std::unique_ptr<ProgrammerReader> reader_;
  Mailbox box_;
  std::map<ProgrammerTimer, Clock::time_point> timers_;

 public:
  ProgrammerEngine engine;
};

ProgrammerJob Job() {
  const ChipModel& m = *FindChipByName("NR7QKM1010");
  auto image = std::make_shared<FirmwareImage>();
  image->bytes.resize(FlashCapacityOf(m.code));
  for (std::size_t i = 0; i < image->bytes.size(); ++i) image->bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  image->ImageChecksum = SumChecksum(image->bytes);
  ProgrammerJob job;
  job.image = image;
  job.modelWord = m.ProgrammerModelWord;
  job.modelName = std::string(m.DisplayName);
  return job;
}

TEST(ProgrammerLink, DownloadsOverTheSocketAndInProcess) {
  const std::string path = SocketPath("download");
  sim::ProgrammerSimOptions o;
  o.burnStepMs = 10;
  auto server = sim::ProgrammerServer::Listen(o, path);
  ASSERT_NE(server, nullptr);
  SocketBackend socket(path);
  sim::SimulatedProgrammer inProcess;
  ASSERT_TRUE(inProcess.Start(o));
  for (auto [backend, programmer] : {std::pair<ProgrammerBackend*, sim::ProgrammerServer*>{&socket, server.get()},
                                     {&inProcess, inProcess.Server()}}) {
    LoopHost host(*backend);
    const ProgrammerJob job = Job();
    host.engine.StartProgrammerDownload(job);
    host.RunUntil([&] { return !host.outcomes.empty(); });
    ASSERT_EQ(host.outcomes, std::vector{ProgrammerOutcome::Stored}) << (host.red.empty() ? "" : host.red.back());
    EXPECT_EQ(programmer->State().image, job.image->bytes);
    EXPECT_EQ(programmer->State().modelName, "NR7QKM1010");

    // A second download keeps the running reader.
    host.outcomes.clear();
    host.engine.StartProgrammerDownload(job);
    host.RunUntil([&] { return !host.outcomes.empty(); });
    EXPECT_EQ(host.outcomes, std::vector{ProgrammerOutcome::Stored});
    EXPECT_EQ(host.readerStarts, 1);

    // Burn progress comes in through the same reader while idle.
    programmer->TriggerBurnCycle();
    host.RunUntil([&] { return host.lines.size() == 10; });
    EXPECT_EQ(host.lines.back(), "--> 芯片2：烧录完成");
  }
}

TEST(ProgrammerLink, UnpluggedMidDownload) {
  const std::string path = SocketPath("unplug");
  sim::ProgrammerSimOptions o;
  o.unplugAt = sim::ParseProgrammerStep("block:100");
  auto server = sim::ProgrammerServer::Listen(o, path);
  ASSERT_NE(server, nullptr);
  SocketBackend socket(path);
  LoopHost host(socket);
  host.engine.StartProgrammerDownload(Job());
  host.RunUntil([&] { return !host.outcomes.empty(); });
  EXPECT_EQ(host.outcomes, std::vector{ProgrammerOutcome::LinkLost});
  EXPECT_EQ(host.red, std::vector<std::string>{"--> 烧录器断开连接，下载失败!"});
  EXPECT_FALSE(server->State().stored);

  // Plugged in again, the next download starts a new reader and succeeds.
  host.outcomes.clear();
  host.engine.StartProgrammerDownload(Job());
  host.RunUntil([&] { return !host.outcomes.empty(); });
  EXPECT_EQ(host.outcomes, std::vector{ProgrammerOutcome::Stored});
  EXPECT_EQ(host.readerStarts, 2);
}

// A programmer that takes no more reports (its receive queue is full): the
// write waits on the link's thread until the link gives up on it, while the
// thread that runs the engine only handed the report over and keeps turning.
// The failed write still ends the download at once, as a failure.
TEST(ProgrammerLink, AStalledWriteNeverHoldsTheEnginesThread) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  const Bytes filler(kOutReportSize, 0);
  while (send(fds[0], filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
  }
  struct Fixed : ProgrammerBackend {
    std::shared_ptr<HidLink> link;
    OpenedProgrammer FindProgrammer() override { return {{true, 0}, std::exchange(link, nullptr)}; }
  } backend;
  backend.link = std::make_shared<FdHidLink>(fds[0], FdHidLink::Framing::Datagram);
  LoopHost host(backend);
  host.engine.StartProgrammerDownload(Job());
  host.RunUntil([&] { return !host.outcomes.empty(); });
  EXPECT_EQ(host.sendsHandedOver, 1);     // the start report was taken, not refused on the spot
  EXPECT_EQ(host.sendsAfterAFailure, 0);  // ... and taken before its write had failed
  EXPECT_GT(host.turnsWhileWriting, 0);   // the loop kept turning while the write waited
  EXPECT_EQ(host.outcomes, std::vector{ProgrammerOutcome::LinkLost});
  EXPECT_EQ(host.red, std::vector<std::string>{"--> 初始化失败!"});
  close(fds[1]);
}

// Send wakes a read that is waiting: a report handed over goes out long
// before the read's own timeout would have ended.
TEST(ProgrammerLink, SendWakesAWaitingRead) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  auto link = std::make_shared<FdHidLink>(fds[0], FdHidLink::Framing::Datagram);
  Mailbox box;
  ProgrammerReader reader(link, box.Callbacks(), 60 * 60 * 1000);  // reads wait an hour
  std::this_thread::sleep_for(std::chrono::milliseconds(20));       // let it get into its read
  for (std::uint8_t i = 0; i < 5; ++i) {
    OutReport r = ReportStart();
    r[3] = i;
    reader.Send(r);
    Bytes got(kOutReportSize + 1);
    pollfd pfd{fds[1], POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 10000), 1) << "report " << int(i) << " was not written";
    ASSERT_EQ(recv(fds[1], got.data(), got.size(), 0), static_cast<ssize_t>(kOutReportSize));
    EXPECT_EQ(got[3], i);
  }
  EXPECT_EQ(reader.Pending(), 0u);
  std::lock_guard lock(box.mutex);
  EXPECT_EQ(box.writeFailures, 0);
  close(fds[1]);
}

}  // namespace
}  // namespace nrflash
