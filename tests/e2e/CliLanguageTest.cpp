// SPDX-License-Identifier: MIT
// nrflash-cli in English: the same run against the simulated downloader box
// logs every line in English (`--lang en` or NRFLASH_LANG=en), with the
// variable parts in place; without either it stays Chinese.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <regex>

#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

const std::string kCli = NRFLASH_CLI_PATH;
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Any character of the CJK blocks (and the full-width punctuation the
// Chinese texts use), as UTF-8.
bool HasChinese(const std::string& text) {
  static const std::regex cjk("\xE4[\xB8-\xBF]|[\xE5-\xE9][\x80-\xBF]|\xEF\xBC[\x80-\xBF]|\xE3\x80[\x80-\xBF]");
  return std::regex_search(text, cjk);
}

// The CLI's own simulated downloader box, on a pseudo-terminal.
ProcessResult ProgramThroughTheBox(std::vector<std::string> extra) {
  std::vector<std::string> args{kCli, "program", kHex, "--model", "NR7QKM1014", "--simulate", "downloader"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunProcess(args, 60);
}

TEST(CliLanguage, LangEnWritesEnglishLogLines) {
  unsetenv("NRFLASH_LANG");
  ProcessResult r = ProgramThroughTheBox({"--lang", "en"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "--> Connected to the downloader!")) << r.out;
  // A line with a variable part: its pattern translated, the time in place.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("--> Target chip written! Time: [0-9]+\\.[0-9]{3} s"))) << r.out;
  EXPECT_FALSE(HasChinese(r.out)) << r.out;

  // A message: the file that cannot be read.
  ProcessResult missing = RunProcess({kCli, "program", "/nonexistent/fw.hex", "--model", "NR7QKM1014", "--port",
                                      "/dev/null", "--lang", "en"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(Has(missing.err, "Error reading the file!")) << missing.err;
}

TEST(CliLanguage, EnvironmentAndDefault) {
  setenv("NRFLASH_LANG", "en_GB.UTF-8", 1);
  ProcessResult english = ProgramThroughTheBox({});
  unsetenv("NRFLASH_LANG");
  EXPECT_EQ(english.exitCode, 0) << english.err;
  EXPECT_TRUE(Has(english.out, "--> Connected to the downloader!")) << english.out;

  // The default, and --lang zh over the environment: the Chinese lines.
  setenv("LANG", "en_US.UTF-8", 1);  // the terminal's locale does not switch the CLI
  ProcessResult chinese = ProgramThroughTheBox({});
  EXPECT_TRUE(Has(chinese.out, "--> 已连接到下载器！")) << chinese.out;
  EXPECT_TRUE(HasChinese(chinese.out));
  setenv("NRFLASH_LANG", "en", 1);
  ProcessResult forced = ProgramThroughTheBox({"--lang", "zh"});
  unsetenv("NRFLASH_LANG");
  EXPECT_TRUE(Has(forced.out, "--> 写目标芯片完成！耗时：")) << forced.out;

  ProcessResult bad = RunProcess({kCli, "models", "--lang", "fr"});
  EXPECT_EQ(bad.exitCode, 64) << bad.err;
}

}  // namespace
}  // namespace nrflash
