// SPDX-License-Identifier: MIT
// nrflash-cli.exe under Wine against the simulated chip, downloader box,
// station sockets and touch board, each on a pseudo-terminal that the Wine
// prefix sees as a COM port (a link in its dosdevices folder, as Wine maps
// its serial ports). Run by scripts/test-windows.sh, which sets
// NRFLASH_WINE, NRFLASH_CLI_EXE and WINEPREFIX and keeps a wineserver up.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/Sha256.h"
#include "image/ImageLoader.h"
#include "sim/PtyPeer.h"
#include "sim/SimSockets.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

const char* const kModel = "NR7QKM1014";
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ChipCode Chip() { return FindChipByName(kModel)->code; }

std::vector<std::uint8_t> Image() {
  LoadResult r = LoadImageFile(kHex, Chip(), WorkMode::Isp);
  return r.Loaded() ? r.image->bytes : std::vector<std::uint8_t>{};
}

// A Linux path as Wine's Z: drive shows it. (CLI11 on Windows would take a
// word starting with / for an option.)
std::string WindowsPath(const std::filesystem::path& path) {
  std::string p = path.string();
  std::replace(p.begin(), p.end(), '/', '\\');
  return "Z:" + p;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// COMn of the Wine prefix, mapped to a device for as long as it lives.
class ComPort {
 public:
  ComPort(int number, const std::string& device)
      : name_("COM" + std::to_string(number)),
        link_(std::filesystem::path(Env("WINEPREFIX")) / "dosdevices" / ("com" + std::to_string(number))) {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    std::filesystem::create_symlink(device, link_);
  }
  ~ComPort() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
  }
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::filesystem::path link_;
};

class WineCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(Env("NRFLASH_WINE").empty()) << "NRFLASH_WINE: the wine program to run nrflash-cli.exe with";
    ASSERT_TRUE(std::filesystem::exists(Env("NRFLASH_CLI_EXE"))) << "NRFLASH_CLI_EXE: " << Env("NRFLASH_CLI_EXE");
    ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::path(Env("WINEPREFIX")) / "dosdevices"))
        << "WINEPREFIX: a made Wine prefix, " << Env("WINEPREFIX");
  }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nrflash-wine-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static ProcessResult Cli(std::vector<std::string> args, int timeoutSec = 120) {
    args.insert(args.begin(), {Env("NRFLASH_WINE"), Env("NRFLASH_CLI_EXE")});
    return RunProcess(args, timeoutSec);
  }

  std::filesystem::path dir_;
};

// The chip on COM12: Windows opens ports above COM9 only as \\.\COM12.
TEST_F(WineCli, ProgramsTheChipOnAPortAboveCom9) {
  sim::ChipSimOptions o;
  o.model = Chip();
  o.emulateWireTime = true;  // and line pace
  auto chip = sim::PtyPeer::StartChip(o);
  ASSERT_NE(chip, nullptr);
  ComPort port(12, chip->SlavePath());
  ProcessResult r = Cli({"program", WindowsPath(kHex), "--model", kModel, "--port", port.Name()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "--> 已连接目标芯片！")) << r.out;
  EXPECT_TRUE(Has(r.out, "--> 写目标芯片完成！")) << r.out;
  EXPECT_EQ(chip->Flash(), Image());
}

// The box is handed the image at 460800 baud and writes its target; a
// verify then compares the target's checksum with the file's.
TEST_F(WineCli, ProgramsAndVerifiesThroughTheDownloaderBox) {
  sim::DownloaderSimOptions o;
  o.targetModel = Chip();
  o.emulateWireTime = true;
  auto box = sim::PtyPeer::StartDownloader(o);
  ASSERT_NE(box, nullptr);
  ComPort port(3, box->SlavePath());
  ProcessResult program = Cli({"program", WindowsPath(kHex), "--model", kModel, "--port", port.Name(), "--json"});
  EXPECT_EQ(program.exitCode, 0) << program.out << program.err;
  EXPECT_TRUE(Has(program.out, "--> 已连接到下载器！")) << program.out;
  EXPECT_EQ(box->Flash(), Image());

  ProcessResult verify = Cli({"verify", WindowsPath(kHex), "--model", kModel, "--port", port.Name()});
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_TRUE(Has(verify.out, "--> 目标文件校验码和芯片程序校验码一致，校验成功！")) << verify.out;
}

// Two sockets on COM13 and COM14, a chip each: both written, both logged,
// each with its own serial number from the counter file.
TEST_F(WineCli, AStationOverTwoPorts) {
  sim::ChipSimOptions base;
  base.model = Chip();
  std::vector<sim::ChipProfile> chips(2);
  for (auto& c : chips) c.powerUpMs = 50;
  auto sockets = sim::SimSockets::Start(std::make_shared<sim::ChipPool>(base, chips), 2, 300);
  ASSERT_NE(sockets, nullptr);
  ComPort first(13, sockets->Ports()[0]);
  ComPort second(14, sockets->Ports()[1]);
  const auto csv = dir_ / "results.csv";
  const auto state = dir_ / "serial.state";
  ProcessResult r = Cli({"station", WindowsPath(kHex), "--model", kModel, "--port", first.Name(), "--port",
                         second.Name(), "--count", "2", "--log", WindowsPath(csv), "--reply-timeout", "5",
                         "--serial", "0x1000", "--serial-width", "2", "--serial-start", "7", "--serial-state",
                         WindowsPath(state)});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "serial numbers given: 7 to 8")) << r.out;
  EXPECT_TRUE(Has(ReadText(state), "\nnext=9\n")) << ReadText(state);
  const std::vector<sim::ChipFate> fates = sockets->Pool()->Fates();
  ASSERT_EQ(fates.size(), 2u);
  std::vector<int> serials;
  for (const sim::ChipFate& f : fates) {
    std::vector<std::uint8_t> withoutSerial = f.flash;
    serials.push_back(withoutSerial[0x1000] | withoutSerial[0x1001] << 8);
    withoutSerial[0x1000] = withoutSerial[0x1001] = 0xFF;
    EXPECT_EQ(withoutSerial, Image()) << "chip " << f.number;
  }
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<int>{7, 8}));
  const std::string rows = ReadText(csv);
  EXPECT_TRUE(rows.starts_with("time,port,model,file,checksum,outcome,seconds,failure,serial,sha256,host,version\n"))
      << rows;
  for (const ComPort* p : {&first, &second}) EXPECT_TRUE(Has(rows, "," + p->Name() + "," + kModel + ",")) << rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
  // The file's SHA-256 as Windows' CNG made it.
  std::ifstream file(kHex, std::ios::binary);
  const std::vector<std::uint8_t> fileBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(Has(rows, "," + Sha256Hex(fileBytes) + ",")) << rows;
  std::size_t passed = 0;
  for (std::size_t at = rows.find(",passed,"); at != std::string::npos; at = rows.find(",passed,", at + 1)) ++passed;
  EXPECT_EQ(passed, 2u) << rows;
}

// Connects to the touch board, sets a threshold, exports the thresholds.
TEST_F(WineCli, TouchConnectsAndExportsThresholds) {
  sim::TouchSimOptions o;
  o.emulateWireTime = true;
  auto board = sim::PtyPeer::StartTouchBoard(o);
  ASSERT_NE(board, nullptr);
  ComPort port(4, board->SlavePath());
  const auto exported = dir_ / "thresholds.txt";
  ProcessResult r = Cli({"touch", "--port", port.Name(), "--seconds", "2", "--threshold", "TP5=300", "--export",
                         WindowsPath(exported)});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "-->已连接目标芯片,正在读取数据...")) << r.out;
  EXPECT_TRUE(Has(r.out, "TP5 threshold 300 confirmed by the board")) << r.out;
  EXPECT_TRUE(Has(r.out, "-->连接已断开,串口关闭!")) << r.out;
  const std::string text = ReadText(exported);
  EXPECT_TRUE(text.starts_with("  #define KEY_SEQ       \\\r\n  {TS_CH0 ,  60 },      \\\r\n")) << text;
  EXPECT_TRUE(Has(text, "  {TS_CH5 , 300 },      \\\r\n")) << text;
}

// A simulator that hangs up in the middle of the blocks ends the program at
// once with exit code 3, not after the reply time (set long here).
TEST_F(WineCli, AHangUpEndsTheProgramWithExitCode3AtOnce) {
  sim::ChipSimOptions o;
  o.model = Chip();
  o.emulateWireTime = true;
  o.hangUp = sim::ParseHangUpPoint("block:1");
  auto chip = sim::PtyPeer::StartChip(o);
  ASSERT_NE(chip, nullptr);
  ComPort port(5, chip->SlavePath());
  ProcessResult r = Cli({"program", WindowsPath(kHex), "--model", kModel, "--port", port.Name(), "--reply-timeout", "30"});
  const auto exited = std::chrono::steady_clock::now();
  ASSERT_TRUE(chip->HungUp()) << r.out << r.err;
  const double seconds = std::chrono::duration<double>(exited - chip->HungUpAt()).count();
  std::printf("nrflash-cli.exe ended %.3f s after the hang-up (Wine's process end included)\n", seconds);
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_TRUE(Has(r.err, "串口驱动出现问题，请拔插串口...")) << r.err;
  EXPECT_TRUE(Has(r.out, "--> 停止升级!")) << r.out;
  EXPECT_FALSE(Has(r.out, "--> 芯片无应答，超时!")) << r.out;
  // Room for a busy machine; the reply time would be 30 s.
  EXPECT_LT(seconds, 3.0);
}

}  // namespace
}  // namespace nrflash
