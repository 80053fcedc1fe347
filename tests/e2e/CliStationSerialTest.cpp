// SPDX-License-Identifier: MIT
// nrflash-cli station --serial against simulated sockets: every chip gets
// its own number, traced in the result log; what is refused before the
// first chip; and a station killed (SIGKILL) at random moments and started
// again, chip after chip, never gives a number twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "files/Sha256.h"
#include "image/ImageLoader.h"
#include "image/ImageMath.h"
#include "isp/SerialCounterState.h"
#include "isp/SerialNumbers.h"
#include "sim/SimSockets.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

const std::string kCli = NRFLASH_CLI_PATH;
const char* const kModel = "NR7QKM1014";
const bool kEnvironmentUnset = (unsetenv("NRFLASH_LOADER_DIR"), unsetenv("NO_COLOR"), true);
constexpr std::uint32_t kSerialAt = 0x1000;  // past the file's 2 KB, in blank flash

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream text(Read(path));
  std::string line;
  std::getline(text, line);  // the header
  while (std::getline(text, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (!line.empty() && line.back() == ',') f.push_back("");
    rows.push_back(f);
  }
  return rows;
}

class StationSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::temp_directory_path() / "nrflash-serial-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    // 2 KB of data; the serial number goes past it, into blank flash.
    std::vector<std::uint8_t> bytes(2048);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    image_ = dir_ + "/fw.bin";
    std::ofstream(image_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 2048);
    fileBytes_ = bytes;
    LoadResult r = LoadImageFile(image_, FindChipByName(kModel)->code, WorkMode::Isp);
    ASSERT_TRUE(r.Loaded());
    flash_ = r.image->bytes;
    csv_ = dir_ + "/results.csv";
    state_ = dir_ + "/serial.state";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::shared_ptr<sim::ChipPool> Pool(std::size_t n, std::uint32_t pauseMs = 50) {
    sim::ChipSimOptions base;
    base.model = FindChipByName(kModel)->code;
    std::vector<sim::ChipProfile> chips(n);
    for (auto& c : chips) c.powerUpMs = pauseMs;
    return std::make_shared<sim::ChipPool>(base, std::move(chips));
  }

  std::vector<std::string> Args(const std::vector<std::string>& ports, std::vector<std::string> extra) const {
    std::vector<std::string> args{kCli, "station", image_, "--model", kModel, "--log", csv_, "--reply-timeout", "5",
                                  "--retry-interval", "0.3", "--serial-state", state_};
    for (const std::string& p : ports) args.insert(args.end(), {"--port", p});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The chip holds the image everywhere but at the serial number.
  bool HoldsImage(const std::vector<std::uint8_t>& flash, int width) const {
    if (flash.size() != flash_.size()) return false;
    for (std::size_t i = 0; i < flash.size(); ++i) {
      if (i >= kSerialAt && i < kSerialAt + static_cast<std::size_t>(width)) continue;
      if (flash[i] != flash_[i]) return false;
    }
    return true;
  }

  std::string dir_, image_, csv_, state_;
  std::vector<std::uint8_t> fileBytes_, flash_;
};

// Two ports share one counter: six chips, six numbers in a row, each in its
// chip's flash (big-endian here) and in its row with the chip's own checksum.
// A second run goes on from the counter.
TEST_F(StationSerial, EveryChipGetsItsOwnNumberAndItsRowSaysWhich) {
  auto sockets = sim::SimSockets::Start(Pool(6), 2, 300);
  ASSERT_NE(sockets, nullptr);
  ProcessResult r = RunProcess(Args(sockets->Ports(), {"--count", "6", "--serial", "0x1000", "--serial-format", "be",
                                                       "--serial-width", "4", "--serial-start", "100"}),
                               120);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.err, "serial counter " + state_ + " made; the first serial number is 100")) << r.err;
  EXPECT_TRUE(Has(r.out, "serial numbers given: 100 to 105")) << r.out;
  sockets->Stop();

  std::map<std::uint64_t, std::vector<std::uint8_t>> flashOf;  // serial -> the chip's flash
  for (const sim::ChipFate& f : sockets->Pool()->Fates()) {
    ASSERT_TRUE(HoldsImage(f.flash, 4)) << "chip " << f.number;
    const std::uint64_t serial = std::uint64_t{f.flash[kSerialAt]} << 24 | f.flash[kSerialAt + 1] << 16 |
                                 f.flash[kSerialAt + 2] << 8 | f.flash[kSerialAt + 3];
    EXPECT_TRUE(flashOf.emplace(serial, f.flash).second) << serial << " twice";
  }
  ASSERT_EQ(flashOf.size(), 6u);
  EXPECT_EQ(flashOf.begin()->first, 100u);
  EXPECT_EQ(flashOf.rbegin()->first, 105u);

  const auto rows = CsvRows(csv_);
  ASSERT_EQ(rows.size(), 6u);
  const std::string sha = Sha256Hex(fileBytes_);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[5], "passed");
    const std::uint64_t serial = std::stoull(row[8]);
    ASSERT_TRUE(flashOf.count(serial)) << serial;
    EXPECT_EQ(row[4], ChecksumDigits(SumChecksum(flashOf[serial]))) << "the chip's own checksum";
    EXPECT_EQ(row[9], sha);
  }
  EXPECT_EQ(ParseSerialCounter(Read(state_)), 106u);

  auto more = sim::SimSockets::Start(Pool(1), 1, 300);
  ASSERT_NE(more, nullptr);
  ProcessResult again = RunProcess(Args(more->Ports(), {"--count", "1", "--serial", "4096", "--serial-format", "be",
                                                        "--serial-start", "1"}),
                                   120);
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_TRUE(Has(again.out, "serial numbers given: 106 to 106")) << again.out;
  EXPECT_FALSE(Has(again.err, "made")) << again.err;
}

// Refused before any chip, with the reason; the counter file is left alone.
TEST_F(StationSerial, WhatIsRefusedBeforeTheFirstChip) {
  std::ofstream(dir_ + "/damaged.state") << "next=5\n";
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {"outside the flash", {"--serial", "0x7FFE", "--serial-width", "4"}, 2, "does not lie inside the model's flash"},
      {"over the file's data", {"--serial", "0x10"}, 2, "(0x0010 is not blank); --serial-overwrite writes over it"},
      {"more chips than numbers", {"--serial", "0x1000", "--serial-width", "1", "--serial-start", "250", "--count", "7"},
       2, "do not fit 1 byte as le for 7 chips (the largest is 255)"},
      {"bcd has 2 digits a byte", {"--serial", "0x1000", "--serial-width", "1", "--serial-format", "bcd",
                                   "--serial-start", "95", "--count", "6"}, 2, "(the largest is 99)"},
      {"a damaged counter", {"--serial", "0x1000", "--serial-state", dir_ + "/damaged.state"}, 2,
       dir_ + "/damaged.state is damaged"},
      {"a detail without --serial", {"--serial-width", "2"}, 64, "need --serial ADDRESS"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{kCli, "station", image_, "--model", kModel, "--port", dir_ + "/no-port"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    if (std::find(args.begin(), args.end(), "--serial-state") == args.end())
      args.insert(args.end(), {"--serial-state", state_ + "-" + std::to_string(&c - cases)});
    ProcessResult r = RunProcess(args, 30);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << c.what << "\n" << r.err;
  }
  EXPECT_EQ(Read(dir_ + "/damaged.state"), "next=5\n");
  // The overwrite asked for: that one gets as far as the port.
  ProcessResult over = RunProcess({kCli, "station", image_, "--model", kModel, "--port", dir_ + "/no-port", "--serial",
                                   "0x10", "--serial-overwrite", "--serial-state", state_},
                                  30);
  EXPECT_EQ(over.exitCode, 3) << over.err;
}

// The counter cannot be written in the middle of the run (its folder is
// gone): the chip that answered then is not written, its row says why, and
// the station stops with exit code 2.
TEST_F(StationSerial, ACounterThatCannotBeStoredStopsTheStationAndTheChipIsNotWritten) {
  const std::string folder = dir_ + "/counter";
  std::filesystem::create_directories(folder);
  const std::string state = folder + "/serial.state";
  auto sockets = sim::SimSockets::Start(Pool(3, 400), 1, 300);
  ASSERT_NE(sockets, nullptr);
  std::vector<std::string> args = Args(sockets->Ports(), {"--serial", "0x1000", "--serial-state", state});
  args.erase(std::find(args.begin(), args.end(), state_) - 1, std::find(args.begin(), args.end(), state_) + 1);
  bool removed = false;
  ProcessResult r = RunProcess(args, 60, [&](pid_t, const std::string& out) {
    if (!removed && Has(out, "chip 1 passed")) {
      std::filesystem::remove_all(folder);
      removed = true;
    }
  });
  sockets->Stop();
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "cannot write the serial counter " + state)) << r.out;
  const auto rows = CsvRows(csv_);
  ASSERT_EQ(rows.size(), 2u) << Read(csv_);
  EXPECT_EQ(rows[0][5], "passed");
  EXPECT_EQ(rows[0][8], "1");
  EXPECT_EQ(rows[1][5], "failed");
  EXPECT_EQ(rows[1][8], "");
  EXPECT_TRUE(Has(rows[1][7], "cannot write the serial counter")) << rows[1][7];
  // The second chip got no image block.
  const auto fates = sockets->Pool()->Fates();
  ASSERT_GE(fates.size(), 2u);
  EXPECT_EQ(fates[1].counters.blocksWritten, 0u);
}

// A station killed with SIGKILL at random moments over many chips on three
// ports and started again each time: no number goes to two chips, no row
// names a number twice, and the counter is past every number given.
TEST_F(StationSerial, KilledAtRandomMomentsItNeverGivesANumberTwice) {
  constexpr std::size_t kChips = 24;
  auto sockets = sim::SimSockets::Start(Pool(kChips, 20), 3, 100);
  ASSERT_NE(sockets, nullptr);
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  std::uniform_int_distribution<int> lifetime(20, 900);
  int runs = 0, killed = 0;
  while (sockets->Pool()->Outstanding() > 0 && runs < 200) {
    ++runs;
    // Counted from the ports' start, so a slow start-up (a sanitizer's)
    // does not eat the run.
    const int killAfterMs = lifetime(random);
    std::optional<std::chrono::steady_clock::time_point> started;
    bool sent = false;
    ProcessResult r = RunProcess(Args(sockets->Ports(), {"--serial", "0x1000", "--serial-width", "2"}), 60,
                                 [&](pid_t pid, const std::string& out) {
                                   if (!started && Has(out, ": waiting for a chip"))
                                     started = std::chrono::steady_clock::now();
                                   if (!sent && started &&
                                       std::chrono::steady_clock::now() - *started >
                                           std::chrono::milliseconds(killAfterMs)) {
                                     kill(pid, SIGKILL);
                                     sent = true;
                                   }
                                 });
    if (sent) ++killed;
    ASSERT_TRUE(sent || r.exitCode != 0) << r.out << r.err;
    // A chip left under way by the kill goes when its line falls idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The last chips' lines fall idle, and those chips leave their sockets.
  for (int i = 0; i < 100 && sockets->Pool()->Fates().size() < kChips; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sockets->Stop();
  std::printf("%d runs, %d killed; %zu chips\n", runs, killed, sockets->Pool()->Fates().size());

  // Every number found in a chip's flash is there once.
  std::set<std::uint64_t> inFlash;
  int written = 0;
  for (const sim::ChipFate& f : sockets->Pool()->Fates()) {
    const std::uint8_t lo = f.flash[kSerialAt], hi = f.flash[kSerialAt + 1];
    if (lo == 0xFF && hi == 0xFF) continue;  // never got as far as that block
    const std::uint64_t serial = lo | hi << 8;
    EXPECT_TRUE(inFlash.insert(serial).second) << "serial " << serial << " in two chips";
    if (HoldsImage(f.flash, 2)) ++written;
  }
  EXPECT_GT(written, 0);
  // No number in two rows; the counter is past all of them.
  std::set<std::uint64_t> inRows;
  for (const auto& row : CsvRows(csv_)) {
    ASSERT_EQ(row.size(), 12u);
    if (row[8].empty()) continue;
    const std::uint64_t serial = std::stoull(row[8]);
    EXPECT_TRUE(inRows.insert(serial).second) << "serial " << serial << " in two rows";
    if (row[5] == "passed") {
      EXPECT_TRUE(inFlash.count(serial)) << "a passed chip without its number: " << serial;
    }
  }
  const std::optional<std::uint64_t> next = ParseSerialCounter(Read(state_));
  ASSERT_TRUE(next.has_value()) << Read(state_);
  for (const std::set<std::uint64_t>* given : {&inFlash, &inRows}) {
    if (!given->empty()) {
      EXPECT_GT(*next, *given->rbegin());
    }
  }
}

}  // namespace
}  // namespace nrflash
