// SPDX-License-Identifier: MIT
// nrflash-cli program / verify against the simulated chip and downloader
// box over real pseudo-terminals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <thread>

#include "image/ImageLoader.h"
#include "sim/PtyPeer.h"
#include "image/ImageMath.h"
#include "tests/support/JsonLines.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

// Runs the command-line tool as a child process against a simulated chip or downloader box on a
// pseudo-terminal, and checks its exit code, its output and what the simulator holds afterwards.
// The peer has to start before the tool, because its slave path is the tool's --port argument.
// Expected flash contents come from loading the same HEX file in this process with the tool's own
// loader code. The loader-folder environment variable is state shared by the whole process, so a
// test that sets it clears it again right after the run.
const std::string kCli = NRFLASH_CLI_PATH;
const std::string kSim = NRFLASH_SIM_PATH;
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void. A
// failed load is recorded and r.image is still returned, which callers dereference without a
// check.
ImagePtr ExampleImage(ChipCode chip) {
  LoadResult r = LoadImageFile(kHex, chip, WorkMode::Isp);
  EXPECT_TRUE(r.Loaded());
  return r.image;
}

// The tool's path goes in front as the program to run. The interrupt test calls RunProcess
// directly instead, since it needs the hook that sees the pid and the output.
ProcessResult Cli(const std::vector<std::string>& args, int timeoutSec = 60) {
  std::vector<std::string> all{kCli};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(all, timeoutSec);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The tests pick their loaders themselves.
const bool kLoaderDirUnset = (unsetenv("NRFLASH_LOADER_DIR"), true);

// mkdtemp replaces the XXXXXX inside the string, so it needs a writable buffer. Failure gives an
// empty string; on success the caller has to remove the folder.
std::string TempDir() {
  std::string dir = (std::filesystem::temp_directory_path() / "nrflash-e2e-XXXXXX").string();
  return mkdtemp(dir.data()) ? dir : std::string();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a child process is started to read it.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Reads the loader from the source tree, so a test can put an exact copy in a folder of its own. A
// file that does not open gives an empty vector.
std::vector<std::uint8_t> BuiltInLoader(int series) {
  std::ifstream in(std::string(NRFLASH_SOURCE_DIR) + "/resources/loaders/loader_series" + std::to_string(series) + ".bin",
                   std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CliIsp, ProgramsEverySeriesThroughTheChipsBootLoader) {
  for (const char* model : {"NR7QKM1018", "NR7QKM1014", "NR7QKM1003"}) {  // series 2, 3, 4
    const ChipModel* m = FindChipByName(model);
    sim::ChipSimOptions o;
    o.model = m->code;
    auto peer = sim::PtyPeer::StartChip(o);
    ASSERT_NE(peer, nullptr);
    ProcessResult r = Cli({"program", kHex, "--model", model, "--port", peer->SlavePath(), "--baud", "115200"});
    EXPECT_EQ(r.exitCode, 0) << model << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "--> 已连接目标芯片！")) << r.out;
    EXPECT_TRUE(Has(r.out, "--> 写目标芯片完成！")) << r.out;
    EXPECT_TRUE(Has(r.out, "--> 结束升级，耗时：")) << r.out;
    EXPECT_EQ(peer->Flash(), ExampleImage(m->code)->bytes) << model;
    const sim::SimCounters c = peer->Counters();
    // The series 4 loader is 1024 bytes, which verify sends as 8 blocks of 128. program counts one
    // block more than that, hence 9 here, and 17 for the other two series.
    EXPECT_EQ(c.loaderBlocksWritten, ChipSeriesOf(m->code) == 4 ? 9u : 17u) << model;
    // Every byte crossed at the rate the chip expected, the end command too.
    EXPECT_EQ(c.garbledIn, 0u) << model;
    EXPECT_EQ(c.sessionsEnded, 1u) << model;
  }
}

TEST(CliIsp, ChipPathsWithTroubleOnTheLine) {
  struct Case {
    const char* what;
    // Puts one kind of trouble into otherwise default options. It has to run before StartChip,
    // which takes the finished options.
    std::function<void(sim::ChipSimOptions&)> set;
    int exitCode;
    std::vector<std::string> lines;
    bool flashEqual;
  };
  // The first three rows are trouble the tool gets over: exit 0 and a complete flash. The last two
  // end the run with exit 1 and a flash that must not equal the image.
  const Case cases[] = {
      {"refused block is rewritten page-wise", [](auto& o) { o.refuseBlock = 1; }, 0,
       {"--> 发生错误，正重写...", "--> 擦除PAGE... "}, true},
      {"noise before the handshake answer", [](auto& o) { o.noiseBytes = 5; }, 0, {"--> 已连接目标芯片！"}, true},
      {"framed handshake answer", [](auto& o) { o.framedHandshake = true; }, 0, {"--> 已连接目标芯片！"}, true},
      {"wrong model", [](auto& o) { o.wrongModel = true; }, 1, {"--> 芯片型号不匹配， 请重新选择！"}, false},
      {"erase refused", [](auto& o) { o.refuseErase = true; }, 1, {"-->  擦除Flash失败!", "--> 停止升级!"}, false},
  };
  const ChipCode chip = FindChipByName("NR7QKM1003")->code;
  for (const Case& c : cases) {
    sim::ChipSimOptions o;
    o.model = chip;
    c.set(o);
    auto peer = sim::PtyPeer::StartChip(o);
    ASSERT_NE(peer, nullptr);
    // A reply timeout of 1 instead of the default 5 keeps a case that waits for a missing answer
    // short.
    ProcessResult r = Cli({"program", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath(), "--reply-timeout", "1"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(r.out, line)) << c.what << ": " << line << "\n" << r.out;
    // Comparing two booleans lets one line demand equality in some rows and a difference in
    // others. After "wrong model" the comparison must come out false, which shows the image was
    // not written.
    EXPECT_EQ(peer->Flash() == ExampleImage(chip)->bytes, c.flashEqual) << c.what;
  }
}

TEST(CliIsp, ProgramThroughTheDownloaderBox) {
  const ChipCode chip = FindChipByName("NR7QKM1014")->code;
  {
    sim::DownloaderSimOptions o;
    o.targetModel = chip;
    auto peer = sim::PtyPeer::StartDownloader(o);
    ASSERT_NE(peer, nullptr);
    ProcessResult r = Cli({"program", kHex, "--model", "NR7QKM1014", "--port", peer->SlavePath()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "--> 已连接到下载器！")) << r.out;
    EXPECT_TRUE(Has(r.out, "--> 写目标芯片完成！耗时：")) << r.out;
    EXPECT_EQ(peer->Flash(), ExampleImage(chip)->bytes);
  }
  {
    // Without a target the box still keeps the image for programming offline. The tool tells this
    // apart from full success with exit code 4, and the image is looked for in the box's store
    // instead of the flash.
    sim::DownloaderSimOptions o;
    o.targetModel = chip;
    o.noTarget = true;
    auto peer = sim::PtyPeer::StartDownloader(o);
    ASSERT_NE(peer, nullptr);
    ProcessResult r = Cli({"program", kHex, "--model", "NR7QKM1014", "--port", peer->SlavePath()});
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "--> 目标文件已下载到下载器，可用下载器进行脱机烧录！")) << r.out;
    const auto stored = peer->StoredImage();
    const auto image = ExampleImage(chip);
    // Stops the test if the store is too short, because the iterator sum below would otherwise run
    // past its end. Only the first DownloadLength bytes are compared, as the store may be longer.
    ASSERT_GE(stored.size(), image->DownloadLength);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + static_cast<long>(image->DownloadLength), image->bytes.begin()));
  }
}

TEST(CliIsp, VerifyThroughTheDownloaderBox) {
  const ChipCode chip = FindChipByName("NR7QKM1014")->code;
  const auto image = ExampleImage(chip);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> target;
    int exitCode;
    std::string line;
  };
  std::vector<std::uint8_t> changed = image->bytes;
  // Flipping all eight bits turns a byte b into 255 - b, which never equals b because 255 is odd.
  // For example 0x02 becomes 0xFD, so the target differs whatever the example holds at this place.
  changed[3] ^= 0xFF;
  const Case cases[] = {
      {"equal", image->bytes, 0, "--> 目标文件校验码和芯片程序校验码一致，校验成功！耗时："},
      {"different", changed, 1, "--> 目标文件校验码和芯片程序校验码不一致， 校验失败！"},
  };
  for (const Case& c : cases) {
    sim::DownloaderSimOptions o;
    o.targetModel = chip;
    // The target's flash is filled in advance, so verify is tested without a program run before
    // it.
    o.targetFlash = c.target;
    auto peer = sim::PtyPeer::StartDownloader(o);
    ASSERT_NE(peer, nullptr);
    ProcessResult r = Cli({"verify", kHex, "--model", "NR7QKM1014", "--port", peer->SlavePath()});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.line)) << c.what << r.out;
  }
}

TEST(CliIsp, VerifyWithTheChipDownloadsTheLoaderAndEnds) {
  sim::ChipSimOptions o;
  o.model = FindChipByName("NR7QKM1003")->code;
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_NE(peer, nullptr);
  ProcessResult r = Cli({"verify", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "--> 正在进行校验...")) << r.out;
  EXPECT_TRUE(Has(r.out, "--> 写目标芯片完成！")) << r.out;
  // 8 blocks of 128 bytes are the whole 1024-byte loader. With blocksWritten at 0, this shows that
  // no image data went to the flash, although the log line above speaks of a finished write.
  EXPECT_EQ(peer->Counters().loaderBlocksWritten, 8u);
  EXPECT_EQ(peer->Counters().blocksWritten, 0u);
  // Exit 0 stays, but nobody may read it as a passed comparison.
  EXPECT_TRUE(Has(r.err, "no checksum was compared")) << r.err;
}

// --json: one object per event on stdout, the last the outcome; "compared"
// tells a comparison from the chip path, which only places the loader.
TEST(CliIsp, VerifyJsonSaysWhetherChecksumsWereCompared) {
  const ChipCode chip = FindChipByName("NR7QKM1003")->code;
  struct Case {
    const char* what;
    bool box;
    int exitCode;
    const char* outcome;
    // equal means something only when compared is true. The chip path reports false for both,
    // which is not a failed comparison.
    bool compared, equal;
  };
  const Case cases[] = {
      {"the chip's own boot loader", false, 0, "loader-only", false, false},
      {"the downloader box", true, 0, "equal", true, true},
  };
  for (const Case& c : cases) {
    // The two simulators take different option types but give the same peer type, so the pointer
    // is declared first and filled in by one branch.
    std::unique_ptr<sim::PtyPeer> peer;
    if (c.box) {
      sim::DownloaderSimOptions o;
      o.targetModel = chip;
      o.targetFlash = ExampleImage(chip)->bytes;
      peer = sim::PtyPeer::StartDownloader(o);
    } else {
      sim::ChipSimOptions o;
      o.model = chip;
      peer = sim::PtyPeer::StartChip(o);
    }
    ASSERT_NE(peer, nullptr);
    ProcessResult r = Cli({"verify", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath(), "--json"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.out << r.err;
    const std::vector<QJsonObject> events = test::JsonLines(r.out);
    // Room for a start event, at least one log line and the outcome. It also keeps front() and
    // back() from being called on an empty vector.
    ASSERT_GE(events.size(), 3u) << c.what << ": " << r.out;
    EXPECT_EQ(events.front()["event"].toString(), "start");
    const QJsonObject& outcome = events.back();
    EXPECT_EQ(outcome["event"].toString(), "outcome") << c.what;
    EXPECT_EQ(outcome["command"].toString(), "verify");
    EXPECT_EQ(outcome["outcome"].toString(), c.outcome) << c.what;
    EXPECT_EQ(outcome["compared"].toBool(), c.compared) << c.what;
    EXPECT_EQ(outcome["equal"].toBool(), c.equal) << c.what;
    // The default of -1 makes a missing exit_code fail; toInt() alone would give 0 and pass as
    // success.
    EXPECT_EQ(outcome["exit_code"].toInt(-1), c.exitCode) << c.what;
    EXPECT_EQ(outcome["checksum_hex"].toString().toStdString(), ChecksumDigits(ExampleImage(chip)->ImageChecksum));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const QJsonObject& e) {
      return e["event"].toString() == "log" && e["message"].toString() == QStringLiteral("--> 正在同步中...");
    })) << c.what << ": the log lines are events";
  }
}

// verify asks for the same rates as program; bytes crossing at 1200 baud
// take about 10 ms each on the wire the simulator accounts.
TEST(CliIsp, VerifyTakesTheBaudRate) {
  sim::ChipSimOptions o;
  o.model = FindChipByName("NR7QKM1003")->code;
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_NE(peer, nullptr);
  ProcessResult r = Cli({"verify", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath(), "--baud", "1200"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // 8 blocks of 137 bytes are 1096 bytes, or 10960 bits at 10 bits a byte. At 1200 baud that is
  // 9.13 s, just above the 9.0 checked below. The time is what the simulator accounts for, not how
  // long the test runs.
  const sim::SimCounters c = peer->Counters();
  EXPECT_EQ(c.loaderBlocksWritten, 8u);
  EXPECT_EQ(c.garbledIn, 0u);
  // 8 loader blocks of 137 bytes alone are 9.1 s at 1200 baud, 0.1 s at the
  // 115200 the chip grants by itself.
  EXPECT_GT(c.wireSeconds, 9.0);
}

// --loader-dir (or NRFLASH_LOADER_DIR): the series' file from that folder,
// at its exact size, or nothing starts.
TEST(CliIsp, LoaderFolder) {
  // What the loader folder holds: nothing that is used, an exact copy, a file one byte short, or a
  // file of the right length with other contents.
  enum class Dir { BuiltIn, Copies, WrongSize, OtherProgram };
  struct Case {
    const char* what;
    Dir dir;
    bool viaEnvironment;
    int exitCode;
    std::string outLine;  // on stdout
    std::string errPart;  // on stderr
    // Whether any byte may reach the chip. A loader of the wrong size has to stop the run before
    // the line is used.
    bool sent;
  };
  const Case cases[] = {
      {"no folder: the built-in loader", Dir::BuiltIn, false, 0, "--> 加载程序：内置 loader_series4.bin", "", true},
      {"the folder's copy of the loader", Dir::Copies, false, 0, "--> 加载程序：{dir}/loader_series4.bin", "", true},
      {"the folder from the environment", Dir::Copies, true, 0, "--> 加载程序：{dir}/loader_series4.bin", "", true},
      {"a file of the wrong size", Dir::WrongSize, false, 2, "",
       "加载程序文件大小不对：{dir}/loader_series4.bin 有 1023 字节，系列4的加载程序须为 1024 字节!", false},
      {"the wrong size through the environment", Dir::WrongSize, true, 2, "", "有 1023 字节", false},
      // The simulated chip runs only the loader it knows, so another
      // program of the right size shows that the file's bytes were sent.
      {"another program of the right size", Dir::OtherProgram, false, 1, "-->  擦除Flash失败!", "", true},
  };
  const ChipCode chip = FindChipByName("NR7QKM1003")->code;
  for (const Case& c : cases) {
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/loader_series4.bin";
    switch (c.dir) {
      case Dir::BuiltIn: break;
      case Dir::Copies: WriteFile(file, BuiltInLoader(4)); break;
      case Dir::WrongSize: WriteFile(file, std::vector<std::uint8_t>(1023, 0x11)); break;
      case Dir::OtherProgram: WriteFile(file, std::vector<std::uint8_t>(1024, 0x11)); break;
    }
    // Takes the text by value, so the case table stays unchanged, and replaces the first "{dir}"
    // (5 characters) with this round's folder. Text without the marker comes back as it is.
    auto expand = [&](std::string text) {
      if (auto at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, dir);
      return text;
    };
    sim::ChipSimOptions o;
    o.model = chip;
    auto peer = sim::PtyPeer::StartChip(o);
    ASSERT_NE(peer, nullptr);
    std::vector<std::string> args{"program", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath(),
                                  "--reply-timeout", "1"};
    if (c.dir != Dir::BuiltIn && !c.viaEnvironment) {
      args.push_back("--loader-dir");
      args.push_back(dir);
    }
    // The child gets the variable from this process's environment, so it is set just before the
    // run and removed just after it. Left in place, it would also apply to later cases and tests.
    if (c.viaEnvironment) setenv("NRFLASH_LOADER_DIR", dir.c_str(), 1);
    ProcessResult r = Cli(args);
    unsetenv("NRFLASH_LOADER_DIR");
    std::filesystem::remove_all(dir);

    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
    if (!c.outLine.empty()) {
      EXPECT_TRUE(Has(r.out, expand(c.outLine))) << c.what << "\n" << r.out;
    }
    if (!c.errPart.empty()) {
      EXPECT_TRUE(Has(r.err, expand(c.errPart))) << c.what << "\n" << r.err;
    }
    EXPECT_EQ(peer->Counters().bytesIn > 0, c.sent) << c.what;
  }
  // --loader-dir wins over the environment.
  const std::string bad = TempDir();
  // At 5 bytes this loader would end the run with exit code 2, as in the wrong-size rows. Exit 0
  // together with the good folder's path in the output therefore shows that the option won.
  WriteFile(bad + "/loader_series4.bin", std::vector<std::uint8_t>(5, 0));
  setenv("NRFLASH_LOADER_DIR", bad.c_str(), 1);
  const std::string good = TempDir();
  WriteFile(good + "/loader_series4.bin", BuiltInLoader(4));
  sim::ChipSimOptions o;
  o.model = chip;
  auto peer = sim::PtyPeer::StartChip(o);
  ASSERT_NE(peer, nullptr);
  ProcessResult r = Cli({"verify", kHex, "--model", "NR7QKM1003", "--port", peer->SlavePath(), "--loader-dir", good});
  unsetenv("NRFLASH_LOADER_DIR");
  std::filesystem::remove_all(bad);
  std::filesystem::remove_all(good);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "--> 加载程序：" + good + "/loader_series4.bin")) << r.out;
}

// Nobody answers the handshake: Ctrl-C ends it as the cancel button does.
TEST(CliIsp, InterruptDuringTheHandshakeCancels) {
  // A bare pty with no simulator behind it, so the handshake stays unanswered. grantpt and
  // unlockpt have to come before the slave side can be opened.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  // Keep the slave open here too, so the master reads on after the tool closes.
  const int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(keep, &t);
  // Raw mode turns off echo and character translation, so the master sees the bytes exactly as
  // they were written.
  cfmakeraw(&t);
  tcsetattr(keep, TCSANOW, &t);

  std::atomic<bool> stop{false};
  // Only the reader thread touches this until join() returns; after that the main thread may read
  // it without a lock.
  std::string received;
  std::thread reader([&] {
    char buf[256];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      // The master is opened in blocking mode, so a plain read on a quiet line would never return.
      // The 20 ms limit lets the loop look at stop again.
      if (poll(&p, 1, 20) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) received.append(buf, static_cast<std::size_t>(n));
      }
    }
  });
  // Keeps later calls of the hook from sending a second SIGINT once the log line has appeared.
  bool sent = false;
  ProcessResult r = RunProcess({kCli, "program", kHex, "--model", "NR7QKM1003", "--port", slave}, 30,
                               [&](pid_t pid, const std::string& out) {
                                 if (!sent && Has(out, "--> 正在同步中...")) {
                                   // The log line alone does not prove that bytes have gone out.
                                   // The pause gives the handshake time to reach the line, since
                                   // it is looked for in received below.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                   kill(pid, SIGINT);
                                   sent = true;
                                 }
                               });
  // Gives the reader time to collect the tool's last bytes, because it does not drain the line
  // once stop is set. The join then has to come before the descriptors it polls are closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  reader.join();
  close(keep);
  close(master);

  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "--> 操作已被用户取消!")) << r.out;
  EXPECT_TRUE(Has(received, "\xC1\x83\x07"));
  // size() is unsigned, so with fewer than 4 bytes the subtraction below would wrap round to a
  // huge offset. The four bytes compared must be the very last ones sent: nothing may follow them
  // after the cancel.
  ASSERT_GE(received.size(), 4u);
  EXPECT_EQ(received.substr(received.size() - 4), std::string("\x55\x01\x07\x06", 4));
}

// nrflash-sim started as its own program, reached through its symlink.
TEST(CliIsp, ProgramsTheSimulatorProgramThroughItsLink) {
  // An array rather than a pointer to a literal, because mkdtemp writes the final name into it.
  char dir[] = "/tmp/nrflash-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/chip";
  const std::string flashOut = std::string(dir) + "/flash.bin";
  // Written by the hook on the simulator's thread and read by the main thread, hence atomic. 0
  // means that no process has been seen yet.
  std::atomic<pid_t> simPid{0};
  std::thread sim([&] {
    RunProcess({kSim, "chip", "--model", "NR7QKM1010", "--link", link, "--flash-out", flashOut}, 60,
               [&](pid_t pid, const std::string&) { simPid = pid; });
  });
  // Waits up to 100 x 50 ms, that is 5 s, for the link. access() follows symlinks, so it succeeds
  // only once the pty behind the link exists too. If the time runs out, the tool is started anyway
  // and its exit code shows the failure.
  for (int i = 0; i < 100 && access(link.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ProcessResult r = Cli({"program", kHex, "--model", "NR7QKM1010", "--port", link});
  if (const pid_t pid = simPid; pid > 0) kill(pid, SIGTERM);  // never kill(0, ...): that is our own group
  // RunProcess on that thread returns only when the simulator has ended, so the signal goes first.
  // The flash file and the removed link are checked after this point.
  sim.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::ifstream in(flashOut, std::ios::binary);
  // The extra parentheses round the first argument are needed: without them the line would declare
  // a function instead of a vector.
  std::vector<std::uint8_t> flash((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(flash, ExampleImage(FindChipByName("NR7QKM1010")->code)->bytes);
  EXPECT_NE(access(link.c_str(), F_OK), 0);  // the simulator removed its link
  std::filesystem::remove_all(dir);
}

// A port that cannot be opened: exit code 3 and one line naming the port
// and the system's reason, in the language chosen.
TEST(CliIsp, PortThatCannotBeOpenedNamesItAndTheReason) {
  struct Case {
    std::vector<std::string> extra;
    std::string port, line;
  };
  // A bare name is looked up under /dev. The newline at the end of each expected text makes sure
  // that nothing follows the reason on that line.
  const Case cases[] = {
      {{}, "ttyNRFLASH9", "nrflash-cli: 串口打开失败: /dev/ttyNRFLASH9: No such file or directory\n"},
      {{"--lang", "en"}, "/dev/null",
       "nrflash-cli: Cannot open the serial port: /dev/null: not a serial port (Inappropriate ioctl for device)\n"},
      {{"--lang", "en"}, "/tmp", "nrflash-cli: Cannot open the serial port: /tmp: Is a directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"program", kHex, "--model", "NR7QKM1010", "--port", c.port};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 3) << c.port << "\n" << r.out << r.err;
    EXPECT_TRUE(Has(r.err, c.line)) << r.err;
  }
}

}  // namespace
}  // namespace nrflash
