// SPDX-License-Identifier: MIT
// nrflash-cli station against simulated sockets over real pseudo-terminals:
// the counts and the result log against what the chips went through, a
// hang-up on one port, Ctrl-C in the middle of a run, and the --json
// streams of station and program.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <thread>
#include <regex>
#include <sstream>

#include "image/ImageLoader.h"
#include "files/Sha256.h"
#include "image/ImageMath.h"
#include "sim/SimSockets.h"
#include "tests/support/JsonLines.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::JsonLines;
using test::ProcessResult;
using test::RunProcess;

const std::string kCli = NRFLASH_CLI_PATH;
const char* const kModel = "NR7QKM1014";
const bool kLoaderDirUnset = (unsetenv("NRFLASH_LOADER_DIR"), unsetenv("NO_COLOR"), true);

ChipCode Chip() { return FindChipByName(kModel)->code; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::temp_directory_path() / "nrflash-station-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    // 4 KB: 32 blocks, long enough for a hang-up in the middle.
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    image_ = dir_ + "/fw.bin";
    std::ofstream(image_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 4096);
    fileBytes_ = bytes;
    LoadResult r = LoadImageFile(image_, Chip(), WorkMode::Isp);
    ASSERT_TRUE(r.Loaded());
    flash_ = r.image->bytes;
    checksum_ = r.image->ImageChecksum;
    csv_ = dir_ + "/results.csv";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::shared_ptr<sim::ChipPool> Pool(std::vector<sim::ChipProfile> chips, bool wireTime = false) {
    sim::ChipSimOptions base;
    base.model = Chip();
    base.emulateWireTime = wireTime;
    return std::make_shared<sim::ChipPool>(base, std::move(chips));
  }
  static std::vector<sim::ChipProfile> Good(std::size_t n, std::uint32_t pauseMs = 50) {
    std::vector<sim::ChipProfile> chips(n);
    for (auto& c : chips) c.powerUpMs = pauseMs;
    return chips;
  }

  ProcessResult Run(const std::vector<std::string>& ports, std::vector<std::string> extra,
                    std::function<void(pid_t, const std::string&)> whileRunning = nullptr) {
    // A generous reply time: a chip answers its handshake only once, so a
    // reply that comes late on a loaded machine would leave a run waiting
    // for a chip that never comes.
    std::vector<std::string> args{kCli, "station", image_, "--model", kModel, "--log", csv_, "--reply-timeout", "5",
                                  "--retry-interval", "0.3"};
    for (const std::string& p : ports) {
      args.push_back("--port");
      args.push_back(p);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProcess(args, 120, std::move(whileRunning));
  }

  struct Row {
    std::string time, port, model, file, checksum, outcome, seconds, failure, serial, sha256, host, version;
  };
  std::vector<Row> Rows() const {
    std::ifstream in(csv_);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "time,port,model,file,checksum,outcome,seconds,failure,serial,sha256,host,version");
    std::vector<Row> rows;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string field;
      while (std::getline(ss, field, ',')) f.push_back(field);
      if (line.back() == ',') f.push_back("");
      EXPECT_EQ(f.size(), 12u) << line;
      f.resize(12);
      rows.push_back(Row{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]});
    }
    return rows;
  }

  // Passed and failed rows per port against the chips each socket held.
  void ExpectRowsMatchFates(const std::vector<Row>& rows, const sim::SimSockets& sockets) const {
    for (std::size_t s = 0; s < sockets.Ports().size(); ++s) {
      const std::string& port = sockets.Ports()[s];
      int holding = 0, other = 0;
      for (const sim::ChipFate& f : sockets.Pool()->Fates()) {
        if (f.socket != static_cast<int>(s)) continue;
        (f.flash == flash_ ? holding : other) += 1;
      }
      auto rowsOf = [&](const char* outcome) {
        return std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.port == port && r.outcome == outcome; });
      };
      EXPECT_EQ(rowsOf("passed"), holding) << port;
      EXPECT_EQ(rowsOf("failed") + rowsOf("cancelled"), other) << port;
    }
  }

  std::string dir_, image_, csv_;
  std::vector<std::uint8_t> fileBytes_;
  std::vector<std::uint8_t> flash_;
  std::uint32_t checksum_ = 0;
};

TEST_F(Station, ThreePortsCountAndLogWhatTheChipsWentThrough) {
  std::vector<sim::ChipProfile> chips = Good(9);
  chips[1].refuseBlock = 9;     // written again page-wise, passes
  chips[2].refuseErase = true;  // a bad chip; one of the first three, in a socket from the start
  auto sockets = sim::SimSockets::Start(Pool(chips), 3, 300);
  ASSERT_NE(sockets, nullptr);

  ProcessResult r = Run(sockets->Ports(), {"--count", "8"});
  EXPECT_EQ(r.exitCode, 1) << "a chip failed\n" << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "totals: passed 8, failed 1, cancelled 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "checksum " + ChecksumDigits(checksum_))) << r.out;
  sockets->Stop();

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 9u);
  ExpectRowsMatchFates(rows, *sockets);
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const Row& row : rows) {
    EXPECT_TRUE(std::regex_match(row.time, iso)) << row.time;
    EXPECT_EQ(row.model, kModel);
    EXPECT_EQ(row.file, image_);
    EXPECT_EQ(row.checksum, ChecksumDigits(checksum_));
    EXPECT_GT(std::stod(row.seconds), 0.0);
    EXPECT_EQ(row.failure.empty(), row.outcome == "passed") << row.outcome << " " << row.failure;
    EXPECT_EQ(row.serial, "");  // no serial numbers asked for
    EXPECT_EQ(row.sha256, Sha256Hex(fileBytes_));
    EXPECT_FALSE(row.host.empty());
    EXPECT_EQ(row.version, NRFLASH_VERSION);
    if (row.outcome == "failed") {
      EXPECT_EQ(row.failure, "擦除Flash失败!");
    }
  }
  // The refused block was rewritten on the chip, and that chip passed.
  const auto fates = sockets->Pool()->Fates();
  const auto refused = std::find_if(fates.begin(), fates.end(), [](const auto& f) { return f.profile.refuseBlock.has_value(); });
  ASSERT_NE(refused, fates.end());
  EXPECT_EQ(refused->counters.pageErases, 1u);
  EXPECT_EQ(refused->flash, flash_);

  // A second run appends to the same log, without a second header.
  auto more = sim::SimSockets::Start(Pool(Good(1)), 1, 300);
  ASSERT_NE(more, nullptr);
  const ProcessResult one = Run(more->Ports(), {"--count", "1"});
  EXPECT_EQ(one.exitCode, 0) << one.out << one.err;
  EXPECT_TRUE(Has(one.out, ", 1 port, until 1 chip passed")) << one.out;
  EXPECT_EQ(Rows().size(), 10u);
}

TEST_F(Station, HangUpFailsThatChipAndOnlyThatPortRecovers) {
  std::vector<sim::ChipProfile> hanging = Good(3);
  hanging[0].hangUp = sim::HangUpPoint{sim::HangUpPoint::Step::Block, 5};
  auto lone = sim::SimSockets::Start(Pool(hanging), 1, 300);
  auto others = sim::SimSockets::Start(Pool(Good(4)), 2, 300);
  ASSERT_NE(lone, nullptr);
  ASSERT_NE(others, nullptr);
  const std::string port = lone->Ports()[0];
  std::vector<std::string> ports{port, others->Ports()[0], others->Ports()[1]};

  ProcessResult r = Run(ports, {"--count", "6"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "totals: passed 6, failed 1, cancelled 0")) << r.out;
  lone->Stop();
  others->Stop();
  EXPECT_EQ(lone->Replugs(), 1);

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 7u);
  ExpectRowsMatchFates(rows, *lone);
  ExpectRowsMatchFates(rows, *others);
  // That port's first chip failed, the two after it passed.
  std::vector<std::string> onThatPort;
  for (const Row& row : rows)
    if (row.port == port) onThatPort.push_back(row.outcome);
  EXPECT_EQ(onThatPort, (std::vector<std::string>{"failed", "passed", "passed"}));
  // The others never saw a failure.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const Row& row) { return row.port != port && row.outcome != "passed"; }), 0);
  EXPECT_TRUE(lone->Pool()->Fates()[0].hungUp);
}

TEST_F(Station, CtrlCCancelsEveryPortAndTheTotalsMatchTheLog) {
  auto sockets = sim::SimSockets::Start(Pool(Good(60, 100), /*wireTime=*/true), 3, 300);
  ASSERT_NE(sockets, nullptr);
  bool sent = false;
  ProcessResult r = Run(sockets->Ports(), {}, [&](pid_t pid, const std::string& out) {
    if (!sent && Has(out, " chip 4 ")) {
      kill(pid, SIGINT);
      sent = true;
    }
  });
  ASSERT_TRUE(sent) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  // The end commands are on the line when the tool exits; the simulated
  // chips read at the line's pace, so give them the time to take them in.
  const auto ended = [&] {
    const auto fates = sockets->Pool()->Fates();
    return std::all_of(fates.begin(), fates.end(),
                       [](const sim::ChipFate& f) { return f.counters.erases == 0 || f.counters.sessionsEnded > 0; });
  };
  for (int i = 0; i < 100 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sockets->Stop();

  const std::vector<Row> rows = Rows();
  std::map<std::string, int> count;
  for (const Row& row : rows) ++count[row.outcome];
  EXPECT_TRUE(Has(r.out, "stopped by the user; totals: passed " + std::to_string(count["passed"]) + ", failed " +
                             std::to_string(count["failed"]) + ", cancelled " + std::to_string(count["cancelled"])))
      << r.out;
  EXPECT_GE(count["passed"], 4);
  EXPECT_EQ(count["failed"], 0);
  // No chip passed without holding the image, and every chip that holds it
  // has its passed row on its port, except perhaps the one in the socket
  // when the cancel came: its last answer may still have been on the line.
  const auto fates = sockets->Pool()->Fates();
  for (std::size_t s = 0; s < sockets->Ports().size(); ++s) {
    const auto holding = std::count_if(fates.begin(), fates.end(), [&](const sim::ChipFate& f) {
      return f.socket == static_cast<int>(s) && f.flash == flash_;
    });
    const auto passed = std::count_if(rows.begin(), rows.end(), [&](const Row& row) {
      return row.port == sockets->Ports()[s] && row.outcome == "passed";
    });
    EXPECT_LE(passed, holding) << "socket " << s;
    EXPECT_LE(holding - passed, 1) << "socket " << s;
  }
  EXPECT_LE(rows.size(), fates.size());
  // No chip was left in the middle of its write: the cancel ended each
  // session with the end command.
  for (const sim::ChipFate& f : fates) {
    if (f.counters.erases > 0) {
      EXPECT_EQ(f.counters.sessionsEnded, 1u) << "chip " << f.number;
    }
  }
}

TEST_F(Station, JsonEvents) {
  auto sockets = sim::SimSockets::Start(Pool(Good(3)), 2, 300);
  ASSERT_NE(sockets, nullptr);
  ProcessResult r = Run({sockets->Ports()[0], sockets->Ports()[1]}, {"--count", "3", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<QJsonObject> events = JsonLines(r.out);
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events.front()["event"].toString(), "start");
  EXPECT_EQ(events.front()["checksum_hex"].toString().toStdString(), ChecksumDigits(checksum_));
  EXPECT_EQ(events.front()["ports"].toArray().size(), 2);
  int chips = 0;
  std::map<std::string, int> imageEnds;  // per port: image phases seen to their last block
  for (const QJsonObject& e : events) {
    if (e["event"].toString() == "progress") {
      // Each port's progress names the port and its phase.
      const std::string port = e["port"].toString().toStdString();
      EXPECT_TRUE(port == sockets->Ports()[0] || port == sockets->Ports()[1]) << port;
      EXPECT_LE(e["done"].toInt(), e["total"].toInt());
      if (e["phase"].toString() == "image" && e["done"].toInt() == 32) ++imageEnds[port];
    }
    if (e["event"].toString() == "chip") {
      ++chips;
      EXPECT_EQ(e["chip"].toInt(), chips);
      EXPECT_EQ(e["outcome"].toString(), "passed");
      EXPECT_GT(e["seconds"].toDouble(), 0.0);
      EXPECT_EQ(e["checksum_hex"].toString().toStdString(), ChecksumDigits(checksum_));
    }
  }
  EXPECT_EQ(chips, 3);
  EXPECT_EQ(imageEnds[sockets->Ports()[0]] + imageEnds[sockets->Ports()[1]], 3);
  const QJsonObject& outcome = events.back();
  EXPECT_EQ(outcome["event"].toString(), "outcome");
  EXPECT_EQ(outcome["passed"].toInt(), 3);
  EXPECT_EQ(outcome["failed"].toInt(), 0);
  EXPECT_EQ(outcome["exit_code"].toInt(-1), 0);
  EXPECT_EQ(Rows().size(), 3u);
}

// A port that cannot be opened at the start (a typo, a directory, a node
// that is no tty) ends the station with exit code 3 and the reason, beside
// a port that works, instead of being retried for ever.
TEST_F(Station, APortThatCannotBeOpenedAtTheStartEndsTheStation) {
  struct Case {
    std::string port, path, reason;
    bool json;
  };
  const Case cases[] = {
      {"ttyNRFLASH9", "/dev/ttyNRFLASH9", "No such file or directory", false},
      {dir_ + "/no-such-port", dir_ + "/no-such-port", "No such file or directory", true},
      {dir_, dir_, "Is a directory", false},
      {"/dev/null", "/dev/null", "不是串口（Inappropriate ioctl for device）", true},
  };
  for (const Case& c : cases) {
    auto sockets = sim::SimSockets::Start(Pool(Good(50)), 1, 300);
    ASSERT_NE(sockets, nullptr);
    std::vector<std::string> extra;
    if (c.json) extra.push_back("--json");
    ProcessResult r = Run({sockets->Ports()[0], c.port}, extra);
    EXPECT_FALSE(r.timedOut) << c.port;
    EXPECT_EQ(r.exitCode, 3) << c.port << "\n" << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "nrflash-cli: " + c.port + ": 串口打开失败: " + c.path + ": " + c.reason)) << r.err;
    if (c.json) {
      const std::vector<QJsonObject> events = JsonLines(r.out);
      ASSERT_FALSE(events.empty());
      bool stopped = false;
      for (const QJsonObject& e : events) {
        if (e["event"].toString() != "port" || e["port"].toString().toStdString() != c.port) continue;
        EXPECT_NE(e["state"].toString(), "retrying");
        if (e["state"].toString() == "stopped") {
          stopped = true;
          EXPECT_TRUE(Has(e["detail"].toString().toStdString(), c.path + ": " + c.reason)) << e["detail"].toString().toStdString();
        }
      }
      EXPECT_TRUE(stopped) << r.out;
      EXPECT_EQ(events.back()["outcome"].toString(), "port-error");
      EXPECT_EQ(events.back()["exit_code"].toInt(-1), 3);
    } else {
      EXPECT_FALSE(Has(r.out, "trying again")) << r.out;
      EXPECT_TRUE(Has(r.out, "exit code 3")) << r.out;
    }
    sockets->Stop();
  }
}

TEST_F(Station, SimulatedChipsArriveAndAreAllAccountedFor) {
  ProcessResult r = RunProcess({kCli, "station", image_, "--model", kModel, "--simulate", "6", "--sim-ports", "2",
                                "--sim-refuse", "0.5", "--sim-fail", "0", "--sim-pause", "20-200", "--sim-seed", "3"},
                               120);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "simulated chips: 6 of 6 had their turn; with the image: 6, without: 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "totals: passed 6, failed 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "sim-1 chip ") && Has(r.out, "sim-2 chip ")) << r.out;
}

TEST_F(Station, UsageAndFileErrors) {
  EXPECT_EQ(RunProcess({kCli, "station", image_, "--model", kModel}, 30).exitCode, 64);
  EXPECT_EQ(RunProcess({kCli, "station", image_, "--model", kModel, "--port", "/dev/null", "--simulate", "2"}, 30).exitCode, 64);
  EXPECT_EQ(RunProcess({kCli, "station", image_, "--model", kModel, "--port", "a", "--port", "a"}, 30).exitCode, 64);
  EXPECT_EQ(RunProcess({kCli, "station", dir_ + "/missing.bin", "--model", kModel, "--port", "a"}, 30).exitCode, 2);
  EXPECT_EQ(RunProcess({kCli, "station", image_, "--model", kModel, "--port", "a", "--log", dir_ + "/no/dir.csv"}, 30)
                .exitCode,
            2);
  // A log with other columns is not added to.
  const std::string old = dir_ + "/old.csv";
  std::ofstream(old) << "time,port,model,file,checksum,outcome,seconds,failure\n";
  const ProcessResult columns =
      RunProcess({kCli, "station", image_, "--model", kModel, "--port", "a", "--log", old}, 30);
  EXPECT_EQ(columns.exitCode, 2);
  EXPECT_TRUE(Has(columns.err, "cannot write " + old + ": it has other columns")) << columns.err;
  // A FILE after a --port is the file, not a second port: the station gets
  // as far as opening the port.
  const ProcessResult after = RunProcess({kCli, "station", "--model", kModel, "--port", "/dev/null", image_}, 30);
  EXPECT_EQ(after.exitCode, 3) << after.err;
  EXPECT_TRUE(Has(after.err, "/dev/null: 串口打开失败")) << after.err;
}

// program --json: every line parses on its own; the last is the outcome.
TEST_F(Station, ProgramJsonStreamParsesLineByLine) {
  sim::ChipSimOptions o;
  o.model = Chip();
  o.refuseBlock = 3;
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_NE(peer, nullptr);
  ProcessResult r = RunProcess({kCli, "program", image_, "--model", kModel, "--port", peer->SlavePath(), "--json"}, 60);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<QJsonObject> events = JsonLines(r.out);
  ASSERT_GE(events.size(), 10u);
  EXPECT_EQ(events.front()["event"].toString(), "start");
  EXPECT_EQ(events.front()["command"].toString(), "program");
  std::vector<std::string> messages;
  int imageDone = -1;
  for (const QJsonObject& e : events) {
    if (e["event"].toString() == "log") messages.push_back(e["message"].toString().toStdString());
    // The image's 32 blocks, from their first to their last; the refused
    // block written again does not move them back.
    if (e["event"].toString() == "progress" && e["phase"].toString() == "image") {
      EXPECT_EQ(e["total"].toInt(), 32);
      if (imageDone < 0) {
        EXPECT_EQ(e["done"].toInt(), 0);
      }
      EXPECT_GT(e["done"].toInt(), imageDone);
      imageDone = e["done"].toInt();
    }
  }
  EXPECT_EQ(imageDone, 32);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "--> 发生错误，正重写..."), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "--> 写目标芯片完成！"), messages.end());
  const QJsonObject& outcome = events.back();
  EXPECT_EQ(outcome["event"].toString(), "outcome");
  EXPECT_EQ(outcome["outcome"].toString(), "written");
  EXPECT_EQ(outcome["exit_code"].toInt(-1), 0);
  EXPECT_EQ(peer->Flash(), flash_);
}

}  // namespace
}  // namespace nrflash
