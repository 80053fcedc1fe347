// SPDX-License-Identifier: MIT
// nrflash-cli and the files it is given: which are read as HEX, what it says
// about a file it cannot read, and what it says about a command line it
// cannot run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "image/ImageLoader.h"
#include "image/ImageMath.h"
#include "sim/PtyPeer.h"
#include "tests/support/JsonLines.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;

const std::string kCli = NRFLASH_CLI_PATH;
const std::string kExamples = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink";

ProcessResult Cli(const std::vector<std::string>& args) {
  std::vector<std::string> all{kCli};
  all.insert(all.end(), args.begin(), args.end());
  return test::RunProcess(all, 60);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "nrflash-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string CopyAs(const std::string& from, const std::string& name) {
    const fs::path to = dir_ / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
    return to.string();
  }

  fs::path dir_;
};

// The decoded image: what another tool (srec_cat) makes of blink.hex is
// checked against the same loader in cli_load_test.sh.
ImagePtr Decoded(const std::string& file, ChipCode chip) {
  LoadResult r = LoadImageFile(file, chip, WorkMode::Isp);
  EXPECT_TRUE(r.Loaded()) << file;
  return r.image;
}

// SDCC's build makes blink.ihx; under that name, any HEX name in any case,
// or no extension at all, the chip ends with the decoded program. A .bin
// (in a folder whose name says hex) is the bytes as they stand.
TEST_F(CliFileTest, ProgramsIhxAndOtherNamesAsTheirContentSays) {
  const ChipCode chip = FindChipByName("NR7QKM1014")->code;
  const ImagePtr program = Decoded(kExamples + "/blink.hex", chip);
  const ImagePtr raw = Decoded(kExamples + "/blink.bin", chip);
  ASSERT_TRUE(program && raw);
  const struct {
    std::string source, name;
    const ImagePtr& want;
  } cases[] = {
      {kExamples + "/blink.hex", "blink.ihx", program},
      {kExamples + "/blink.hex", "BLINK.IHEX", program},
      {kExamples + "/blink.hex", "firmware", program},
      {kExamples + "/blink.bin", "proj.hexes/fw.bin", raw},
  };
  for (const auto& c : cases) {
    const std::string file = CopyAs(c.source, c.name);
    sim::ChipSimOptions o;
    o.model = chip;
    auto peer = sim::PtyPeer::StartChip(o);
    ASSERT_NE(peer, nullptr);
    ProcessResult r = Cli({"program", file, "--model", "NR7QKM1014", "--port", peer->SlavePath()});
    EXPECT_EQ(r.exitCode, 0) << c.name << r.out << r.err;
    EXPECT_EQ(peer->Flash(), c.want->bytes) << c.name;
  }

  // The same through the simulator the command starts itself.
  const std::string ihx = (dir_ / "blink.ihx").string();
  ProcessResult r = Cli({"program", ihx, "--model", "NR7QKM1014", "--simulate", "chip", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.err, "simulated chip: flash equals the image (32768 bytes)")) << r.err;
  const std::vector<QJsonObject> events = test::JsonLines(r.out);
  ASSERT_FALSE(events.empty()) << r.out;
  EXPECT_EQ(events.front()["checksum_hex"].toString().toStdString(), ChecksumDigits(program->ImageChecksum));
  EXPECT_EQ(events.back()["outcome"].toString(), "written");

  // load says how it read the file.
  ProcessResult load = Cli({"load", ihx, "--model", "NR7QKM1014", "--json"});
  EXPECT_EQ(load.exitCode, 0) << load.err;
  const std::vector<QJsonObject> loaded = test::JsonLines(load.out);
  ASSERT_FALSE(loaded.empty()) << load.out;
  EXPECT_EQ(loaded.back()["format"].toString(), "hex") << load.out;
  EXPECT_EQ(loaded.back()["checksum_hex"].toString().toStdString(), ChecksumDigits(program->ImageChecksum)) << load.out;
}

// A file that cannot be read: every command names it and says why, exit 2,
// and nothing is sent.
TEST_F(CliFileTest, UnreadableFilesAreNamedWithTheReason) {
  const std::string missing = (dir_ / "missing.hex").string();
  const std::string folder = (dir_ / "build.bin").string();
  fs::create_directories(folder);
  const struct {
    std::string file;
    const char* reason;
  } files[] = {{missing, "No such file or directory"}, {folder, "Is a directory"}};
  const std::vector<std::vector<std::string>> commands = {
      {"load", "{}", "--model", "NR7QKM1003"},
      {"program", "{}", "--model", "NR7QKM1003", "--simulate", "chip"},
      {"verify", "{}", "--model", "NR7QKM1003", "--simulate", "downloader"},
      {"station", "{}", "--model", "NR7QKM1003", "--simulate", "1"},
      {"programmer", "download", "{}", "--model", "NR7QKM1003", "--simulate"},
  };
  for (const auto& f : files) {
    for (std::vector<std::string> args : commands) {
      for (std::string& a : args)
        if (a == "{}") a = f.file;
      ProcessResult r = Cli(args);
      EXPECT_EQ(r.exitCode, 2) << args[0] << " " << f.file << "\n" << r.out << r.err;
      EXPECT_TRUE(Has(r.err, "nrflash-cli: " + f.file + ": 读取文件出错! (" + f.reason + ")"))
          << args[0] << ": " << r.err;
    }
  }
}

// Command lines that run nothing: exit 64 and a message that says what is
// wrong with them.
TEST(CliUsage, SaysWhatIsWrong) {
  const std::string hex = kExamples + "/blink.hex";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"--bogus"}, 64, "nrflash-cli: unknown option '--bogus'"},
      {{"progam", hex}, 64, "nrflash-cli: unknown command 'progam'; did you mean 'program'?"},
      {{"--lang", "en", "verfy", hex}, 64, "nrflash-cli: unknown command 'verfy'; did you mean 'verify'?"},
      {{"frobnicate"}, 64, "nrflash-cli: unknown command 'frobnicate'; the commands are: models, load, ports"},
      {{}, 64, "nrflash-cli: a command is required: models, load, ports, program, verify"},
      {{"programmer"}, 64, "nrflash-cli: a command is required: download, monitor"},
      {{"programmer", "downlod", hex}, 64, "nrflash-cli: unknown command 'downlod'; did you mean 'download'?"},
      {{"program", hex, "--model", "NR7QKM1003", "--simulate", "chip", "--port", "/dev/ttyS0"}, 64,
       "nrflash-cli: --port and --simulate exclude each other"},
      {{"verify", hex, "--model", "NR7QKM1003", "--simulate", "downloader", "--port", "/dev/ttyS0"}, 64,
       "nrflash-cli: --port and --simulate exclude each other"},
      {{"program", hex, "--model", "NR7QKM1003"}, 64, "nrflash-cli: --port or --simulate is required"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Cli(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << line << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.err)) << line << "\n" << r.err;
    EXPECT_FALSE(Has(r.err, "A subcommand is required")) << line;
  }
}

TEST(CliUsage, HelpShowsDefaultsAndEndsWithTheExitCodes) {
  ProcessResult top = Cli({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  const std::size_t codes = top.out.find("Exit codes:");
  ASSERT_NE(codes, std::string::npos) << top.out;
  for (const char* line : {"  0    success", "  2    a file could not be used", "  64   usage error",
                           "130 Ctrl-C"})
    EXPECT_NE(top.out.find(line, codes), std::string::npos) << line;
  EXPECT_EQ(top.out.find("Subcommands:"), top.out.rfind("Subcommands:"));
  EXPECT_LT(top.out.find("Subcommands:"), codes);

  ProcessResult program = Cli({"program", "--help"});
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_TRUE(Has(program.out, "=auto")) << program.out;       // --baud
  EXPECT_TRUE(Has(program.out, "600]=5")) << program.out;      // --reply-timeout
}

}  // namespace
}  // namespace nrflash
