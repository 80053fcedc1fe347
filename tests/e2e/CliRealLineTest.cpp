// SPDX-License-Identifier: MIT
// nrflash-cli against simulated peers that behave like a real line: bytes
// that take the line's time in both directions, a target powered late, and a
// peer that hangs up in the middle of an operation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "image/ImageLoader.h"
#include "sim/PtyPeer.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

const std::string kCli = NRFLASH_CLI_PATH;
const std::string kSim = NRFLASH_SIM_PATH;
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string LastLine(const std::string& out, const std::string& prefix) {
  const auto at = out.rfind(prefix);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The target gets power 4 s after the tool starts its handshake at 1200
// baud. The tool must not queue handshake requests faster than the line
// carries them, or the baud request waits behind the backlog and the reply
// timeout (1 s here) runs out although the chip answered. The simulator does
// the same with --power-late 60000 for a manual run.
TEST(CliRealLine, AChipPoweredLateIsProgrammedAt1200Baud) {
  const ChipModel& model = *FindChipByName("NR7QKM1003");
  sim::ChipSimOptions o;
  o.model = model.code;
  o.emulateWireTime = true;  // and line pace, which comes with it
  o.powerLateMs = 4000;
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_NE(peer, nullptr);
  ProcessResult r = RunProcess({kCli, "program", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath(),
                                "--reply-timeout", "1"},
                               60);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  LoadResult image = LoadImageFile(kHex, model.code, WorkMode::Isp);
  ASSERT_TRUE(image.Loaded());
  EXPECT_EQ(peer->Flash(), image.image->bytes);
  const sim::SimCounters c = peer->Counters();
  EXPECT_GT(c.bytesUnpowered, 300u) << "the tool kept asking while the chip had no power";
  // Before the baud request stand only the requests sent while the answer
  // crossed the line and was read (one or two; a few more on a machine slow
  // to react), not the seconds of backlog a 4 s wait would otherwise leave.
  EXPECT_LE(c.bytesBeforeFirstFrame, 30u);
  std::printf("late power: %llu request bytes stood before the baud request\n",
              static_cast<unsigned long long>(c.bytesBeforeFirstFrame));
}

// nrflash-sim behind a USB-serial adapter with the default FTDI latency
// timer (16 ms): every reply comes late, the first bytes of the long baud-test
// pattern in packets of 62, and the chip still ends with the image.
TEST(CliRealLine, ProgramsThroughAnAdapterWith16MsLatency) {
  std::string dir = (std::filesystem::temp_directory_path() / "nrflash-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string link = dir + "/chip";
  const std::string flashOut = dir + "/flash.bin";
  std::atomic<pid_t> simPid{0};
  ProcessResult sim;
  std::thread simThread([&] {
    sim = RunProcess({kSim, "chip", "--model", "NR7QKM1010", "--link", link, "--wire-time", "--adapter-latency", "16",
                      "--flash-out", flashOut, "--stats"},
                     120, [&](pid_t pid, const std::string&) { simPid = pid; });
  });
  for (int i = 0; i < 100 && access(link.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ProcessResult r = RunProcess({kCli, "program", kHex, "--model", "NR7QKM1010", "--port", link, "--baud", "115200"}, 60);
  if (const pid_t pid = simPid; pid > 0) kill(pid, SIGTERM);  // never kill(0, ...): that is our own group
  simThread.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "--> 结束升级")) << r.out;
  std::ifstream in(flashOut, std::ios::binary);
  const std::vector<std::uint8_t> flash((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadResult image = LoadImageFile(kHex, FindChipByName("NR7QKM1010")->code, WorkMode::Isp);
  ASSERT_TRUE(image.Loaded());
  EXPECT_EQ(flash, image.image->bytes);
  // The replies were held: at least the handshake answer, the grant and
  // one block's acknowledgement, each for most of 16 ms.
  const auto at = sim.err.find("\"adapter_hold_seconds\": ");
  ASSERT_NE(at, std::string::npos) << sim.err;
  EXPECT_GT(std::stod(sim.err.substr(at + 24)), 0.04) << sim.err;
  std::filesystem::remove_all(dir);
}

// A peer that hangs up (closes its side of the pty) while the tool waits for
// it, at every step of the ISP operations: the operation ends at once with
// the fault's message and the red stop, and the CLI exits 3.
TEST(CliRealLine, AHangUpEndsTheOperationAtOnceInEveryStep) {
  struct Row {
    const char* what;
    bool box;
    const char* command;
    const char* point;
  };
  const Row rows[] = {
      {"chip: handshake wait", false, "program", "handshake"},
      {"chip: baud grant", false, "program", "grant"},
      {"chip: baud test", false, "program", "baud-test"},
      {"chip: model check", false, "program", "model"},
      {"chip: loader", false, "program", "loader"},
      {"chip: erase", false, "program", "erase"},
      {"chip: a block", false, "program", "block:1"},
      {"box: baud grant", true, "program", "grant"},
      {"box: a block", true, "program", "block:0"},
      {"box: its reports while writing the target", true, "program", "reports"},
      {"box: its reports while verifying the target", true, "verify", "reports"},
  };
  const ChipModel& model = *FindChipByName("NR7QKM1003");
  double slowest = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<sim::PtyPeer> peer;
    if (row.box) {
      sim::DownloaderSimOptions o;
      o.targetModel = model.code;
      o.hangUp = sim::ParseHangUpPoint(row.point);
      peer = sim::PtyPeer::StartDownloader(o);
    } else {
      sim::ChipSimOptions o;
      o.model = model.code;
      o.hangUp = sim::ParseHangUpPoint(row.point);
      peer = sim::PtyPeer::StartChip(o);
    }
    ASSERT_NE(peer, nullptr);
    // The default reply timeout (5 s): an operation that only ends by it is too late.
    ProcessResult r = RunProcess({kCli, row.command, kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath()}, 30);
    const auto exited = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer->HungUp());
    const double seconds = std::chrono::duration<double>(exited - peer->HungUpAt()).count();
    slowest = std::max(slowest, seconds);
    std::printf("%-45s exit %d, %.3f s after the hang-up\n", row.what, r.exitCode, seconds);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "串口驱动出现问题，请拔插串口...")) << r.err;
    EXPECT_TRUE(Has(r.out, "--> 停止升级!")) << r.out;
    EXPECT_FALSE(Has(r.out, "--> 芯片无应答，超时!")) << r.out;
    EXPECT_FALSE(r.timedOut);
    // "Promptly", with room for a busy machine.
    EXPECT_LT(seconds, 3.0) << LastLine(r.out, "elapsed");
  }
  std::printf("slowest: %.3f s from hang-up to exit\n", slowest);
}

}  // namespace
}  // namespace nrflash
