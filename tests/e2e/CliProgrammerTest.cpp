// SPDX-License-Identifier: MIT
// nrflash-cli programmer download / monitor against the simulated
// programmer: in the CLI's own process (--simulate) and served on a socket.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "image/ImageLoader.h"
#include "sim/ProgrammerServer.h"
#include "tests/support/EventLines.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

// Runs the programmer commands in a child process, against a programmer simulated either inside
// that child or by a ProgrammerServer that the test holds on a socket. With the server a test can
// choose beforehand how the programmer misbehaves and read its State() afterwards, so both ends of
// a download are checked. The server has to listen before Cli() starts the child and stay alive
// until the child has ended. Results are judged by exit code, by the last log line or by the JSON
// events.
const std::string kCli = NRFLASH_CLI_PATH;
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";

// The callback receives the child's process id and its output while it runs; the tests use it to
// interrupt the child or unplug the server at a known point.
ProcessResult Cli(const std::vector<std::string>& args, int timeoutSec = 60,
                  std::function<void(pid_t, const std::string&)> whileRunning = nullptr) {
  std::vector<std::string> all{kCli};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(all, timeoutSec, std::move(whileRunning));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The last log line's message (after " HH:MM:SS"), before the summary line.
std::string LastLogLine(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    // A last line without a line break is kept too: substr() then runs to the end of the text and
    // the loop stops.
    lines.push_back(out.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A space and HH:MM:SS make nine characters, so a log line has its arrow at index 9. The size is
  // tested first because compare() throws when its start lies beyond the end. Searching from the
  // back skips a summary line, which has no arrow there.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->size() > 9 && it->compare(9, 3, "-->") == 0) return it->substr(9);
  return {};
}

// The process id and the name keep parallel test programs and the different tests on separate
// sockets.
std::string SocketPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("nrflash-e2e-" + std::to_string(getpid()) + "-" + name)).string();
}

TEST(CliProgrammer, DownloadToTheSimulatedProgrammer) {
  const ProcessResult r = Cli({"programmer", "download", kHex, "--model", "NR7QKM1014", "--simulate"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(LastLogLine(r.out), "--> 烧录成功!") << r.out;
  // These lines are checked for presence, not for order; only the closing line above has a fixed
  // place.
  for (const char* line : {"--> 升级开始", "--> 发送mcu型号", "--> 获取FlashID", "--> 设置长度", "--> 正在发送数据",
                           "--> 数据发送完成", "--> 获取校验码", "--> 校验成功"})
    EXPECT_TRUE(Has(r.out, line)) << line;

  // For scripts: every line, the blocks sent and the result as JSON
  // objects, one a line.
  const ProcessResult json =
      Cli({"programmer", "download", kHex, "--model", "NR7QKM1003", "--limit", "7", "--simulate", "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.out << json.err;
  const std::vector<test::Event> events = test::EventLines(json.out);
  // Stops the test here if there are too few events, since front() and back() below need them.
  ASSERT_GE(events.size(), 3u) << json.out;
  EXPECT_EQ(events.front()["event"], "start");
  // Compared with a number, so a limit written as the text "7" would fail.
  EXPECT_EQ(events.front()["limit"], 7);
  const std::vector<test::Event> logs = test::EventsOf(events, "log");
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back()["message"], "--> 烧录成功!");
  EXPECT_EQ(logs.back()["red"], false);
  const std::vector<test::Event> progress = test::EventsOf(events, "progress");
  ASSERT_FALSE(progress.empty()) << json.out;
  EXPECT_EQ(progress.back()["phase"], "download");
  // The last progress event must be a complete one, whatever the size of the blocks.
  EXPECT_EQ(progress.back()["done"], progress.back()["total"]);
  const test::Event& outcome = events.back();
  EXPECT_EQ(outcome["event"], "outcome");
  EXPECT_EQ(outcome["command"], "programmer download");
  EXPECT_EQ(outcome["outcome"], "stored");
  EXPECT_EQ(outcome["exit_code"], 0);
  EXPECT_EQ(outcome["limit"], 7);
  EXPECT_EQ(outcome["model"], "NR7QKM1003");
  // Tied to the example image: a changed blink.hex needs a new value here.
  EXPECT_EQ(outcome["checksum_hex"], "001FC9CA");
  EXPECT_FALSE(outcome.contains("result")) << outcome.dump();
  EXPECT_FALSE(outcome.contains("error")) << outcome.dump();
  EXPECT_FALSE(Has(json.out, "elapsed")) << json.out;
}

TEST(CliProgrammer, DownloadOverTheSocket) {
  const std::string path = SocketPath("download");
  auto server = sim::ProgrammerServer::Listen({}, path);
  ASSERT_NE(server, nullptr);
  const ProcessResult r =
      Cli({"programmer", "download", kHex, "--model", "NR7QKM1003", "--limit", "1000", "--programmer-socket", path});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Read after the child has exited, so the download is over when the state is examined.
  const sim::ProgrammerPeerState s = server->State();
  // The expected bytes come from calling the loader directly, so what arrived at the programmer is
  // compared with the loaded image, not with the text of the hex file.
  LoadResult image = LoadImageFile(kHex, 0x0417, WorkMode::Programmer);
  ASSERT_TRUE(image.Loaded());
  EXPECT_EQ(s.image, image.image->bytes);
  EXPECT_EQ(s.modelName, "NR7QKM1003");
  EXPECT_TRUE(s.limitOn);
  EXPECT_EQ(s.limit, 1000u);
  // The file name without folder and extension, filled up with zeros to eight bytes.
  EXPECT_EQ(s.fileTag, (FileTag{'b', 'l', 'i', 'n', 'k', 0, 0, 0}));
}

// Sets one kind of trouble per case and expects its own closing line. Nothing may count as stored
// after a failed download.
TEST(CliProgrammer, WhatGoesWrong) {
  struct Case {
    const char* what;
    // Changes default options in place, so a case names just the setting that differs.
    std::function<void(sim::ProgrammerSimOptions&)> set;
    int exitCode;
    const char* lastLine;
  };
  // A refusal, a wrong checksum and a missing answer end with 1, while a lost connection ends with
  // 3.
  const Case cases[] = {
      {"wrong checksum", [](auto& o) { o.wrongChecksum = true; }, 1, "--> 校验码错误，下载失败!"},
      {"model refused", [](auto& o) { o.refuseModel = true; }, 1, "--> 烧录器不支持该芯片型号!"},
      {"no answer to the length", [](auto& o) { o.silentAt = sim::ParseProgrammerStep("length"); }, 1,
       "--> 烧录器无应答!"},
      {"unplugged at block 30", [](auto& o) { o.unplugAt = sim::ParseProgrammerStep("block:30"); }, 3,
       "--> 烧录器断开连接，下载失败!"},
  };
  for (const Case& c : cases) {
    // One name serves all the cases, because each server is destroyed at the end of its pass,
    // before the next one listens.
    const std::string path = SocketPath("trouble");
    sim::ProgrammerSimOptions o;
    c.set(o);
    auto server = sim::ProgrammerServer::Listen(o, path);
    ASSERT_NE(server, nullptr);
    // The short reply timeout is there for the silent case, which has to wait it out before it can
    // fail.
    const ProcessResult r =
        Cli({"programmer", "download", kHex, "--model", "NR7QKM1003", "--socket", path, "--reply-timeout", "0.5"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.out << r.err;
    EXPECT_EQ(LastLogLine(r.out), c.lastLine) << c.what << r.out;
    EXPECT_FALSE(server->State().stored) << c.what;
  }

  // Nobody there.
  const ProcessResult none = Cli({"programmer", "download", kHex, "--model", "NR7QKM1003", "--socket", SocketPath("none")});
  // The same exit code as for unplugging in the middle of a download; the closing line tells the
  // two apart.
  EXPECT_EQ(none.exitCode, 3) << none.out << none.err;
  EXPECT_EQ(LastLogLine(none.out), "--> 未检测到烧录器， 请检查烧录器是否已连接电脑！");
}

TEST(CliProgrammer, FilesAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Both limits, 0 and 100000000, must be refused, while 7 and 1000 are accepted in the tests
  // above. --simulate together with --socket is a usage error as well, as the two name different
  // programmers.
  const Case cases[] = {
      {{"programmer", "download", "/nonexistent/fw.bin", "--model", "NR7QKM1003", "--simulate"}, 2},
      {{"programmer", "download", kHex, "--model", "NR7QKM9999", "--simulate"}, 64},
      {{"programmer", "download", kHex, "--model", "NR7QKM1003", "--limit", "0", "--simulate"}, 64},
      {{"programmer", "download", kHex, "--model", "NR7QKM1003", "--limit", "100000000", "--simulate"}, 64},
      {{"programmer", "download", kHex, "--model", "NR7QKM1003", "--simulate", "--socket", "/tmp/x"}, 64},
      {{"programmer"}, 64},
      {{"programmer", "monitor", "--seconds", "0"}, 64},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Cli(c.args);
    std::string joined;
    // These cases have no name, so the command line identifies a failing one.
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << joined << r.out << r.err;
  }
}

TEST(CliProgrammer, CtrlCCancels) {
  const std::string path = SocketPath("slow");
  sim::ProgrammerSimOptions o;
  // Slows the download down so that the signal arrives while blocks are still being sent.
  o.reportIntervalUs = 20000;  // about 3 s for the whole download
  auto server = sim::ProgrammerServer::Listen(o, path);
  ASSERT_NE(server, nullptr);
  bool sent = false;
  const ProcessResult r = Cli({"programmer", "download", kHex, "--model", "NR7QKM1003", "--socket", path}, 60,
                              [&](pid_t pid, const std::string& out) {
                                // Waiting for this line puts the interrupt after the start of the
                                // transfer. The flag limits it to one signal, as the line stays in
                                // the output.
                                if (!sent && Has(out, "--> 正在发送数据")) {
                                  kill(pid, SIGINT);
                                  sent = true;
                                }
                              });
  EXPECT_TRUE(sent);
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "--> 烧录成功!"));
  // Checks the programmer's side too: a cancelled download must not be left there as a stored one.
  EXPECT_FALSE(server->State().stored);
}

TEST(CliProgrammer, MonitorLogsTheBurnCycles) {
  const ProcessResult r = Cli({"programmer", "monitor", "--simulate", "--seconds", "3", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<test::Event> logs = test::EventsOf(test::EventLines(r.out), "log");
  // Message and colour must match in the same event, so a red line elsewhere cannot satisfy the
  // check for the error line.
  auto logged = [&](const std::string& message, bool red) {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const test::Event& e) { return e["message"] == message && e["red"] == red; });
  };
  EXPECT_TRUE(logged("--> 芯片1：开始同步", false)) << r.out;
  EXPECT_TRUE(logged("--> 芯片2：烧录完成", false)) << r.out;
  EXPECT_TRUE(logged("--> 芯片2：出错", true)) << r.out;

  // The programmer going away ends the monitor.
  const std::string path = SocketPath("monitor");
  sim::ProgrammerSimOptions o;
  o.preloaded = true;
  // Short intervals, so the awaited line for chip 2 comes soon.
  o.burnEveryMs = 200;
  o.burnStepMs = 10;
  auto server = sim::ProgrammerServer::Listen(o, path);
  ASSERT_NE(server, nullptr);
  bool unplugged = false;
  // No --seconds here: the run is meant to end because the programmer goes away, and the 60
  // seconds are just the limit for a hang.
  const ProcessResult gone = Cli({"programmer", "monitor", "--socket", path}, 60, [&](pid_t, const std::string& out) {
    if (!unplugged && Has(out, "--> 芯片2：烧录完成")) {
      // The server lives in the test process, so the callback can unplug it directly and has no
      // use for the child's process id.
      server->Unplug();
      unplugged = true;
    }
  });
  // Unlike the timed run above, which ends with 0, losing the programmer counts as a failure.
  EXPECT_EQ(gone.exitCode, 3) << gone.out << gone.err;
  EXPECT_EQ(LastLogLine(gone.out), "--> 烧录器断开连接...");
}

}  // namespace
}  // namespace nrflash
