// SPDX-License-Identifier: MIT
// The ISP engine's Asio host, without Qt: the serial link and steady timers
// on one io_context run by the test's own thread, a simulated chip on a
// pseudo-terminal.
#include "isp/AsioIspHost.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <random>
#include <vector>

#include "core/ChipCatalog.h"
#include "image/ImageLoader.h"
#include "isp/LoaderImage.h"
#include "sim/PtyPeer.h"

namespace nrflash {
namespace {

struct Messages : Notifier {
  std::vector<std::string> shown;
  void ShowMessage(const Text& text, const Text&) override { shown.push_back(text.str()); }
};

struct Lines : LogSink {
  std::vector<LogEntry> lines;
  void AppendLine(const LogEntry& entry) override { lines.push_back(entry); }
};

struct Seen {
  std::vector<IspResult> ended;
  std::vector<bool> busy;
  int answered = 0;
  int lastProgress = -1;
  int progressHigh = 0;
};

IspJob JobFor(const ChipModel& model, const std::string& port) {
  std::vector<std::uint8_t> file(4 * 1024);
  std::mt19937 random(7);
  for (auto& b : file) b = static_cast<std::uint8_t>(random());
  const LoadResult loaded = BuildImageFromRaw(file, model.code, WorkMode::Isp);
  IspJob job;
  job.port = port;
  job.image = loaded.image;
  job.ImageChecksum = loaded.image->ImageChecksum;
  job.modelWord = model.IspModelWord;
  const auto loader = LoaderImage(ChipSeriesOf(model.code));
  job.loader.assign(loader.begin(), loader.end());
  return job;
}

// Runs `io` until the host ended its operation and the link let go of the
// port, or the time is up.
void RunUntilEnded(asio::io_context& io, const Seen& run, const SerialLink& link, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && (run.ended.empty() || link.Closing())) {
    io.run_for(std::chrono::milliseconds(20));
    io.restart();
  }
  // Anything still posted (a second end would show here).
  io.run_for(std::chrono::milliseconds(100));
}

void Watch(AsioIspHost& host, Seen& run) {
  host.events().operationEnded = [&run](const IspResult& r) { run.ended.push_back(r); };
  host.events().busyChanged = [&run](bool busy) { run.busy.push_back(busy); };
  host.events().chipAnswered = [&run](bool) { ++run.answered; };
  host.events().progressRange = [&run](int, int high) { run.progressHigh = high; };
  host.events().progress = [&run](int position) { run.lastProgress = position; };
}

TEST(AsioIspHost, ProgramsASimulatedChip) {
  const ChipModel& model = *FindChipByName("NR7QKM1014");
  sim::ChipSimOptions o;
  o.model = model.code;
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_TRUE(peer);
  asio::io_context io;
  Messages messages;
  Lines lines;
  SerialLink link(io, messages);
  AsioIspHost host(io, link, lines);
  EXPECT_EQ(link.Receiver(), &host);
  Seen run;
  Watch(host, run);
  const IspJob job = JobFor(model, peer->SlavePath());
  asio::post(io, [&] { host.engine().StartIspProgram(job); });
  RunUntilEnded(io, run, link, std::chrono::seconds(60));

  ASSERT_EQ(run.ended.size(), 1u);
  EXPECT_EQ(run.ended[0].outcome, IspOutcome::Written) << run.ended[0].failure.str();
  EXPECT_EQ(run.answered, 1);
  ASSERT_FALSE(run.busy.empty());
  EXPECT_TRUE(run.busy.front());
  EXPECT_FALSE(run.busy.back());
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(lines.lines.empty());
  peer->Stop();
  EXPECT_EQ(peer->Flash(), job.image->bytes);
}

// A line that goes away under the operation, at each of its stages, ends it
// once as a lost link, from the loop and not from inside the engine's send.
TEST(AsioIspHost, AHangUpEndsTheOperationOnceAsALostLink) {
  const ChipModel& model = *FindChipByName("NR7QKM1014");
  for (const char* point : {"handshake", "loader", "block:2"}) {
    SCOPED_TRACE(point);
    sim::ChipSimOptions o;
    o.model = model.code;
    o.hangUp = sim::ParseHangUpPoint(point);
    ASSERT_TRUE(o.hangUp);
    auto peer = sim::PtyPeer::StartChip(o);
    ASSERT_TRUE(peer);
    asio::io_context io;
    Messages messages;
    Lines lines;
    SerialLink link(io, messages);
    AsioIspHost host(io, link, lines);
    Seen run;
    Watch(host, run);
    const IspJob job = JobFor(model, peer->SlavePath());
    asio::post(io, [&] { host.engine().StartIspProgram(job); });
    RunUntilEnded(io, run, link, std::chrono::seconds(60));
    ASSERT_EQ(run.ended.size(), 1u);
    EXPECT_EQ(run.ended[0].outcome, IspOutcome::LinkLost);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(run.busy.empty() || run.busy.back());
    EXPECT_FALSE(messages.shown.empty());  // the driver's message
    peer->Stop();
  }
}

// A port that does not exist: nothing is sent, the operation ends at once.
TEST(AsioIspHost, APortThatWillNotOpenEndsTheOperation) {
  const ChipModel& model = *FindChipByName("NR7QKM1014");
  asio::io_context io;
  Messages messages;
  Lines lines;
  SerialLink link(io, messages);
  AsioIspHost host(io, link, lines);
  Seen run;
  Watch(host, run);
  const IspJob job = JobFor(model, "/dev/nrflash-no-such-port");
  asio::post(io, [&] { host.engine().StartIspProgram(job); });
  RunUntilEnded(io, run, link, std::chrono::seconds(10));
  ASSERT_EQ(run.ended.size(), 1u);
  EXPECT_EQ(run.ended[0].outcome, IspOutcome::LinkNotOpened);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find(kPortOpenFailedMessage), std::string::npos);
}

// Gone before the failure it was told of reached the loop: nothing runs.
TEST(AsioIspHost, APostedLinkFailureOutlivingTheHostDoesNothing) {
  asio::io_context io;
  Messages messages;
  Lines lines;
  SerialLink link(io, messages);
  {
    AsioIspHost host(io, link, lines);
    host.LinkFailed();
  }
  EXPECT_EQ(link.Receiver(), nullptr);
  EXPECT_NO_FATAL_FAILURE(io.run_for(std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace nrflash
